// velmaro-bench downloads: ten songs fetched side by side from the stand-in site through the
// download manager (service address, resolver, media), against ten curl processes fetching the
// same media at the same time. ratio_parallel = manager time / curl time.
#include "Bench.h"
#include "BenchSupport.h"

#include "core/common/NameValueList.h"
#include "core/download/MultiDownloader.h"
#include "core/download/YoutubeFLVGet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace velmaro::bench {
namespace {

// The number of songs and also the task limit, so all of them download at once.
constexpr int KSongs = 10;

// The site on a free port; ends with this object.
// Ten tasks through the manager; the media addresses they resolved go to mediaURLs.
double RunManager(const QString &strBase, const QStringList &ids, const QString &strFolder, QStringList &mediaURLs,
                  qint64 &bytes)
{
    // Every service address points at the site's base; each resolver loads these values before it
    // runs.
    TNameValueList settings;
    settings.SetValue(QStringLiteral("GetMethod"), QStringLiteral("1"));
    settings.SetValue(QStringLiteral("WatchURL"), strBase + QStringLiteral("/watch?v="));
    settings.SetValue(QStringLiteral("GetInfoURL"), strBase + QStringLiteral("/get_video_info?&video_id="));
    settings.SetValue(QStringLiteral("FLVGetVideoURI"), strBase + QStringLiteral("/get_video?asv=3&video_id="));
    settings.SetValue(QStringLiteral("WatchPattern"), QStringLiteral("var swfArgs = \\{(.*)\\};"));
    settings.SetValue(QStringLiteral("FLVSplitStr"), QStringLiteral(","));
    settings.SetValue(QStringLiteral("FLVNeedDecode"), QStringLiteral("1"));
    TMultiDownloader manager;
    // The task limit equals the number of songs, so none of them waits in the queue.
    manager.SetMaxTasks(KSongs);
    // Captures settings by reference; settings is declared before manager, so it outlives the
    // manager.
    manager.OnBeforeFlvGet = [&settings](TYoutubeFLVGet *resolver) {
        LoadFLVGetSettings(*resolver, [&settings](const QString &strName) { return settings.Value(strName); });
    };
    // One task per id; the files are named m0.mtd, m1.mtd and so on in strFolder.
    for (int i = 0; i < ids.size(); ++i)
        manager.Append(strBase + QStringLiteral("/download?v=") + ids.at(i),
                       QDir(strFolder).filePath(QStringLiteral("m%1.mtd").arg(i)), true, KYouTube, QString());
    QEventLoop loop;
    // Every state change checks whether all the tasks have ended, whether fetched or failed.
    QObject::connect(&manager, &TMultiDownloader::OnStateChanged, &loop, [&](int, EDownloadState) {
        if (AllTasksEnded(manager.DownloadList()))
            loop.quit();
    });
    // The wait is capped at two minutes; on a timeout, an unfinished task makes the result -1
    // below.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    manager.Resume();
    loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    mediaURLs.clear();
    bytes = 0;
    TDownloadList &list = manager.DownloadList();
    for (int i = 0; i < list.ItemCount(); ++i) {
        // A single task that did not finish makes the whole round fail with -1.
        if (list.Items(i)->DownloadState() != KFinished)
            return -1;
        // Collects what each item's URL() holds after the run; these addresses are what the curls
        // fetch in the same round.
        mediaURLs << list.Items(i)->URL();
        // bytes is the total size of the downloaded files.
        bytes += QFileInfo(list.Items(i)->FileName).size();
    }
    return ms;
}

double RunCurls(const QStringList &mediaURLs, const QString &strFolder)
{
    std::vector<std::unique_ptr<QProcess>> curls;
    QElapsedTimer timer;
    timer.start();
    // Every curl starts before any is waited on, so all of them run at once and the time spans
    // from the first start to the last exit.
    for (int i = 0; i < mediaURLs.size(); ++i) {
        auto curl = std::make_unique<QProcess>();
        curl->start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--noproxy"), QStringLiteral("*"),
                                              QStringLiteral("-o"), QDir(strFolder).filePath(QStringLiteral("c%1").arg(i)),
                                              mediaURLs.at(i)});
        curls.push_back(std::move(curl));
    }
    bool ok = true;
    for (auto &curl : curls)
        ok = curl->waitForFinished(120000) && curl->exitCode() == 0 && ok;
    return ok ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

int RunDownloads(const QStringList &args)
{
    TBenchSite site;
    // --short omits --long-clips, so the site runs without the long clips.
    if (!site.Start(args.contains(QStringLiteral("--short")) ? QStringList{} : QStringList{QStringLiteral("--long-clips")},
                    120000)) {
        std::fprintf(stderr, "downloads: velmaro-site did not start\n");
        return 1;
    }
    const QStringList ids = CatalogIds(KSongs);
    QTemporaryDir dir;
    QStringList mediaURLs;
    qint64 bytes = 0;
    double managerMs = 1e300, curlMs = 1e300;
    // Alternating rounds, best of each, so neither side gets the warmer machine.
    for (int round = 0; round < 3; ++round) {
        const double m = RunManager(site.Base(), ids, dir.path(), mediaURLs, bytes);
        const double c = RunCurls(mediaURLs, dir.path());
        if (m < 0 || c < 0) {
            std::fprintf(stderr, "downloads: a fetch failed (round %d)\n", round);
            return 1;
        }
        managerMs = std::min(managerMs, m);
        curlMs = std::min(curlMs, c);
    }
    Report("songs", double(ids.size()));
    Report("bytes", double(bytes));
    Report("manager_ms", managerMs);
    Report("curl_ms", curlMs);
    // Above 1 means the manager took longer than the curls: 1500 ms against 1200 ms gives 1.25.
    Report("ratio_parallel", managerMs / curlMs);
    return 0;
}

// Constructed during static initialisation, which registers the "downloads" command.
const BenchCommand cmd("downloads", "downloads [--short] ten parallel downloads through the manager vs ten curls",
                       RunDownloads);

} // namespace
} // namespace velmaro::bench
