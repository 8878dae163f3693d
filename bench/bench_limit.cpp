// velmaro-bench limit: three media fetches of the download manager share one bandwidth cap for
// a 30-second run; every 2 seconds their total throughput is taken, and cap_error is the mean
// absolute deviation of those figures from the cap, as a share of the cap.
#include "Bench.h"
#include "LoopbackServer.h"

#include "core/net/RateLimit.h"
#include "core/download/MultiDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace velmaro::bench {

namespace {

constexpr int KFetches = 3;
constexpr int KWindowMs = 2000;

int RunLimit(const QStringList &args)
{
    qint64 capKiB = 1024;
    int seconds = 30;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) == QStringLiteral("--cap"))
            capKiB = std::max<qint64>(1, args.at(i + 1).toLongLong());
        else if (args.at(i) == QStringLiteral("--seconds"))
            seconds = std::max(2 * KWindowMs / 1000, args.at(i + 1).toInt());
    }
    const qint64 cap = capKiB * 1024;

    TLoopbackServer server([](int fd, const std::string &request) { ServeBytes(fd, request, size_t(1) << 16); });
    if (!server.Start()) {
        std::fprintf(stderr, "limit: the loopback server did not start\n");
        return 1;
    }
    QTemporaryDir dir;
    auto limit = std::make_shared<TRateLimit>();
    limit->SetBytesPerSecond(cap);
    TMultiDownloader manager(nullptr, HttpTaskFetchFactory({}, limit), limit);
    manager.SetMaxTasks(KFetches);
    // Each file alone could fill the whole run: none ends before it. The addresses differ only
    // after the size (the list tells its tasks apart by address).
    const qint64 size = cap * (seconds + 10);
    for (int i = 0; i < KFetches; ++i)
        manager.Append(QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(server.Port()).arg(size).arg(i),
                       QDir(dir.path()).filePath(QStringLiteral("f%1.mtd").arg(i)), false, KDirect, QString());

    QHash<quint32, qint64> readed;
    QObject::connect(&manager, &TMultiDownloader::OnProgress, &manager,
                     [&readed](quint32 index, quint32, quint32 bytes) { readed[index] = bytes; });
    const auto total = [&readed] {
        qint64 sum = 0;
        for (const qint64 bytes : std::as_const(readed))
            sum += bytes;
        return sum;
    };

    manager.Resume();
    // The run is timed from the moment all three fetches have begun.
    QElapsedTimer startWait;
    startWait.start();
    while (readed.size() < KFetches && !startWait.hasExpired(30000))
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (readed.size() < KFetches) {
        std::fprintf(stderr, "limit: the fetches did not begin\n");
        return 1;
    }

    std::vector<double> rates;
    QElapsedTimer run;
    run.start();
    qint64 lastBytes = total();
    qint64 lastMs = 0;
    for (int window = 1; window <= seconds * 1000 / KWindowMs; ++window) {
        // An event loop rather than a loop of processEvents, which would spin on a core the
        // fetches need.
        QEventLoop wait;
        QTimer::singleShot(std::max<qint64>(0, qint64(window) * KWindowMs - run.elapsed()), Qt::PreciseTimer, &wait,
                           &QEventLoop::quit);
        wait.exec();
        const qint64 now = run.elapsed();
        const qint64 bytes = total();
        rates.push_back(double(bytes - lastBytes) * 1000.0 / double(now - lastMs));
        lastBytes = bytes;
        lastMs = now;
    }
    manager.StopAll();

    double deviation = 0;
    double worst = 0;
    double mean = 0;
    for (const double rate : rates) {
        const double off = std::abs(rate - double(cap)) / double(cap);
        deviation += off;
        worst = std::max(worst, off);
        mean += rate;
    }
    deviation /= double(rates.size());
    mean /= double(rates.size());
    Report("fetches", KFetches);
    Report("cap_kib_s", double(capKiB));
    Report("mean_kib_s", mean / 1024);
    Report("windows", double(rates.size()));
    Report("cap_error_worst", worst);
    Report("cap_error", deviation);
    return 0;
}

const BenchCommand cmd("limit",
                       "limit [--cap KIB] [--seconds N]   three fetches under one cap: mean deviation of the "
                       "2-second throughput from it (cap_error)",
                       RunLimit);

} // namespace
} // namespace velmaro::bench
