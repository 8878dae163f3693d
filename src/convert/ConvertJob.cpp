#include "convert/ConvertJob.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// The demuxers an input may be read with (FFmpeg's format names): what the site serves (mp4,
// webm, flv) and the plain audio files a user converts (m4a, mp3, ogg, wav, aac). A name
// matches a demuxer when it is one of the demuxer's names ("mov,mp4,m4a,3gp,3g2,mj2").
constexpr const char *KInputFormats = "mp4,matroska,webm,flv,mp3,ogg,wav,aac";

// Normalising: the loudness the audio is brought to and the true peak it must stay under;
// the ceiling leaves room for what the MP3 encoder adds to the peaks.
constexpr double KNormaliseLufs = -16.0;
constexpr double KCeilingDbtp = -1.5;
// ReplayGain 2.0 reference loudness.
constexpr double KReplayGainLufs = -18.0;

std::string AvErrorText(int iError)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(iError, text, sizeof text);
    return text;
}

std::string FolderOf(const std::string &strPath)
{
    const size_t slash = strPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : strPath.substr(0, slash);
}

std::string NameOf(const std::string &strPath)
{
    const size_t slash = strPath.rfind('/');
    return slash == std::string::npos ? strPath : strPath.substr(slash + 1);
}

// A new, empty working file beside strTarget; its permissions follow the umask like any
// file the user makes. Returns "" when none can be created.
std::string CreateWorkFile(const std::string &strTarget, int &iErrno)
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const std::string folder = FolderOf(strTarget);
    const std::string name = NameOf(strTarget);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x%02x.part", random(), counter++ & 0xFF);
        const std::string path = folder + "/" + name + suffix;
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        iErrno = errno;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Puts head before the content of strWork in a new working file beside strTarget, which
// replaces strWork. False (with strWork as it was) when that cannot be done.
bool PrependToWorkFile(std::string &strWork, const std::string &strTarget, const std::string &head)
{
    int err = 0;
    const std::string path = CreateWorkFile(strTarget, err);
    if (path.empty())
        return false;
    const int in = ::open(strWork.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = in >= 0 && out >= 0 && ::write(out, head.data(), head.size()) == ssize_t(head.size());
    std::vector<char> buffer(1 << 20);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = ::write(out, buffer.data(), size_t(n)) == n;
    }
    if (in >= 0)
        ::close(in);
    if (out >= 0 && ::close(out) != 0)
        ok = false;
    if (!ok) {
        ::unlink(path.c_str());
        return false;
    }
    ::unlink(strWork.c_str());
    strWork = path;
    return true;
}

bool SyncFile(const std::string &strPath)
{
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

} // namespace

ConvertJob::ConvertJob(const VcOptions &options)
{
    auto text = [](const char *s) { return s ? std::string(s) : std::string(); };
    FInput = text(options.input);
    FOutput = text(options.output);
    FFormat = text(options.format);
    FFileExt = text(options.file_ext);
    FCodec = text(options.audio_codec);
    FChannels = options.audio_channels;
    FSampleRate = options.audio_sample_rate;
    FBitrate = options.audio_bitrate;
    FLoudness = options.loudness;
    if (FSampleRate > 0) {
        FStartSamples = std::max<int64_t>(0, av_rescale(options.time_start_us, FSampleRate, 1000000));
        // A length of 0 converts the whole input rather than nothing.
        FLimitSamples = options.time_length_us > 0
                            ? av_rescale(options.time_length_us, FSampleRate, 1000000)
                            : -1;
    }
    FOpened = Open();
}

ConvertJob::~ConvertJob()
{
    StopEncoding(true);
    if (FOut && FOut->pb)
        avio_closep(&FOut->pb);
    RemoveWorkFile();
    avformat_free_context(FOut);
    avformat_close_input(&FIn);
    avcodec_free_context(&FDecoder);
    avcodec_free_context(&FEncoder);
    swr_free(&FSwr);
    av_channel_layout_uninit(&FSwrInLayout);
    if (FFifo)
        av_audio_fifo_free(FFifo);
    if (FScratch)
        av_freep(&FScratch[0]);
    av_freep(&FScratch);
    av_frame_free(&FDecoded);
    av_frame_free(&FMeasureFrame);
    av_packet_free(&FPacket);
    av_packet_free(&FEncoded);
}

