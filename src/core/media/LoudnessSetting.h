#pragma once

#include "core/common/SettingLookup.h"

#include <QString>

// What a conversion does about loudness, from two settings:
//
//   Settings.ReplayGain  1: each MP3 gets ReplayGain 2.0 track gain and peak tags   (1)
//   Settings.Normalise   1: the audio itself is brought to -16 LUFS, then tagged     (0)
//
// An absent or unreadable value keeps the default.
namespace velmaro {

enum class ELoudness { KOff, KTag, KNormalise };

// The integrated loudness normalising aims at (LUFS).
constexpr double KNormaliseTargetLufs = -16.0;

inline const QString KReplayGainSetting = QStringLiteral("Settings.ReplayGain");
inline const QString KNormaliseSetting = QStringLiteral("Settings.Normalise");

ELoudness LoudnessFrom(const TSettingLookup &settings);

// "off", "tag" or "normalise" (also "normalize"); false for anything else.
bool ParseLoudness(const QString &strText, ELoudness &loudness);

// The loudness of a finished conversion.
struct TLoudnessResult {
    bool Measured = false;      // the song had enough sound to be measured
    double IntegratedLufs = 0;
    double Peak = 0;            // linear sample peak
    double TrackGainDb = 0;     // ReplayGain 2.0: -18 LUFS minus IntegratedLufs
    double AppliedGainDb = 0;   // put into the audio by normalising
    bool GainLimited = false;   // the true-peak ceiling allowed less than the target
    bool TagsWritten = false;
};

} // namespace velmaro
