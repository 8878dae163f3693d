#pragma once

#include <QList>
#include <QString>

// Speed and time left of one transfer, from its progress reports: the bytes received over the
// last few seconds (a sliding window), so that a stall shows at once and an old burst is
// forgotten. Fed by the command line's progress lines and the window's list view alike.
namespace velmaro {

class TRateMeter {
public:
    explicit TRateMeter(qint64 iWindowMs = 5000);

    // One report: iReaded bytes of the file are there at iNowMs (any steady clock). A count
    // below the last one means a new transfer: the meter starts again.
    void Update(qint64 iReaded, qint64 iNowMs);
    void Reset();

    // Whether two reports some time apart have been seen.
    bool HasRate() const;
    // Bytes a second over the window; 0 without a rate.
    double BytesPerSecond() const;
    // Whole seconds until iTotal bytes are there at the current rate (rounded up); -1 when
    // unknown (no rate, no total, or no progress in the window).
    qint64 SecondsLeft(qint64 iTotal) const;

private:
    struct TSample {
        qint64 Ms;
        qint64 Readed;
    };
    qint64 FWindowMs;
    // A QList, not a std::deque: an idle meter holds no memory, and every row of a long
    // download list has one.
    QList<TSample> FSamples;
};

// "512 B/s", "12.5 KB/s", "3.2 MB/s" (units of 1024).
QString FormatRate(double dBytesPerSecond);
// "0:07", "12:34", "1:02:03"; "--:--" for a negative value (unknown).
QString FormatTimeLeft(qint64 iSeconds);
// The progress of a transfer as a list row or a progress line shows it: "45% 1.2 MB/s 0:07
// left"; without a rate yet only the share ("45%", "?%" without a total).
QString TransferText(qint64 iTotal, qint64 iReaded, const TRateMeter &meter);

} // namespace velmaro