bool ConvertJob::Fail(const std::string &strWhat, int iAvError)
{
    FError = iAvError ? strWhat + ": " + AvErrorText(iAvError) : strWhat;
    return false;
}

bool ConvertJob::Cancelled() const
{
    return FCancel && __atomic_load_n(FCancel, __ATOMIC_RELAXED) != 0;
}

void ConvertJob::RemoveWorkFile()
{
    if (!FWorkFile.empty()) {
        ::unlink(FWorkFile.c_str());
        FWorkFile.clear();
    }
}

bool ConvertJob::Open()
{
    if (FInput.empty() || FOutput.empty())
        return Fail("no input or output file given");
    if (FChannels <= 0 || FSampleRate <= 0)
        return Fail("invalid channel count or sample rate");
    FDecoded = av_frame_alloc();
    FPacket = av_packet_alloc();
    FEncoded = av_packet_alloc();
    if (!FDecoded || !FPacket || !FEncoded)
        return Fail("out of memory");
    return OpenInput() && OpenEncoder() && OpenOutput();
}

bool ConvertJob::OpenInput()
{
    // The input is a file on this machine, never an address: "file:" keeps a name such as
    // "Live: x.m4a" or "http:x" from being taken for a protocol, and the list of allowed
    // protocols keeps anything else from being opened through it.
    // The fetched media come from a site, so whoever runs it chooses the bytes: only
    // containers that hold their media themselves are read. A playlist (hls), a concat list,
    // an image sequence and the like would open further files named inside it, local ones
    // included, and put their content into the song.
    AVDictionary *inputOptions = nullptr;
    av_dict_set(&inputOptions, "protocol_whitelist", "file", 0);
    av_dict_set(&inputOptions, "format_whitelist", KInputFormats, 0);
    int ret = avformat_open_input(&FIn, ("file:" + FInput).c_str(), nullptr, &inputOptions);
    av_dict_free(&inputOptions);
    if (ret < 0)
        return Fail("cannot open " + FInput, ret);
    ret = avformat_find_stream_info(FIn, nullptr);
    if (ret < 0)
        return Fail("cannot read the streams of " + FInput, ret);
    const AVCodec *decoder = nullptr;
    FStreamIndex = av_find_best_stream(FIn, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (FStreamIndex < 0 || !decoder)
        return Fail(FInput + " holds no audio that can be decoded");
    // Video and every other stream are dropped by the demuxer.
    for (unsigned i = 0; i < FIn->nb_streams; ++i)
        if (int(i) != FStreamIndex)
            FIn->streams[i]->discard = AVDISCARD_ALL;
    const AVStream *stream = FIn->streams[FStreamIndex];
    FDecoder = avcodec_alloc_context3(decoder);
    if (!FDecoder)
        return Fail("out of memory");
    ret = avcodec_parameters_to_context(FDecoder, stream->codecpar);
    if (ret < 0)
        return Fail("cannot set up the decoder", ret);
    FDecoder->pkt_timebase = stream->time_base;
    ret = avcodec_open2(FDecoder, decoder, nullptr);
    if (ret < 0)
        return Fail(std::string("cannot open the decoder ") + decoder->name, ret);

    int64_t inputUs = FIn->duration != AV_NOPTS_VALUE ? FIn->duration : 0;
    if (inputUs <= 0 && stream->duration != AV_NOPTS_VALUE)
        inputUs = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000000});
    const int64_t startUs = av_rescale(FStartSamples, 1000000, FSampleRate);
    FTotalUs = std::max<int64_t>(0, inputUs - startUs);
    if (FLimitSamples >= 0) {
        const int64_t limitUs = av_rescale(FLimitSamples, 1000000, FSampleRate);
        FTotalUs = FTotalUs > 0 ? std::min(FTotalUs, limitUs) : limitUs;
    }
    return true;
}

