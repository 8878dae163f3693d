/*
 * Measures loudness and peaks through libebur128, and provides helpers that scale samples by a
 * gain and format ReplayGain texts and an ID3v2.3 tag. Open has to come before Add. Add turns any
 * common sample layout into interleaved float, since that is the form libebur128 takes. ApplyGain
 * walks planes the same way SampleAt does.
 */
#include "convert/LoudnessMeter.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// One sample as float, full scale = 1.0.
float SampleAt(const AVFrame *frame, AVSampleFormat format, int iChannel, int iIndex, int iChannels)
{
    // Planar audio keeps one plane per channel, indexed by sample; packed audio interleaves all
    // channels in plane 0. For example, packed stereo channel 1, sample 3 is at index 7.
    const bool planar = av_sample_fmt_is_planar(format);
    const uint8_t *base = planar ? frame->extended_data[iChannel] : frame->extended_data[0];
    const int at = planar ? iIndex : iIndex * iChannels + iChannel;
    // Folding planar formats onto their packed form lets one switch cover both layouts; any other
    // format reads as silence.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16: return float(reinterpret_cast<const int16_t *>(base)[at]) / 32768.0f;
    case AV_SAMPLE_FMT_S32: return float(double(reinterpret_cast<const int32_t *>(base)[at]) / 2147483648.0);
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float *>(base)[at];
    case AV_SAMPLE_FMT_DBL: return float(reinterpret_cast<const double *>(base)[at]);
    // Unsigned 8-bit audio is centred on 128.
    case AV_SAMPLE_FMT_U8: return float(int(base[at]) - 128) / 128.0f;
    default: return 0.0f;
    }
}

// Rounds to nearest and clamps before converting back, so an int16 20000 at gain 2.0 gives 32767,
// not a wrapped value.
template <typename T>
void Scale(T *p, int n, double dGain, double dMin, double dMax)
{
    for (int i = 0; i < n; ++i)
        p[i] = T(std::clamp(std::nearbyint(double(p[i]) * dGain), dMin, dMax));
}

// Most significant byte first, as ID3 frame sizes are stored.
void AppendBigEndian32(std::string &out, uint32_t v)
{
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

} // namespace

LoudnessMeter::~LoudnessMeter()
{
    if (FState)
        ebur128_destroy(&FState);
}

bool LoudnessMeter::Open(int iChannels, int iSampleRate, bool bTruePeak)
{
    // Reopening discards the previous state and everything measured so far.
    if (FState)
        ebur128_destroy(&FState);
    if (iChannels <= 0 || iSampleRate <= 0)
        return false;
    FChannels = iChannels;
    FTruePeak = bTruePeak;
    FState = ebur128_init(unsigned(iChannels), unsigned(iSampleRate),
                          EBUR128_MODE_I | (bTruePeak ? EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_SAMPLE_PEAK));
    return FState != nullptr;
}

bool LoudnessMeter::Add(const AVFrame *frame, int iSamples, int iFrom)
{
    // Nothing to add counts as success as long as the meter is open.
    if (!FState || iSamples <= 0)
        return FState != nullptr;
    // The frame must have the channel count the meter was opened with.
    if (frame->ch_layout.nb_channels != FChannels)
        return false;
    const auto format = AVSampleFormat(frame->format);
    // Packed float is already what libebur128 takes, so it is passed without a copy; iFrom counts
    // samples per channel, hence the offset of iFrom * FChannels floats.
    if (format == AV_SAMPLE_FMT_FLT)
        return ebur128_add_frames_float(FState, reinterpret_cast<const float *>(frame->extended_data[0]) + iFrom * FChannels,
                                        size_t(iSamples)) == EBUR128_SUCCESS;
    // The buffer is reused across calls and only grows.
    FInterleaved.resize(size_t(iSamples) * size_t(FChannels));
    float *out = FInterleaved.data();
    if (format == AV_SAMPLE_FMT_FLTP) {
        // The common case (what the AAC and MP3 decoders give and LAME takes), without the
        // per-sample format switch.
        for (int c = 0; c < FChannels; ++c) {
            const float *in = reinterpret_cast<const float *>(frame->extended_data[c]) + iFrom;
            for (int i = 0; i < iSamples; ++i)
                out[size_t(i) * size_t(FChannels) + size_t(c)] = in[i];
        }
    } else {
        for (int i = 0; i < iSamples; ++i)
            for (int c = 0; c < FChannels; ++c)
                *out++ = SampleAt(frame, format, c, iFrom + i, FChannels);
    }
    return ebur128_add_frames_float(FState, FInterleaved.data(), size_t(iSamples)) == EBUR128_SUCCESS;
}

