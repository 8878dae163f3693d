// velmaro-bench fetch: loopback throughput of the download worker against the curl command
// line, without and with progress reports on the main thread (as the worker paces them), one
// large file and ten smaller ones at once.
#include "Bench.h"
#include "LoopbackServer.h"

#include "core/download/HttpDownloadThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velmaro::bench {

namespace {

// 200 MiB (209,715,200 bytes) for the single fetch; KSmallSize is 20 MiB per parallel fetch, so
// the ten parallel fetches also move 200 MiB in total.
constexpr qint64 KLargeSize = qint64(200) << 20;
constexpr qint64 KSmallSize = qint64(20) << 20;
constexpr int KParallel = 10;

// A minimal HTTP/1.0 server: GET /<bytes> answers that many bytes with a Content-Length,
// straight from memory, one thread per connection. Fast enough that the client is measured.
class TBytesServer {
public:
    bool Start() { return FServer.Start(); }

    QString Url(qint64 iBytes) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(FServer.Port()).arg(iBytes);
    }

private:
    TLoopbackServer FServer{[](int fd, const std::string &request) { ServeBytes(fd, request, size_t(1) << 20); }};
};

// Turns bytes and milliseconds into MiB per second: 209,715,200 bytes in 1,000 ms is 200 MiB over
// 1 s, so 200. A zero or negative time gives 0 instead of a division by it.
double MiBPerSecond(qint64 iBytes, double dMs)
{
    return dMs > 0 ? double(iBytes) / double(1 << 20) / (dMs / 1000.0) : 0.0;
}

// Milliseconds for n parallel `curl -s -o FILE URL`; -1 when one of them failed.
double RunCurls(const QString &strUrl, const QString &strFolder, int n)
{
    // All processes are started before any is waited on, so the n downloads overlap and the timer
    // covers the slowest of them.
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("curl"),
                       {QStringLiteral("-s"), QStringLiteral("-o"),
                        QDir(strFolder).filePath(QStringLiteral("curl%1.bin").arg(i)), strUrl});
        processes.push_back(std::move(process));
    }
    bool ok = true;
    for (auto &process : processes) {
        // ok stands last so that waitForFinished is still called for every process after one has
        // failed; each wait gives up after 600,000 ms.
        ok = process->waitForFinished(600000) && process->exitCode() == 0 && ok;
    }
    // The time is read before the output files are removed, so their deletion is not counted.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    for (int i = 0; i < n; ++i)
        QFile::remove(QDir(strFolder).filePath(QStringLiteral("curl%1.bin").arg(i)));
    return ok ? ms : -1;
}

// Milliseconds for n parallel workers; with bProgress the worker's reports go to the main
// thread, which works out a percentage and a status text as the main window does.
double RunWorkers(const QString &strUrl, const QString &strFolder, int n, bool bProgress)
{
    int finished = 0;
    bool ok = true;
    int lastPercent = -1;
    QString status;
    // Stays empty when bProgress is false, so the workers then get no progress handler at all.
    TOnWorkerProgressEvent progress;
    if (bProgress)
        progress = [&](THttpDownloadThread *, const QString &, qint64 total, qint64 readed) {
            // readed * 100 is computed in 64 bits before the division: 157,286,400 of 209,715,200
            // bytes gives 75. A total of 0 or less shows 0%.
            const int percent = total > 0 ? int(readed * 100 / total) : 0;
            // The status text is rebuilt only when the whole percentage changes, not on every
            // report.
            if (percent != lastPercent) {
                lastPercent = percent;
                status = QString::number(percent) + u'%';
            }
        };
    std::vector<std::unique_ptr<THttpDownloadThread>> workers;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        workers.push_back(std::make_unique<THttpDownloadThread>(
            QStringLiteral("*/*"), QString(), strUrl,
            QDir(strFolder).filePath(QStringLiteral("ours%1.bin").arg(i)), QString(), QString(),
            QByteArray(), QString(), false, false, progress, TOnWorkerStateChangedEvent(), true,
            TOnLog(), KAnsi));
        // Each worker's terminate handler folds its result into ok and counts it; the n-th finish
        // quits the loop. The handler captures locals by reference, which stay alive because
        // loop.exec() only returns after that quit.
        workers.back()->SetOnTerminate([&](THttpDownloadThread *sender) {
            ok = ok && sender->Result();
            if (++finished == n)
                loop.quit();
        });
    }
    // Blocks here while the workers run, until the handler above has counted n finishes.
    loop.exec();
    // Read before workers.clear(), so destroying the workers and removing their files stay out of
    // the figure.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    workers.clear();
    for (int i = 0; i < n; ++i)
        QFile::remove(QDir(strFolder).filePath(QStringLiteral("ours%1.bin").arg(i)));
    return ok ? ms : -1;
}