bool ConvertJob::OpenEncoder()
{
    const AVOutputFormat *format = nullptr;
    if (!FFormat.empty())
        format = av_guess_format(FFormat.c_str(), nullptr, nullptr);
    else if (FFileExt.size() > 1)
        format = av_guess_format(nullptr, ("out" + FFileExt).c_str(), nullptr);
    else   // no convert type (an old task, "" or "."): the output's own name says it
        format = av_guess_format(nullptr, FOutput.c_str(), nullptr);
    if (!format)
        return Fail("no output format for \"" +
                    (!FFormat.empty() ? FFormat : FFileExt.size() > 1 ? FFileExt : FOutput) + "\"");
    int ret = avformat_alloc_output_context2(&FOut, format, nullptr, nullptr);
    if (ret < 0 || !FOut)
        return Fail("cannot set up the output", ret);

    const AVCodec *codec = FCodec.empty() ? avcodec_find_encoder(format->audio_codec)
                                          : avcodec_find_encoder_by_name(FCodec.c_str());
    if (!codec)
        return Fail("the audio encoder " + (FCodec.empty() ? std::string("of ") + format->name : FCodec) +
                    " is not available");
    FEncoder = avcodec_alloc_context3(codec);
    if (!FEncoder)
        return Fail("out of memory");
    // Keep the decoder's sample format when the encoder takes it: one conversion less.
    AVSampleFormat sampleFormat = codec->sample_fmts ? codec->sample_fmts[0] : FDecoder->sample_fmt;
    for (const AVSampleFormat *f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == FDecoder->sample_fmt)
            sampleFormat = *f;
    FEncoder->sample_fmt = sampleFormat;
    FEncoder->sample_rate = FSampleRate;
    av_channel_layout_default(&FEncoder->ch_layout, FChannels);
    FEncoder->bit_rate = FBitrate;
    FEncoder->time_base = AVRational{1, FSampleRate};
    if (FOut->oformat->flags & AVFMT_GLOBALHEADER)
        FEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ret = avcodec_open2(FEncoder, codec, nullptr);
    if (ret < 0)
        return Fail(std::string("cannot open the encoder ") + codec->name, ret);
    return true;
}

bool ConvertJob::OpenOutput()
{
    FOutStream = avformat_new_stream(FOut, nullptr);
    if (!FOutStream)
        return Fail("out of memory");
    const int ret = avcodec_parameters_from_context(FOutStream->codecpar, FEncoder);
    if (ret < 0)
        return Fail("cannot set up the output stream", ret);
    FOutStream->time_base = FEncoder->time_base;

    const int frameSize = FEncoder->frame_size > 0 ? FEncoder->frame_size : 4096;
    FFifo = av_audio_fifo_alloc(FEncoder->sample_fmt, FChannels, frameSize * 2);
    if (!FFifo)
        return Fail("out of memory");
    return true;
}

bool ConvertJob::SetupResampler(const AVFrame *frame)
{
    swr_free(&FSwr);
    av_channel_layout_uninit(&FSwrInLayout);
    AVChannelLayout inLayout{};
    if (frame->ch_layout.nb_channels > 0 && frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&inLayout, &frame->ch_layout);
    else
        av_channel_layout_default(&inLayout, std::max(1, frame->ch_layout.nb_channels));
    int ret = swr_alloc_set_opts2(&FSwr, &FEncoder->ch_layout, FEncoder->sample_fmt, FSampleRate,
                                  &inLayout, AVSampleFormat(frame->format), frame->sample_rate, 0,
                                  nullptr);
    av_channel_layout_uninit(&inLayout);
    if (ret >= 0)
        ret = swr_init(FSwr);
    if (ret < 0)
        return Fail("cannot set up the resampler", ret);
    av_channel_layout_copy(&FSwrInLayout, &frame->ch_layout);
    FSwrInFormat = frame->format;
    FSwrInRate = frame->sample_rate;
    return true;
}

