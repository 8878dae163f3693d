// velmaro-bench tasklist: saving and loading a list of 10,000 tasks, and routing a progress
// report of a task near its end.
#include "Bench.h"

#include "core/download/MultiDownloader.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace velmaro::bench {
namespace {

// Milliseconds of processor time of this process; on a busy machine it shows the cost that the
// wall clock hides behind other processes.
double CpuMs()
{
    // CLOCK_PROCESS_CPUTIME_ID counts the time of all threads of this process.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

double BestCpuMs(int iRepeats, const std::function<void()> &fn)
{
    // Starts at 1e300 so the first sample always wins. With iRepeats of 0 or less, 1e300 is
    // returned.
    double best = 1e300;
    for (int i = 0; i < iRepeats; ++i) {
        const double start = CpuMs();
        fn();
        best = std::min(best, CpuMs() - start);
    }
    return best;
}

void FillList(TMultiDownloader &manager, int iTasks)
{
    manager.SetMaxTasks(0);
    TDownloadList &list = manager.DownloadList();
    for (int i = 0; i < iTasks; ++i) {
        // A six-digit, zero-padded index; for example, i = 42 gives "id000042xYz".
        const QString id = QStringLiteral("id%1xYz").arg(i, 6, 10, QLatin1Char('0'));
        manager.Append(QStringLiteral("http://127.0.0.1:8765/download?v=") + id,
                       QStringLiteral("/home/user/.local/share/Velmaro/Downloading/Song number %1.mp3.mtd").arg(i), true,
                       KYouTube, QString());
        // Relies on each Append adding its task at index i of the list.
        list.Items(i)->Comment.Lines() = {
            QStringLiteral("Action=2"), QStringLiteral("Id=") + id, QStringLiteral("SC_Key=blue sky"),
            QStringLiteral("Title=Song number %1, \"live\"").arg(i), QStringLiteral("Long=185"),
            QStringLiteral("SavePath=/home/user/Music/Song number %1.mp3").arg(i), QStringLiteral("Page=1"),
            QStringLiteral("ConvertType=.mp3"), QStringLiteral("PId=3"),
            QStringLiteral("TempPath=/home/user/.local/share/Velmaro/Downloading/Song number %1.mp3.mtd").arg(i),
            QStringLiteral("Artist=Ann"), QStringLiteral("Bitrate=128")};
    }
}

int RunTaskList(const QStringList &args)
{
    // The first argument, if given, is the task count; otherwise it is 10000.
    const int tasks = args.isEmpty() ? 10000 : args.first().toInt();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("downloadlist.sav"));
    TMultiDownloader manager;
    FillList(manager, tasks);
    bool ok = true;
    // Once any save fails, ok stays false.
    const auto save = [&] { ok = manager.DownloadList().SaveToFile(file) && ok; };
    int loaded = 0;
    // A fresh manager each time, so no tasks from an earlier load remain. loaded keeps the count
    // from the last load.
    const auto load = [&] {
        TMultiDownloader other;
        other.SetMaxTasks(0);
        other.DownloadList().LoadFromFile(file);
        loaded = other.DownloadList().ItemCount();
    };
    // Each measure runs five times and keeps the best. Every load reads the file the save runs
    // wrote.
    const double saveMs = BestOfMs(5, save);
    const double loadMs = BestOfMs(5, load);
    const double saveCpuMs = BestCpuMs(5, save);
    const double loadCpuMs = BestCpuMs(5, load);
    if (!ok || loaded != tasks) {
        std::fprintf(stderr, "tasklist: save %s, loaded %d of %d\n", ok ? "ok" : "failed", loaded, tasks);
        return 1;
    }

    // A progress report as the worker hands it over, for the last task but one.
    TDownloadItem *item = manager.DownloadList().Items(tasks - 2);
    item->RedirectOptions.YesINeedRedirect = false;
    quint64 received = 0;
    QObject::connect(&manager, &TMultiDownloader::OnProgress, &manager,
                     [&received](quint32 index, quint32, quint32) { received += index; });
    constexpr int KReports = 20000;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < KReports; ++i)
        item->OnProgress(item, item->URL(), 1000000u, quint32(i));
    // The average per report in microseconds over all 20000 calls.
    const double progressUs = double(timer.nsecsElapsed()) / 1000.0 / KReports;
    // With 10000 tasks the sum must be 9998 × 20000 = 199,960,000.
    if (received != quint64(tasks - 2) * KReports)
        return 1;

    Report("tasks", tasks);
    Report("save_ms", saveMs);
    Report("load_ms", loadMs);
    Report("save_cpu_ms", saveCpuMs);
    Report("load_cpu_ms", loadCpuMs);
    Report("progress_event_us", progressUs);
    return 0;
}

const BenchCommand cmd("tasklist", "tasklist [N]      save and load a task list of N (10000) tasks; progress routing",
                       RunTaskList);

} // namespace
} // namespace velmaro::bench
