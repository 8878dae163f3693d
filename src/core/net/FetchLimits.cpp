#include "core/net/FetchLimits.h"

#include <QString>

#include <algorithm>

namespace velmaro {

namespace {

// A positive whole number from the setting, else the default.
qint64 PositiveOr(const TSettingLookup &settings, const char *key, qint64 iDefault, qint64 iMax)
{
    if (!settings)
        return iDefault;
    bool ok = false;
    const qint64 value = settings(QString::fromLatin1(key)).trimmed().toLongLong(&ok);
    return ok && value > 0 ? std::min(value, iMax) : iDefault;
}

} // namespace

qint64 TFetchLimits::MediaSeconds(qint64 iBytes) const
{
    const qint64 bytes = iBytes > 0 ? iBytes : MaxMediaBytes;
    return qint64(PageSeconds) + (bytes + KMinMediaRate - 1) / KMinMediaRate;
}

TFetchLimits FetchLimitsFrom(const TSettingLookup &settings)
{
    TFetchLimits limits;
    // Upper bounds keep the sums of MediaSeconds and the buffers' sizes far from overflowing.
    limits.MaxMediaBytes = PositiveOr(settings, "Settings.MaxMediaSize", limits.MaxMediaBytes, qint64(1) << 50);
    limits.MaxPageBytes = PositiveOr(settings, "Settings.MaxPageSize", limits.MaxPageBytes, qint64(1) << 30);
    limits.PageSeconds = int(PositiveOr(settings, "Settings.PageTimeout", limits.PageSeconds, 86400 * 7));
    return limits;
}

} // namespace velmaro