bool ConvertJob::Decode(const AVPacket *packet)
{
    int ret = avcodec_send_packet(FDecoder, packet);
    // A damaged packet is skipped, as players do; the rest of the song still converts.
    if (ret < 0 && ret != AVERROR_EOF && packet)
        return true;
    for (;;) {
        ret = avcodec_receive_frame(FDecoder, FDecoded);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0)
            return true;   // a frame that cannot be decoded is dropped
        const bool ok = Resample(FDecoded);
        av_frame_unref(FDecoded);
        if (!ok)
            return false;
        if (FLimitReached)
            return true;
    }
}

bool ConvertJob::Resample(const AVFrame *frame)
{
    // Decoded audio that is already what the encoder takes goes straight into the FIFO: even
    // a resampler with nothing to do costs a few percent of the conversion.
    if (frame && !FSwr && frame->format == FEncoder->sample_fmt && frame->sample_rate == FSampleRate &&
        av_channel_layout_compare(&frame->ch_layout, &FEncoder->ch_layout) == 0) {
        if (FLimitReached || frame->nb_samples <= 0)
            return true;
        return Queue(frame->extended_data, frame->nb_samples) && EncodeFromFifo(false);
    }
    if (frame && (!FSwr || frame->format != FSwrInFormat || frame->sample_rate != FSwrInRate ||
                  av_channel_layout_compare(&frame->ch_layout, &FSwrInLayout) != 0)) {
        if (frame->sample_rate <= 0 || frame->nb_samples <= 0)
            return true;
        if (!SetupResampler(frame))
            return false;
    }
    if (!FSwr || FLimitReached)
        return true;
    const int room = swr_get_out_samples(FSwr, frame ? frame->nb_samples : 0);
    if (room <= 0)
        return true;
    if (room > FScratchSamples) {
        if (FScratch)
            av_freep(&FScratch[0]);
        av_freep(&FScratch);
        FScratchSamples = 0;
        if (av_samples_alloc_array_and_samples(&FScratch, nullptr, FChannels, room, FEncoder->sample_fmt, 0) < 0)
            return Fail("out of memory");
        FScratchSamples = room;
    }
    uint8_t **buffer = FScratch;
    const int produced = swr_convert(FSwr, buffer, room,
                                     frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr,
                                     frame ? frame->nb_samples : 0);
    if (produced < 0)
        return Fail("resampling failed", produced);
    return Queue(buffer, produced) && EncodeFromFifo(false);
}

bool ConvertJob::Queue(uint8_t **samples, int iCount)
{
    if (iCount <= 0)
        return true;
    const int64_t skip = std::min<int64_t>(iCount, FStartSamples - FSkipped);
    FSkipped += skip;
    int64_t keep = iCount - skip;
    if (FLimitSamples >= 0 && FQueued + keep >= FLimitSamples) {
        keep = FLimitSamples - FQueued;
        FLimitReached = true;
    }
    // While samples are skipped the FIFO is still empty, so draining takes only them.
    if (skip + keep > 0 &&
        av_audio_fifo_write(FFifo, reinterpret_cast<void **>(samples), int(skip + keep)) < skip + keep)
        return Fail("out of memory");
    if (skip > 0)
        av_audio_fifo_drain(FFifo, int(skip));
    FQueued += keep;
    return true;
}

