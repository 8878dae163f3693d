/*
 * TRateMeter keeps a short list of (time, bytes) samples, and its rate is the slope between the
 * oldest and newest of them. Update appends a sample and trims the list to the window.
 * BytesPerSecond and SecondsLeft read from that list. The free functions turn those figures into
 * text, and TransferText joins them into one progress string.
 */
#include "core/net/RateMeter.h"

#include <algorithm>
#include <cmath>

namespace velmaro {

// A window of 0 or less is taken as 1 ms.
TRateMeter::TRateMeter(qint64 iWindowMs)
    : FWindowMs(iWindowMs > 0 ? iWindowMs : 1)
{
}

void TRateMeter::Reset()
{
    FSamples.clear();
}

void TRateMeter::Update(qint64 iReaded, qint64 iNowMs)
{
    // A count or a time that goes backwards drops every sample, so the new one starts a fresh
    // series.
    if (!FSamples.empty() && (iReaded < FSamples.back().Readed || iNowMs < FSamples.back().Ms))
        FSamples.clear();
    FSamples.push_back({iNowMs, iReaded});
    // The oldest sample kept is the last one at or before the window's start, so the window
    // is always covered; reports come often, so this stays short.
    while (FSamples.size() > 2 && iNowMs - FSamples.at(1).Ms >= FWindowMs)
        FSamples.removeFirst();
}

bool TRateMeter::HasRate() const
{
    // Distinct times are required so that BytesPerSecond never divides by zero.
    return FSamples.size() >= 2 && FSamples.back().Ms > FSamples.front().Ms;
}

double TRateMeter::BytesPerSecond() const
{
    if (!HasRate())
        return 0;
    const TSample &first = FSamples.front();
    const TSample &last = FSamples.back();
    // For example, 1,000,000 bytes over 2000 ms gives 500,000 B/s.
    return double(last.Readed - first.Readed) * 1000.0 / double(last.Ms - first.Ms);
}

qint64 TRateMeter::SecondsLeft(qint64 iTotal) const
{
    if (iTotal <= 0 || FSamples.empty())
        return -1;
    const qint64 left = iTotal - FSamples.back().Readed;
    // Already at or past the total means nothing is left to wait for.
    if (left <= 0)
        return 0;
    const double rate = BytesPerSecond();
    if (rate <= 0)
        return -1;
    // Rounded up: 1000 bytes left at 300 B/s is 3.33, which becomes 4 seconds.
    return qint64(std::ceil(double(left) / rate));
}

QString FormatRate(double dBytesPerSecond)
{
    // A negative rate shows as 0 B/s.
    if (dBytesPerSecond < 1024)
        return QStringLiteral("%1 B/s").arg(qint64(std::llround(std::max(0.0, dBytesPerSecond))));
    if (dBytesPerSecond < 1024.0 * 1024.0)
        return QStringLiteral("%1 KB/s").arg(dBytesPerSecond / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB/s").arg(dBytesPerSecond / (1024.0 * 1024.0), 0, 'f', 1);
}

QString FormatTimeLeft(qint64 iSeconds)
{
    if (iSeconds < 0)
        return QStringLiteral("--:--");
    const qint64 h = iSeconds / 3600;
    // For example, 3723 seconds gives h=1, m=2, s=3, shown as "1:02:03".
    const qint64 m = (iSeconds / 60) % 60;
    const qint64 s = iSeconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString TransferText(qint64 iTotal, qint64 iReaded, const TRateMeter &meter)
{
    // The product is formed in 64 bits; a total of 0 is never divided by.
    const QString share = iTotal > 0 ? QString::number(iReaded * 100 / iTotal) + u'%' : QStringLiteral("?%");
    if (!meter.HasRate())
        return share;
    return QStringLiteral("%1 %2 %3 left")
        .arg(share, FormatRate(meter.BytesPerSecond()), FormatTimeLeft(meter.SecondsLeft(iTotal)));
}

} // namespace velmaro
