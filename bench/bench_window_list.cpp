// velmaro-bench window-list [N]: a list of N (10,000) tasks in the real main window offscreen.
// ratio_restore = the restore into the window, from its start to the list painted, over
// "velmaro-cli tasks" reading the same file in the same run (best of three starts);
// rss_delta_mb = the resident memory the restored list adds to the window with an empty one;
// stall_max_ms and stall_p99_ms = the longest and the 99th-percentile gaps of a 1 ms probe
// timer on the window's event loop while one task changes its state every 10 ms for 10 s
// (the saves that follow each change included).
#ifdef VELMARO_BENCH_GUI
#include "Bench.h"
#include "BenchSupport.h"

#include "core/common/NameValueList.h"
#include "core/common/UserPrompt.h"
#include "core/download/DownloadList.h"
#include "gui/download/DownloadListModel.h"
#include "gui/download/DownloadRelay.h"
#include "core/download/MultiDownloader.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velmaro::bench {
namespace {

class TYesPrompt : public IUserPrompt {
public:
    PromptAnswer ShowMessage(const QString &, const QString &, PromptButtons buttons, PromptKind, int) override
    {
        return buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoCancel ? PromptAnswer::Yes : PromptAnswer::Ok;
    }
};

QString BinDir() { return QCoreApplication::applicationDirPath(); }

double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void Wait(int iMs)
{
    QEventLoop loop;
    QTimer::singleShot(iMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// A finished list as the window leaves it after many runs: every song made, every tenth one
// deleted since (the restore marks those failed).
bool WriteList(const QString &strFile, const QString &strSongs, int iTasks)
{
    QDir().mkpath(strSongs);
    QList<TDownloadList::TStoredTask> tasks;
    tasks.reserve(iTasks);
    for (int i = 0; i < iTasks; ++i) {
        const QString id = QStringLiteral("id%1xYz").arg(i, 6, 10, QLatin1Char('0'));
        const QString song = QDir(strSongs).filePath(QStringLiteral("Song number %1.mp3").arg(i));
        if (i % 10 != 9) {
            QFile file(song);
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
        TDownloadList::TStoredTask task;
        task.Key = QStringLiteral("http://127.0.0.1:9/download?v=") + id;
        task.FileName = QDir(strSongs).filePath(QStringLiteral("gone/Song number %1.mp3.mtd").arg(i));
        task.Comment = TNameValueList(
            {QStringLiteral("Action=2"), QStringLiteral("Id=") + id, QStringLiteral("SC_Key=blue sky"),
             QStringLiteral("Title=Song number %1, \"live\"").arg(i), QStringLiteral("Long=%1").arg(120 + i % 180),
             QStringLiteral("SavePath=") + song, QStringLiteral("ConvertType=.mp3"), QStringLiteral("Artist=Ann"),
             QStringLiteral("Bitrate=128")});
        task.State = KFinished;
        task.NeedRedirect = true;
        tasks.append(task);
    }
    return TDownloadList::SaveTasks(strFile, tasks);
}

int RunWindowList(const QStringList &args)
{
    // The list is written by a child process ("--write FILE SONGS N"), so that its making
    // leaves nothing in the memory measured here.
    if (args.value(0) == QStringLiteral("--write"))
        return WriteList(args.value(1), args.value(2), args.value(3).toInt()) ? 0 : 1;
    const int tasks = args.isEmpty() ? 10000 : std::max(10, args.first().toInt());
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, root.filePath(QLatin1String(name)).toLocal8Bit());
    qputenv("VELMARO_USER_DATA_DIR", root.filePath(QStringLiteral("user")).toLocal8Bit());
    qputenv("VELMARO_COMMON_DATA_DIR", root.filePath(QStringLiteral("common")).toLocal8Bit());
    const QString listFile = root.filePath(QStringLiteral("user/downloadlist.sav"));

    TYesPrompt prompt;
    TCLMultiLangData lang;
    TCLEngine engine(CLSettings(), lang);
    engine.SetPromptOverride(&prompt);
    TfrmMain window(engine);
    window.show();
    window.ShowDownloadList(true);
    // The window's start (its empty list read and saved) is over before anything is measured.
    Wait(3000);
    const double emptyMb = ResidentMb();
    TDownloadRelay *downloads = window.Downloads();
    auto *view = window.findChild<QAbstractItemView *>(QStringLiteral("lvDL"));
    if (!downloads || !view || downloads->Model().RowCount() != 0) {
        std::fprintf(stderr, "velmaro-bench: the window's list is not there or not empty\n");
        return 1;
    }
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("window-list"), QStringLiteral("--write"), listFile,
                           root.filePath(QStringLiteral("songs")), QString::number(tasks)})
        != 0) {
        std::fprintf(stderr, "velmaro-bench: the list could not be written\n");
        return 1;
    }