bool ConvertJob::EncodeFromFifo(bool bFinal)
{
    const int frameSize = FEncoder->frame_size > 0 ? FEncoder->frame_size : 4096;
    const bool smallLast = FEncoder->codec->capabilities &
                           (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    while (av_audio_fifo_size(FFifo) >= frameSize || (bFinal && av_audio_fifo_size(FFifo) > 0)) {
        const int n = std::min(av_audio_fifo_size(FFifo), frameSize);
        if (FFirstPass) {
            if (!FMeasureFrame) {
                FMeasureFrame = av_frame_alloc();
                if (!FMeasureFrame)
                    return Fail("out of memory");
                FMeasureFrame->format = FEncoder->sample_fmt;
                FMeasureFrame->sample_rate = FSampleRate;
                FMeasureFrame->nb_samples = frameSize;
                if (av_channel_layout_copy(&FMeasureFrame->ch_layout, &FEncoder->ch_layout) < 0 ||
                    av_frame_get_buffer(FMeasureFrame, 0) < 0)
                    return Fail("out of memory");
            }
            if (av_audio_fifo_read(FFifo, reinterpret_cast<void **>(FMeasureFrame->data), n) < n)
                return Fail("out of memory");
            FFirstPassMeter.Add(FMeasureFrame, n);
            FEncodedSamples += n;
            continue;
        }
        AVFrame *frame = av_frame_alloc();
        if (!frame)
            return Fail("out of memory");
        frame->format = FEncoder->sample_fmt;
        frame->sample_rate = FSampleRate;
        frame->nb_samples = frameSize;
        if (av_channel_layout_copy(&frame->ch_layout, &FEncoder->ch_layout) < 0 ||
            av_frame_get_buffer(frame, 0) < 0 ||
            av_audio_fifo_read(FFifo, reinterpret_cast<void **>(frame->data), n) < n) {
            av_frame_free(&frame);
            return Fail("out of memory");
        }
        if (n < frameSize) {
            if (smallLast)
                frame->nb_samples = n;
            else
                av_samples_set_silence(frame->data, n, frameSize - n, FChannels, FEncoder->sample_fmt);
        }
        MeasureFrame(frame, n);
        frame->pts = FEncodedSamples;
        FEncodedSamples += frame->nb_samples;
        if (!FQueue.Push(frame))
            return false;   // the encoding thread has failed; its error is taken after joining it
    }
    return true;
}

void ConvertJob::EncodeLoop()
{
    while (AVFrame *frame = FQueue.Pop()) {
        const bool ok = Encode(frame);
        av_frame_free(&frame);
        if (!ok) {
            FEncodeFailed = true;
            FQueue.Abort();
            return;
        }
    }
    if (!FQueue.Aborted() && !Encode(nullptr)) {
        FEncodeFailed = true;
        FQueue.Abort();
    }
}

bool ConvertJob::StopEncoding(bool bAbort)
{
    if (!FEncoderThread.joinable())
        return !FEncodeFailed;
    if (bAbort)
        FQueue.Abort();
    else
        FQueue.Finish();
    FEncoderThread.join();
    if (FEncodeFailed)
        FError = FEncodeError;
    return !FEncodeFailed;
}

bool ConvertJob::Encode(AVFrame *frame)
{
    auto fail = [this](const std::string &strWhat, int iError) {
        FEncodeError = strWhat + ": " + AvErrorText(iError);
        return false;
    };
    int ret = avcodec_send_frame(FEncoder, frame);
    if (ret < 0)
        return fail("encoding failed", ret);
    for (;;) {
        ret = avcodec_receive_packet(FEncoder, FEncoded);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0)
            return fail("encoding failed", ret);
        if (FOutputMeter)
            FOutputMeter->Push(FEncoded);
        FEncoded->stream_index = FOutStream->index;
        av_packet_rescale_ts(FEncoded, FEncoder->time_base, FOutStream->time_base);
        ret = av_write_frame(FOut, FEncoded);
        av_packet_unref(FEncoded);
        if (ret < 0)
            return fail("writing " + FOutput + " failed", ret);
    }
}

void ConvertJob::ReportProgress(bool bForce)
{
    if (!FProgress)
        return;
    int64_t doneUs = av_rescale(FEncodedSamples, 1000000, FSampleRate);
    // Normalising reads the input twice: each pass is half of the way.
    if (FLoudness == VC_LOUDNESS_NORMALISE)
        doneUs = FFirstPass ? doneUs / 2 : FTotalUs / 2 + doneUs / 2;
    const int64_t step = FTotalUs > 0 ? std::max<int64_t>(FTotalUs / 100, 250000) : 5000000;
    if (!bForce && FLastReportUs >= 0 && doneUs - FLastReportUs < step)
        return;
    FLastReportUs = doneUs;
    FProgress(FUser, doneUs, FTotalUs);
}

