// velmaro-bench window-downloads: ten four-minute songs, five at a time, through the real main
// window offscreen (the download relay, its list, conversion and tags), against
// "velmaro-cli download" of the same songs in the same run. ratio_cli = window time / command
// line time; stall_max_ms and stall_p99_ms are the longest and the 99th-percentile gaps of a
// 1 ms probe timer on the window's event loop while the songs download and convert.
#ifdef VELMARO_BENCH_GUI
#include "Bench.h"
#include "BenchSupport.h"

#include "core/common/UserPrompt.h"
#include "core/download/DownloadEvents.h"
#include "core/download/DownloadList.h"
#include "gui/download/DownloadRelay.h"
#include "core/download/MultiDownloader.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velmaro::bench {
namespace {

// The ten songs are the same for both runs, and each run passes only if its folder ends up with
// exactly this many .mp3 files.
constexpr int KSongs = 10;
// This limit goes to the command line as --max-tasks and to the window's downloader through
// SetMaxTasks, so both sides run at the same concurrency.
constexpr int KAtATime = 5;

// Answers Yes to any yes/no or yes/no/cancel question and Ok to any other, so a prompt raised
// during the run never waits for a person.
class TYesPrompt : public IUserPrompt {
public:
    PromptAnswer ShowMessage(const QString &, const QString &, PromptButtons buttons, PromptKind, int) override
    {
        return buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoCancel ? PromptAnswer::Yes : PromptAnswer::Ok;
    }
};

// Copies every file, hidden ones included, under strFrom to the same relative path under strTo,
// making folders as needed; for example "/bin/res/a/b.png" minus the "/bin/res" prefix gives
// "/a/b.png" under strTo. It stops with false at the first copy that fails, and QFile::copy fails
// when the target already exists.
bool CopyTree(const QString &strFrom, const QString &strTo)
{
    QDir().mkpath(strTo);
    QDirIterator it(strFrom, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = strTo + file.mid(strFrom.size());
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

// A program folder of its own: installation data and the conversion module, its addresses
// pointed at the running site.
bool MakeProgramFolder(const QString &strFolder, const QString &strBase)
{
    // The res, lang and skins folders are copied only when they exist beside the binary; a missing
    // conversion module or const.dat is a failure, and so is an empty const.dat, since writing
    // zero bytes fails the check.
    const QString bin = BinDir();
    for (const char *dir : {"res", "lang", "skins"})
        if (QFileInfo(QDir(bin).filePath(QLatin1String(dir))).isDir()
            && !CopyTree(QDir(bin).filePath(QLatin1String(dir)), QDir(strFolder).filePath(QLatin1String(dir))))
            return false;
    if (!QFile::copy(QDir(bin).filePath(QStringLiteral("libvelmaro-convert.so")), QDir(strFolder).filePath(QStringLiteral("libvelmaro-convert.so"))))
        return false;
    QFile constDat(QDir(bin).filePath(QStringLiteral("const.dat")));
    if (!constDat.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(constDat.readAll());
    text.replace(QStringLiteral("http://127.0.0.1:8765"), strBase);
    QFile out(QDir(strFolder).filePath(QStringLiteral("const.dat")));
    return out.open(QIODevice::WriteOnly) && out.write(text.toUtf8()) > 0;
}

// Only .mp3 files directly in the folder count, not those in subfolders.
int CountSongs(const QString &strFolder)
{
    return int(QDir(strFolder).entryList({QStringLiteral("*.mp3")}, QDir::Files).size());
}

// The arguments are ignored. The command line runs first, then the window in this process, against
// one site and one program folder, and any failure returns 1 before anything is reported.
int RunWindowDownloads(const QStringList &)
{
    // The temporary folder and everything in it are removed when root goes out of scope, on every
    // return.
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    // Every data folder of this run in the temporary folder, for the window and the command line.
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, root.filePath(QLatin1String(name)).toLocal8Bit());

    TBenchSite site;
    if (!site.Start({QStringLiteral("--long-clips")}, 300000)) {
        std::fprintf(stderr, "velmaro-bench: the site did not start\n");
        return 1;
    }
    // The site must be running before the program folder is made, because its base address
    // replaces the fixed local address in const.dat.
    const QString base = site.Base();
    const QString program = root.filePath(QStringLiteral("program"));
    if (!MakeProgramFolder(program, base)) {
        std::fprintf(stderr, "velmaro-bench: the program folder could not be made\n");
        return 1;
    }
    const QStringList ids = CatalogIds(KSongs);

    // The command line, in a data folder of its own.
    const QString cliSongs = root.filePath(QStringLiteral("cli-songs"));
    // The command line shares the program folder with the window but gets user and common data
    // folders of its own.
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMARO_PROGRAM_DIR"), program);
    env.insert(QStringLiteral("VELMARO_USER_DATA_DIR"), root.filePath(QStringLiteral("cli-user")));
    env.insert(QStringLiteral("VELMARO_COMMON_DATA_DIR"), root.filePath(QStringLiteral("cli-common")));
    cli.setProcessEnvironment(env);
    cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The timer starts before the process starts, so the command line's time includes its start-up
    // and exit.
    QElapsedTimer cliTimer;
    cliTimer.start();
    cli.start(QDir(BinDir()).filePath(QStringLiteral("velmaro-cli")),
              QStringList{QStringLiteral("download")} + ids
                  + QStringList{QStringLiteral("--dir"), cliSongs, QStringLiteral("--max-tasks"), QString::number(KAtATime)});
    cli.waitForFinished(600000);
    const double cliMs = double(cliTimer.nsecsElapsed()) / 1e6;
    // Both a nonzero exit code and a short song count fail the run.
    if (cli.exitCode() != 0 || CountSongs(cliSongs) != KSongs) {
        std::fprintf(stderr, "velmaro-bench: the command line made %d of %d songs\n", CountSongs(cliSongs), KSongs);
        return 1;
    }

    // The window, in this process.
    qputenv("VELMARO_PROGRAM_DIR", program.toLocal8Bit());
    qputenv("VELMARO_USER_DATA_DIR", root.filePath(QStringLiteral("gui-user")).toLocal8Bit());
    qputenv("VELMARO_COMMON_DATA_DIR", root.filePath(QStringLiteral("gui-common")).toLocal8Bit());
    const QString guiSongs = root.filePath(QStringLiteral("gui-songs"));
    QDir().mkpath(guiSongs);
    // The prompt is declared before the engine, so it is destroyed after it and the override
    // pointer stays valid for the engine's whole life.
    TYesPrompt prompt;
    TCLMultiLangData lang;
    TCLEngine engine(CLSettings(), lang);
    engine.SetPromptOverride(&prompt);
    // The window lives in the block below, so its results are kept outside it; the song count then
    // happens after the window is gone.
    double windowMs = 0;
    std::vector<double> gaps;
    {
        TfrmMain window(engine);
        window.Downloader().SetMaxTasks(KAtATime);
        window.show();
        window.ShowDownloadList(true);
        // Two seconds of the event loop let the window's start-up work finish before anything is
        // timed.
        QEventLoop settle;
        QTimer::singleShot(2000, &settle, &QEventLoop::quit);
        settle.exec();
        TDownloadRelay *downloads = window.Downloads();
        const TDownloadList &list = std::as_const(window.Downloader()).DownloadList();
        // The run counts as done only when the list holds at least KSongs items, every task has
        // ended and the relay has no pending events.
        const auto done = [&] {
            return list.ItemCount() >= KSongs && AllTasksEnded(list) && downloads->Events().PendingCount() == 0;
        };
        QEventLoop loop;
        // The probe checks done on each tick, so the loop ends within about one probe interval of
        // the last event.
        TStallProbe probe(gaps, [&] {
            if (done())
                loop.quit();
        });
        // After ten minutes the loop quits regardless, and the song count below reports any
        // shortfall.
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        probe.Start();
        // Each song is queued to guiSongs/<id>.mp3 with its id as the title.
        for (const QString &id : ids) {
            TUrlInfo info;
            info.Action = UA_DOWNLOAD;
            info.Id = id;
            info.Title = id;
            downloads->QueueSong(info, QDir(guiSongs).filePath(id + QStringLiteral(".mp3")), 1);
        }
        loop.exec();
        windowMs = double(timer.nsecsElapsed()) / 1e6;
        probe.Stop();
    }
    if (CountSongs(guiSongs) != KSongs) {
        std::fprintf(stderr, "velmaro-bench: the window made %d of %d songs\n", CountSongs(guiSongs), KSongs);
        return 1;
    }
    Report("cli_ms", cliMs);
    Report("window_ms", windowMs);
    // A window time of 30000 ms against 25000 ms for the command line gives 1.2.
    Report("ratio_cli", windowMs / cliMs);
    ReportStalls(gaps);
    site.Stop();
    return 0;
}

// The name starts with "window-", which main treats as needing the window application.
const BenchCommand cmd("window-downloads",
                       "window-downloads  ten four-minute songs, five at a time, through the main window vs velmaro-cli",
                       RunWindowDownloads);

} // namespace
} // namespace velmaro::bench
#endif
