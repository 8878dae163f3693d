#pragma once

#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include <ebur128.h>

// Integrated loudness (BS.1770 / R128) and peak of the samples handed to the encoder, through
// libebur128. Takes the encoder's own frames in any of the common sample formats, planar or
// packed, so the measurement sees exactly what is encoded.
class LoudnessMeter {
public:
    LoudnessMeter() = default;
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    // bTruePeak: measure the inter-sample peak too (costs more; needed to keep a ceiling).
    bool Open(int iChannels, int iSampleRate, bool bTruePeak);
    bool IsOpen() const { return FState != nullptr; }
    // Adds iSamples samples of frame from iFrom on (the rest may be padding).
    bool Add(const AVFrame *frame, int iSamples, int iFrom = 0);

    // LUFS; negative infinity when nothing passed the gates (silence, under 400 ms).
    double Integrated() const;
    double SamplePeak() const;   // linear, 1.0 = full scale
    double TruePeak() const;     // linear; the sample peak when opened without true peak

private:
    ebur128_state *FState = nullptr;
    int FChannels = 0;
    bool FTruePeak = false;
    std::vector<float> FInterleaved;
};

// Multiplies the first iSamples samples of frame by dGain; integer samples are clipped.
void ApplyGain(AVFrame *frame, int iSamples, double dGain);

// ReplayGain 2.0 texts: "-7.03 dB" (sign always, two decimals) and "0.988553".
std::string ReplayGainText(double dGainDb);
std::string ReplayPeakText(double dPeak);

// A whole ID3v2.3 tag holding one TXXX frame (ISO-8859-1) per description/value pair.
std::string Id3TextTag(const std::vector<std::pair<std::string, std::string>> &frames);