void ConvertJob::MeasureFrame(AVFrame *frame, int iSamples)
{
    if (FGain != 1.0)
        ApplyGain(frame, iSamples, FGain);
    if (FMeter.IsOpen())
        FMeter.Add(frame, iSamples);
}

int ConvertJob::ReadAll()
{
    while (!FLimitReached) {
        if (Cancelled())
            return VC_CANCELLED;
        const int ret = av_read_frame(FIn, FPacket);
        // A read error ends the input like its end does: a cut-off download still gives
        // the part that arrived.
        if (ret < 0)
            break;
        const bool ours = FPacket->stream_index == FStreamIndex;
        const bool ok = !ours || Decode(FPacket);
        av_packet_unref(FPacket);
        if (!ok)
            return VC_FAILED;
        ReportProgress(false);
    }
    if (Cancelled())
        return VC_CANCELLED;
    if (!FLimitReached && (!Decode(nullptr) || !Resample(nullptr)))
        return VC_FAILED;
    return EncodeFromFifo(true) ? VC_OK : VC_FAILED;
}

bool ConvertJob::MeasureFirstPass(int &iResult)
{
    if (!FFirstPassMeter.Open(FChannels, FSampleRate, true)) {
        Fail("out of memory");
        iResult = VC_FAILED;
        return false;
    }
    FFirstPass = true;
    iResult = ReadAll();
    FFirstPass = false;
    if (iResult != VC_OK)
        return false;

    const double lufs = FFirstPassMeter.Integrated();
    const double truePeak = FFirstPassMeter.TruePeak();
    // Silence or a song too short to measure is left as it is.
    if (std::isfinite(lufs)) {
        double gainDb = KNormaliseLufs - lufs;
        if (truePeak > 0.0) {
            const double allowedDb = KCeilingDbtp - 20.0 * std::log10(truePeak);
            if (gainDb > allowedDb) {
                gainDb = allowedDb;
                FLoudnessResult.gain_limited = 1;
            }
        }
        FGain = std::pow(10.0, gainDb / 20.0);
        FLoudnessResult.applied_gain_db = gainDb;
    }

    // The second pass reads the input afresh: a new demuxer and decoder rather than a seek,
    // which not every container does exactly.
    avformat_close_input(&FIn);
    avcodec_free_context(&FDecoder);
    swr_free(&FSwr);
    av_channel_layout_uninit(&FSwrInLayout);
    FSwrInFormat = -1;
    FSwrInRate = 0;
    av_audio_fifo_reset(FFifo);
    FSkipped = 0;
    FQueued = 0;
    FEncodedSamples = 0;
    FLimitReached = false;
    if (!OpenInput()) {
        iResult = VC_FAILED;
        return false;
    }
    return true;
}

void ConvertJob::FinishLoudness()
{
    if (FOutputMeter)
        FOutputMeter->Finish();
    const LoudnessMeter &meter = FOutputMeter ? FOutputMeter->Meter() : FMeter;
    if (!meter.IsOpen())
        return;
    const double lufs = meter.Integrated();
    FLoudnessResult.peak = meter.SamplePeak();
    if (!std::isfinite(lufs))
        return;   // silence or too short: no gain rather than a wild one
    FLoudnessResult.measured = 1;
    FLoudnessResult.integrated_lufs = lufs;
    FLoudnessResult.track_gain_db = KReplayGainLufs - lufs;
    if (std::strcmp(FOut->oformat->name, "mp3") != 0)
        return;
    const std::string tag = Id3TextTag({{"REPLAYGAIN_TRACK_GAIN", ReplayGainText(FLoudnessResult.track_gain_db)},
                                        {"REPLAYGAIN_TRACK_PEAK", ReplayPeakText(FLoudnessResult.peak)}});
    // Without the tags the song is still whole: a failure here costs only them.
    FLoudnessResult.tags_written = PrependToWorkFile(FWorkFile, FOutput, tag) ? 1 : 0;
}

