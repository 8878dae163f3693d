/*
 * Shared helpers for the benchmarks. TBenchSite starts velmaro-site as a child process on port 0
 * and reads the real port from the child's first "listening on" line; Port and Base mean nothing
 * until Start succeeds, and the destructor stops the child. TStallProbe appends the gap between 1
 * ms timer ticks to a vector owned by the caller, and ReportStalls then sorts that same vector in
 * place to report the maximum and the 99th percentile. CatalogIds and every site path are found
 * relative to BinDir.
 */
#include "BenchSupport.h"

#include "Bench.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace velmaro::bench {

// The running executable's folder, so the site program, its cache and the catalogue are looked up
// beside velmaro-bench wherever the build sits.
QString BinDir() { return QCoreApplication::applicationDirPath(); }

// Stopping here means a benchmark that returns early on an error does not leave the site running.
TBenchSite::~TBenchSite() { Stop(); }

void TBenchSite::Stop()
{
    // Asks the child to end, allows it five seconds, then kills it and waits again, so the process
    // has exited before FProcess is destroyed.
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
}

bool TBenchSite::Start(const QStringList &extraArgs, int iTimeoutMs)
{
    // Separate channels let the port line be read from standard output alone, without error text
    // mixed into the same lines.
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
    FProcess.start(QDir(BinDir()).filePath(QStringLiteral("velmaro-site")),
                   QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--cache"),
                               QDir(BinDir()).absoluteFilePath(QStringLiteral("../site-cache")),
                               QStringLiteral("--exit-with-parent")}
                       + extraArgs);
    // The launch itself gets ten seconds of its own; iTimeoutMs covers only the wait for the
    // listening line.
    if (!FProcess.waitForStarted(10000))
        return false;
    static const QRegularExpression listening(QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d+)/"));
    const QDeadlineTimer deadline(iTimeoutMs);
    // Ends on the deadline or when the child exits, whichever comes first.
    while (!deadline.hasExpired() && FProcess.state() == QProcess::Running) {
        // The 500 ms wait lets the loop recheck the deadline and the child's state at least twice
        // a second while the child is silent.
        if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(500))
            continue;
        // Reads every complete line; lines that do not match are dropped.
        while (FProcess.canReadLine()) {
            const auto m = listening.match(QString::fromUtf8(FProcess.readLine()));
            if (m.hasMatch()) {
                FPort = quint16(m.captured(1).toUInt());
                return true;
            }
        }
    }
    // On this path the port was not set, so the caller must not use Port or Base.
    return false;
}

// Holds gaps by reference, so the vector must outlive the probe.
TStallProbe::TStallProbe(std::vector<double> &gaps, std::function<void()> onTick)
    : FGaps(gaps), FOnTick(std::move(onTick))
{
    // A precise 1 ms interval, so a recorded gap well above 1 ms means the event loop was busy
    // rather than the timer being coarse.
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(1);
    // The lambda captures this, so the probe must stay at one address while the timer runs.
    QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
        const qint64 now = FClock.nsecsElapsed();
        // Nanoseconds to milliseconds: ticks at 2,000,000 and 5,500,000 ns record 3.5.
        FGaps.push_back(double(now - FLast) / 1e6);
        FLast = now;
        if (FOnTick)
            FOnTick();
    });
}

void TStallProbe::Start()
{
    // The clock starts before the timer and FLast is 0, so the first gap counts from Start.
    FClock.start();
    FTimer.start();
}

void ReportStalls(std::vector<double> &gaps)
{
    std::sort(gaps.begin(), gaps.end());
    // Index floor(n × 0.99), clamped to the last element: 250 gaps give index 247, 100 gaps give
    // 99. An empty vector reports 0 for both values.
    const double p99 = gaps.empty() ? 0 : gaps[std::min(gaps.size() - 1, size_t(double(gaps.size()) * 0.99))];
    Report("stall_max_ms", gaps.empty() ? 0 : gaps.back());
    Report("stall_p99_ms", p99);
}

// Skips blank lines and lines starting with '#', and takes the field before the first tab. A
// missing file gives an empty list and a short file gives fewer than iCount ids, so callers
// compare the count.
QStringList CatalogIds(int iCount)
{
    QStringList ids;
    QFile file(QDir(BinDir()).filePath(QStringLiteral("site-data/catalog.tsv")));
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd() && ids.size() < iCount) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!line.isEmpty() && !line.startsWith(u'#'))
                ids << line.section(u'\t', 0, 0);
        }
    }
    return ids;
}

} // namespace velmaro::bench
