#pragma once

#include "core/download/DownloadItem.h"
#include "core/download/DownloadList.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

// What several benchmarks need around what they measure: the folder of the build's programs,
// the stand-in site and its catalogue, the end of a task list, the event loop's stalls.
namespace velmaro::bench {

// The folder of velmaro-bench, beside the other programs and the installation data (build/bin).
QString BinDir();

// velmaro-site beside the benchmark on a free loopback port, with the build tree's media
// cache; ended with the benchmark (also when the benchmark dies).
class TBenchSite {
public:
    TBenchSite() = default;
    ~TBenchSite();
    TBenchSite(const TBenchSite &) = delete;
    TBenchSite &operator=(const TBenchSite &) = delete;

    // Starts it with the extra arguments and waits at most iTimeoutMs until it listens (the
    // first start of a build tree makes the media, long clips take minutes).
    bool Start(const QStringList &extraArgs, int iTimeoutMs);
    void Stop();
    quint16 Port() const { return FPort; }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }

private:
    QProcess FProcess;
    quint16 FPort = 0;
};

// Every task of the list has ended, fetched or failed.
inline bool AllTasksEnded(const TDownloadList &list)
{
    for (int i = 0; i < list.ItemCount(); ++i)
        if (list.Items(i)->DownloadState() != KFinished && list.Items(i)->DownloadState() != KFailed)
            return false;
    return true;
}

// The event loop's stalls: a 1 ms timer whose every tick adds the milliseconds since the one
// before (the first: since Start()) to gaps, then runs onTick.
class TStallProbe {
public:
    explicit TStallProbe(std::vector<double> &gaps, std::function<void()> onTick = {});
    void Start();
    void Stop() { FTimer.stop(); }

private:
    std::vector<double> &FGaps;
    std::function<void()> FOnTick;
    QElapsedTimer FClock;
    QTimer FTimer;
    qint64 FLast = 0;
};

// Reports stall_max_ms and stall_p99_ms of the gaps (which it sorts).
void ReportStalls(std::vector<double> &gaps);

// The first iCount video ids of the site's catalogue (build/bin/site-data/catalog.tsv).
QStringList CatalogIds(int iCount);

} // namespace velmaro::bench
