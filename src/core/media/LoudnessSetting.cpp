/*
 * Turns the two loudness settings into an ELoudness and reads a loudness name typed as text into
 * one.
 */
#include "core/media/LoudnessSetting.h"

namespace velmaro {

namespace {

bool FlagOr(const TSettingLookup &settings, const QString &strKey, bool bDefault)
{
    if (!settings)
        return bDefault;
    bool ok = false;
    // Any integer counts, so "2" or "-1" is on and "0" off; empty or non-numeric text such as
    // "yes" keeps bDefault.
    const int value = settings(strKey).trimmed().toInt(&ok);
    return ok ? value != 0 : bDefault;
}

} // namespace

ELoudness LoudnessFrom(const TSettingLookup &settings)
{
    // Normalise is checked first, so with both flags at 1 the result is KNormalise; ReplayGain
    // then only chooses between KTag and KOff.
    if (FlagOr(settings, KNormaliseSetting, false))
        return ELoudness::KNormalise;
    return FlagOr(settings, KReplayGainSetting, true) ? ELoudness::KTag : ELoudness::KOff;
}

bool ParseLoudness(const QString &strText, ELoudness &loudness)
{
    const QString text = strText.trimmed().toLower();
    if (text == QLatin1String("off"))
        loudness = ELoudness::KOff;
    else if (text == QLatin1String("tag"))
        loudness = ELoudness::KTag;
    else if (text == QLatin1String("normalise") || text == QLatin1String("normalize"))
        loudness = ELoudness::KNormalise;
    else
        return false;
    return true;
}

} // namespace velmaro