    // The command line reads the same file (it says that the window holds it, on stderr).
    double cliMs = 1e300;
    for (int run = 0; run < 3; ++run) {
        QProcess cli;
        cli.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        cli.start(QDir(BinDir()).filePath(QStringLiteral("velmaro-cli")), {QStringLiteral("tasks")});
        if (!cli.waitForStarted(60000))
            return 1;
        QByteArray out;
        while (cli.state() != QProcess::NotRunning && cli.waitForReadyRead(60000))
            out += cli.readAllStandardOutput();
        cli.waitForFinished(60000);
        out += cli.readAllStandardOutput();
        cliMs = std::min(cliMs, double(timer.nsecsElapsed()) / 1e6);
        if (cli.exitCode() != 0 || out.count('\n') != tasks) {
            std::fprintf(stderr, "velmaro-bench: velmaro-cli tasks listed %lld of %d tasks\n",
                         static_cast<long long>(out.count('\n')), tasks);
            return 1;
        }
    }

    // The restore, until the list's first paint after it has been handled.
    QEventLoop painted;
    struct TPaintWatch : QObject {
        QEventLoop *Loop = nullptr;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                QTimer::singleShot(0, Loop, &QEventLoop::quit);
            return false;
        }
    } watch;
    watch.Loop = &painted;
    QTimer::singleShot(120000, &painted, &QEventLoop::quit);
    QElapsedTimer restoreTimer;
    restoreTimer.start();
    downloads->RestoreDownloadList(listFile);
    view->viewport()->installEventFilter(&watch);
    view->viewport()->update();
    painted.exec();
    const double restoreMs = double(restoreTimer.nsecsElapsed()) / 1e6;
    view->viewport()->removeEventFilter(&watch);
    const TDownloadListModel &model = downloads->Model();
    if (model.RowCount() != tasks || model.RowStatus(9) != QStringLiteral("Failed")
        || model.RowStatus(0) != QStringLiteral("Finished")) {
        std::fprintf(stderr, "velmaro-bench: the window shows %d of %d tasks\n", model.RowCount(), tasks);
        return 1;
    }
    view->scrollTo(model.index(tasks / 2, 0));
    Wait(2000);   // the save after the restore
    const double listMb = ResidentMb() - emptyMb;

    // One state change every 10 ms for 10 s, a failed song made again and back.
    TDownloadList &list = window.Downloader().DownloadList();
    std::vector<double> gaps;
    QEventLoop run;
    TStallProbe probe(gaps);
    QTimer changer;
    changer.setTimerType(Qt::PreciseTimer);
    changer.setInterval(10);
    int step = 0;
    QObject::connect(&changer, &QTimer::timeout, &run, [&] {
        TDownloadItem *item = list.Items(int((qint64(step++) * 7919) % tasks));
        if (item)
            item->SetDownloadState(item->DownloadState() == KFinished ? KFailed : KFinished);
    });
    QTimer::singleShot(10000, &run, &QEventLoop::quit);
    probe.Start();
    changer.start();
    run.exec();
    probe.Stop();
    changer.stop();

    Report("tasks", tasks);
    Report("cli_ms", cliMs);
    Report("restore_ms", restoreMs);
    Report("ratio_restore", restoreMs / cliMs);
    Report("rss_delta_mb", listMb);
    Report("state_changes", step);
    ReportStalls(gaps);
    return 0;
}

const BenchCommand cmd("window-list",
                       "window-list [N]    N (10000) tasks restored into the main window vs velmaro-cli tasks; "
                       "memory; event-loop stalls under state changes",
                       RunWindowList, true);

} // namespace
} // namespace velmaro::bench
#endif