double LoudnessMeter::Integrated() const
{
    double lufs = -HUGE_VAL;
    if (!FState || ebur128_loudness_global(FState, &lufs) != EBUR128_SUCCESS)
        return -HUGE_VAL;
    return lufs;
}

double LoudnessMeter::SamplePeak() const
{
    double peak = 0.0;
    // Takes the maximum over channels; the result is 0.0 when the meter is not open.
    for (int c = 0; FState && c < FChannels; ++c) {
        double v = 0.0;
        if (ebur128_sample_peak(FState, unsigned(c), &v) == EBUR128_SUCCESS)
            peak = std::max(peak, v);
    }
    return peak;
}

double LoudnessMeter::TruePeak() const
{
    // Without true-peak mode there is no inter-sample peak to ask for.
    if (!FTruePeak)
        return SamplePeak();
    double peak = 0.0;
    for (int c = 0; FState && c < FChannels; ++c) {
        double v = 0.0;
        if (ebur128_true_peak(FState, unsigned(c), &v) == EBUR128_SUCCESS)
            peak = std::max(peak, v);
    }
    return peak;
}

void ApplyGain(AVFrame *frame, int iSamples, double dGain)
{
    const auto format = AVSampleFormat(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    const int planes = planar ? channels : 1;
    // Each plane holds iSamples values when planar; the one packed plane holds iSamples *
    // channels.
    const int count = planar ? iSamples : iSamples * channels;
    for (int p = 0; p < planes; ++p) {
        uint8_t *data = frame->extended_data[p];
        switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16: Scale(reinterpret_cast<int16_t *>(data), count, dGain, -32768.0, 32767.0); break;
        case AV_SAMPLE_FMT_S32: Scale(reinterpret_cast<int32_t *>(data), count, dGain, -2147483648.0, 2147483647.0); break;
        case AV_SAMPLE_FMT_FLT: {
            auto *f = reinterpret_cast<float *>(data);
            // Float and double samples are not clipped and may go past full scale.
            const auto g = float(dGain);
            for (int i = 0; i < count; ++i)
                f[i] *= g;
            break;
        }
        case AV_SAMPLE_FMT_DBL: {
            auto *d = reinterpret_cast<double *>(data);
            for (int i = 0; i < count; ++i)
                d[i] *= dGain;
            break;
        }
        case AV_SAMPLE_FMT_U8:
            for (int i = 0; i < count; ++i)
                data[i] = uint8_t(std::clamp(std::nearbyint((double(data[i]) - 128.0) * dGain), -128.0, 127.0) + 128.0);
            break;
        default: break;
        }
    }
}

std::string ReplayGainText(double dGainDb)
{
    char text[32];
    // Rounded first, so that a gain of -0.004 reads "+0.00 dB" rather than "-0.00 dB".
    double rounded = std::round(dGainDb * 100.0) / 100.0;
    // Rounding can yield -0.0, which compares equal to 0.0; assigning 0.0 makes it positive, so
    // "%+" prints "+0.00".
    if (rounded == 0.0)
        rounded = 0.0;
    std::snprintf(text, sizeof text, "%+.2f dB", rounded);
    return text;
}

std::string ReplayPeakText(double dPeak)
{
    char text[32];
    // A negative peak is written as 0.
    std::snprintf(text, sizeof text, "%.6f", std::max(0.0, dPeak));
    return text;
}

std::string Id3TextTag(const std::vector<std::pair<std::string, std::string>> &frames)
{
    std::string body;
    for (const auto &[description, value] : frames) {
        // Frame content: encoding byte 0 (ISO-8859-1), the description, its NUL terminator, then
        // the value.
        const std::string data = std::string(1, '\0') + description + std::string(1, '\0') + value;
        body += "TXXX";
        AppendBigEndian32(body, uint32_t(data.size()));
        // Two zero flag bytes follow the frame size.
        body += std::string(2, '\0');
        body += data;
    }
    // "ID3", version 3.0, no flags.
    std::string tag("ID3\x03\x00\x00", 6);
    const auto size = uint32_t(body.size());
    // The tag size is syncsafe, seven bits per byte, so a 300-byte body is written 0, 0, 2, 44.
    tag += char((size >> 21) & 0x7F);
    tag += char((size >> 14) & 0x7F);
    tag += char((size >> 7) & 0x7F);
    tag += char(size & 0x7F);
    return tag + body;
}
