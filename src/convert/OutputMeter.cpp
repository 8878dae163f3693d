#include "convert/OutputMeter.h"

#include <algorithm>
#include <system_error>

namespace {

// About six seconds of MP3: enough that neither thread waits for the other in the common case.
constexpr size_t KMaxQueued = 256;
constexpr size_t KBatch = 32;

} // namespace

OutputMeter::~OutputMeter()
{
    Stop(false);
    av_frame_free(&FFrame);
    avcodec_free_context(&FDecoder);
}

bool OutputMeter::Start(const AVCodecContext *encoder)
{
    const AVCodec *decoder = avcodec_find_decoder(encoder->codec_id);
    FFrame = av_frame_alloc();
    FDecoder = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!FFrame || !FDecoder)
        return false;
    FDecoder->sample_rate = encoder->sample_rate;
    if (av_channel_layout_copy(&FDecoder->ch_layout, &encoder->ch_layout) < 0)
        return false;
    if (encoder->extradata_size > 0) {
        FDecoder->extradata = static_cast<uint8_t *>(av_mallocz(size_t(encoder->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!FDecoder->extradata)
            return false;
        std::copy_n(encoder->extradata, encoder->extradata_size, FDecoder->extradata);
        FDecoder->extradata_size = encoder->extradata_size;
    }
    if (avcodec_open2(FDecoder, decoder, nullptr) < 0 ||
        !FMeter.Open(encoder->ch_layout.nb_channels, encoder->sample_rate, false))
        return false;
    FSkip = std::max(0, encoder->initial_padding);
    try {
        FThread = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void OutputMeter::Push(const AVPacket *packet)
{
    // The measuring thread gets bytes of its own: a shared buffer would be freed by whichever
    // thread lets go of it last, through a reference count the muxer's thread also touches.
    AVPacket *copy = av_packet_clone(packet);
    if (copy && av_packet_make_writable(copy) < 0)
        av_packet_free(&copy);
    if (!copy)
        return;   // out of memory: the measurement misses one packet
    std::unique_lock lock(FMutex);
    // The measuring thread is faster than the encoder: it is woken for a batch of packets, not
    // for each one.
    FChanged.wait(lock, [this] { return FAborted || FPackets.size() < KMaxQueued; });
    if (FAborted) {
        av_packet_free(&copy);
        return;
    }
    FPackets.push_back(copy);
    if (FPackets.size() == KBatch || FPackets.size() >= KMaxQueued)
        FChanged.notify_all();
}

void OutputMeter::Finish()
{
    Stop(true);
}

void OutputMeter::Stop(bool bDrain)
{
    {
        std::lock_guard lock(FMutex);
        if (bDrain)
            FFinished = true;
        else
            FAborted = true;
        FChanged.notify_all();
    }
    if (FThread.joinable())
        FThread.join();
    for (AVPacket *packet : FPackets)
        av_packet_free(&packet);
    FPackets.clear();
}

void OutputMeter::Run()
{
    std::deque<AVPacket *> batch;
    for (;;) {
        {
            std::unique_lock lock(FMutex);
            FChanged.wait(lock, [this] { return FAborted || FFinished || FPackets.size() >= KBatch; });
            if (FAborted)
                return;
            if (FPackets.empty())
                break;   // finished, all taken
            batch.swap(FPackets);
            FChanged.notify_all();   // room again for an encoder that waits
        }
        for (AVPacket *packet : batch) {
            Measure(packet);
            av_packet_free(&packet);
        }
        batch.clear();
    }
    Measure(nullptr);
}

void OutputMeter::Measure(const AVPacket *packet)
{
    // A packet the decoder refuses only leaves its samples out of the measurement.
    if (avcodec_send_packet(FDecoder, packet) < 0 && packet)
        return;
    while (avcodec_receive_frame(FDecoder, FFrame) >= 0) {
        const int skip = int(std::min<int64_t>(FSkip, FFrame->nb_samples));
        FSkip -= skip;
        FMeter.Add(FFrame, FFrame->nb_samples - skip, skip);
        av_frame_unref(FFrame);
    }
}