// Best time of each run over iRepeats rounds. The runs take turns within a round, so a
// change in the machine's load hits all of them alike. -1 for a run that failed.
std::vector<double> BestOfRounds(int iRepeats, const std::vector<std::function<double()>> &runs)
{
    // -1 means no good time yet; the first good time replaces it and later ones keep the minimum,
    // so 120 ms then 110 ms leaves 110.
    std::vector<double> best(runs.size(), -1);
    std::vector<bool> failed(runs.size(), false);
    for (int round = 0; round < iRepeats; ++round) {
        for (size_t i = 0; i < runs.size(); ++i) {
            if (failed[i])
                continue;
            const double ms = runs[i]();
            // A failure drops the run's earlier good times and skips it in every later round, so
            // one failed round makes the whole run report -1.
            if (ms < 0) {
                failed[i] = true;
                best[i] = -1;
                continue;
            }
            best[i] = best[i] < 0 ? ms : std::min(best[i], ms);
        }
    }
    return best;
}

int RunFetchBench(const QStringList &argsIn)
{
    QStringList args = argsIn;
    QString givenUrl;
    const qsizetype at = args.indexOf(QStringLiteral("--url"));
    if (at >= 0 && at + 1 < args.size())
        givenUrl = args.at(at + 1);
    int repeats = 5;
    const qsizetype rep = args.indexOf(QStringLiteral("--repeat"));
    if (rep >= 0 && rep + 1 < args.size())
        repeats = std::max(1, args.at(rep + 1).toInt());

    // --dir puts the fetched files elsewhere (a tmpfs takes the disk out of the figures).
    QString targetDir;
    const qsizetype dirAt = args.indexOf(QStringLiteral("--dir"));
    if (dirAt >= 0 && dirAt + 1 < args.size())
        targetDir = args.at(dirAt + 1);

    TBytesServer server;
    // The built-in server is started only when no --url was given; with a URL it stays idle and
    // its Url() is never called.
    if (givenUrl.isEmpty() && !server.Start()) {
        std::fprintf(stderr, "fetch: cannot listen on loopback\n");
        return 1;
    }
    // QTemporaryDir replaces XXXXXX with random characters and creates the folder, under --dir
    // when given, else under the system temp folder.
    QTemporaryDir folder(targetDir.isEmpty() ? QDir::tempPath() + QStringLiteral("/velmaro-bench-XXXXXX")
                                             : targetDir + QStringLiteral("/velmaro-bench-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "fetch: no temporary folder\n");
        return 1;
    }
    const QString largeUrl = givenUrl.isEmpty() ? server.Url(KLargeSize) : givenUrl;
    const QString smallUrl = givenUrl.isEmpty() ? server.Url(KSmallSize) : givenUrl;
    // With a given address the sizes are what it serves; one worker run tells.
    qint64 largeBytes = KLargeSize;
    qint64 smallBytes = KSmallSize;
    if (!givenUrl.isEmpty()) {
        // A throwaway download of the given URL: its byte count, read in the terminate handler,
        // becomes both the large and the small size, so every rate is computed from what that
        // server actually sends.
        QFile::remove(folder.filePath(QStringLiteral("probe.bin")));
        THttpDownloadThread probe(QStringLiteral("*/*"), QString(), givenUrl,
                                  folder.filePath(QStringLiteral("probe.bin")), QString(),
                                  QString(), QByteArray(), QString(), false, false, {}, {}, true,
                                  {}, KAnsi);
        QEventLoop loop;
        probe.SetOnTerminate([&](THttpDownloadThread *sender) {
            largeBytes = smallBytes = sender->Readed();
            loop.quit();
        });
        loop.exec();
        QFile::remove(folder.filePath(QStringLiteral("probe.bin")));
    }
    std::printf("target: %s\n", folder.path().toUtf8().constData());
    std::printf("server: %s\n", givenUrl.isEmpty() ? "built-in loopback server (memory, one thread per connection)"
                                                   : givenUrl.toUtf8().constData());
    // The large size in MiB: 209,715,200 / 1,048,576 = 200 with the built-in server.
    Report("file_mib", double(largeBytes) / double(1 << 20));

    const QString dir = folder.path();
    // The three single-file runs take turns within each round, and single keeps their order: curl,
    // the worker without progress, the worker with progress.
    const std::vector<double> single =
        BestOfRounds(repeats, {[&] { return RunCurls(largeUrl, dir, 1); },
                               [&] { return RunWorkers(largeUrl, dir, 1, false); },
                               [&] { return RunWorkers(largeUrl, dir, 1, true); }});
    const double curlMs = single[0];
    const double plainMs = single[1];
    const double progressMs = single[2];
    // Any failed run ends the bench with exit code 1 before any rate or ratio is reported.
    if (curlMs < 0 || plainMs < 0 || progressMs < 0) {
        std::fprintf(stderr, "fetch: a single fetch failed\n");
        return 1;
    }
    const double curlRate = MiBPerSecond(largeBytes, curlMs);
    const double plainRate = MiBPerSecond(largeBytes, plainMs);
    const double progressRate = MiBPerSecond(largeBytes, progressMs);
    Report("curl_mibs", curlRate);
    Report("plain_mibs", plainRate);
    Report("progress_mibs", progressRate);
    // Ratios are relative to curl: 1.0 means the worker matched it, 0.5 means half its throughput.
    Report("ratio_plain", plainRate / curlRate);
    Report("ratio_progress", progressRate / curlRate);

    // Ten fetches of 20 MiB each: 200 MiB counted against the wall time of the whole batch.
    const qint64 parallelBytes = smallBytes * KParallel;
    const std::vector<double> parallel =
        BestOfRounds(repeats, {[&] { return RunCurls(smallUrl, dir, KParallel); },
                               [&] { return RunWorkers(smallUrl, dir, KParallel, false); },
                               [&] { return RunWorkers(smallUrl, dir, KParallel, true); }});
    const double curlsMs = parallel[0];
    const double workersMs = parallel[1];
    const double workersProgressMs = parallel[2];
    if (curlsMs < 0 || workersMs < 0 || workersProgressMs < 0) {
        std::fprintf(stderr, "fetch: a parallel fetch failed\n");
        return 1;
    }
    const double curlsRate = MiBPerSecond(parallelBytes, curlsMs);
    const double workersRate = MiBPerSecond(parallelBytes, workersMs);
    const double workersProgressRate = MiBPerSecond(parallelBytes, workersProgressMs);
    Report("parallel_curl_mibs", curlsRate);
    Report("parallel_plain_mibs", workersRate);
    Report("parallel_progress_mibs", workersProgressRate);
    Report("ratio_parallel", workersRate / curlsRate);
    Report("ratio_parallel_progress", workersProgressRate / curlsRate);
    return 0;
}

// Namespace-scope object constructed at program start with the command name, its usage text and
// RunFetchBench as its entry point.
BenchCommand fetchBench("fetch", "fetch [--url URL] [--repeat N] [--dir FOLDER]  loopback download throughput against curl",
                        RunFetchBench);

} // namespace

} // namespace velmaro::bench