int ConvertJob::Run(VcProgressFn progress, void *user, const int *cancel)
{
    FProgress = progress;
    FUser = user;
    FCancel = cancel;
    if (!FOpened)
        return VC_FAILED;
    if (!FWorkFile.empty() || FEncodedSamples > 0) {
        Fail("a conversion runs only once");
        return VC_FAILED;
    }
    FLoudnessResult = {};
    if (FLoudness == VC_LOUDNESS_NORMALISE) {
        ReportProgress(true);
        int result = VC_OK;
        if (!MeasureFirstPass(result)) {
            if (result == VC_CANCELLED)
                FError = "cancelled";
            return result;
        }
    }
    if (FLoudness != VC_LOUDNESS_OFF) {
        if (std::strcmp(FOut->oformat->name, "mp3") == 0) {
            FOutputMeter = std::make_unique<OutputMeter>();
            if (!FOutputMeter->Start(FEncoder))
                FOutputMeter.reset();
        }
        // Without a decoder of its own output the samples handed to the encoder are measured.
        if (!FOutputMeter && !FMeter.Open(FChannels, FSampleRate, false)) {
            Fail("out of memory");
            return VC_FAILED;
        }
    }

    int err = 0;
    FWorkFile = CreateWorkFile(FOutput, err);
    if (FWorkFile.empty()) {
        Fail("cannot create a file in " + FolderOf(FOutput) + ": " + std::strerror(err));
        return VC_FAILED;
    }
    auto failed = [this] {
        StopEncoding(true);
        if (FOut->pb)
            avio_closep(&FOut->pb);
        RemoveWorkFile();
        return VC_FAILED;
    };
    int ret = avio_open(&FOut->pb, ("file:" + FWorkFile).c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        Fail("cannot write " + FWorkFile, ret);
        return failed();
    }
    AVDictionary *muxerOptions = nullptr;
    if (std::strcmp(FOut->oformat->name, "mp3") == 0) {
        // The song's tags are written afterwards; the muxer adds none of its own.
        av_dict_set(&muxerOptions, "id3v2_version", "0", 0);
        av_dict_set(&muxerOptions, "write_id3v1", "0", 0);
    }
    ret = avformat_write_header(FOut, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (ret < 0) {
        Fail("cannot write the header of " + FOutput, ret);
        return failed();
    }

    try {
        FEncoderThread = std::thread([this] { EncodeLoop(); });
    } catch (const std::system_error &) {
        Fail("cannot start the encoding thread");
        return failed();
    }
    ReportProgress(true);
    const int read = ReadAll();
    if (read == VC_CANCELLED) {
        failed();
        FError = "cancelled";
        return VC_CANCELLED;
    }
    // Finish lets the encoding thread take what is queued and drain the encoder.
    if (!StopEncoding(read != VC_OK) || read != VC_OK)
        return failed();
    if (FEncodedSamples == 0) {
        Fail(FInput + " holds no audio that can be decoded");
        return failed();
    }
    ret = av_write_trailer(FOut);
    if (ret < 0) {
        Fail("cannot finish " + FOutput, ret);
        return failed();
    }
    const int writeError = FOut->pb->error;
    ret = avio_closep(&FOut->pb);
    if (writeError < 0 || ret < 0) {
        Fail("writing " + FOutput + " failed", writeError < 0 ? writeError : ret);
        return failed();
    }
    FinishLoudness();
    if (!SyncFile(FWorkFile) || std::rename(FWorkFile.c_str(), FOutput.c_str()) != 0) {
        Fail("cannot move the converted file to " + FOutput + ": " + std::strerror(errno));
        return failed();
    }
    FWorkFile.clear();
    ReportProgress(true);
    return VC_OK;
}
