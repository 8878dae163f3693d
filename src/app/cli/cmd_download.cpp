// velmaro-cli download: queues songs of the video site through the task intake and the
// download manager, shows the progress of every running task, converts each fetched media file
// into the tagged song, prints the song's path, and ends when every song is made or has failed.
#include "CliCommand.h"
#include "TaskListCli.h"

#include "common/FileUtils.h"
#include "common/StringUtils.h"
#include "download/DownloadEvents.h"
#include "download/Mp3Converter.h"
#include "download/MultiDownloader.h"
#include "download/TaskIntake.h"
#include "download/TaskListLock.h"
#include "download/YoutubeFLVGet.h"
#include "frame/CLSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace velmaro::cli {
namespace {

std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) { g_interrupted = true; }

struct TDownloadOptions {
    QStringList ids;
    QString title, artist, album, dir;
    int bitrate = 128;
    int maxTasks = 0; // 0: the setting
};

// Watches the tasks of this run: prints their progress and each song made, and ends the event
// loop when every task has failed or its song is converted and tagged (or could not be).
class TCliDownloadRun : public QObject {
public:
    TCliDownloadRun(TMultiDownloader &manager, TDownloadEvents &events, QSet<TDownloadItem *> tasks)
        : FManager(manager)
        , FEvents(events)
        , FTasks(std::move(tasks))
    {
        connect(&manager, &TMultiDownloader::OnProgress, this, &TCliDownloadRun::Progress);
        connect(&manager, &TMultiDownloader::OnStateChanged, this, &TCliDownloadRun::StateChanged);
        connect(&manager, &TMultiDownloader::OnFinishedEvent, this, &TCliDownloadRun::Finished);
        connect(&events, &TDownloadEvents::OnSongReady, this, &TCliDownloadRun::SongReady);
        connect(&events, &TDownloadEvents::OnSongFailed, this, &TCliDownloadRun::SongFailed);
    }

    // Failed tasks, and fetched songs that could not be converted.
    int Failed() const { return FFailed + int(FFetched.size()); }
    // Songs whose media arrived but that were never made: the conversion module could not be
    // loaded, or the run was stopped first. Their tasks count as finished downloads.
    QStringList Unconverted() const { return FFetched.keys(); }
    bool AllDone() const
    {
        for (TDownloadItem *item : FTasks) {
            const EDownloadState state = item->DownloadState();
            if (state != KFinished && state != KFailed)
                return false;
        }
        return FEvents.PendingCount() == 0;
    }

private:
    struct TSpeed {
        QElapsedTimer started; // at the first report of the media fetch
        quint32 firstReaded = 0;
        qint64 lastPrintMs = -1;
    };

    QString Title(TDownloadItem *item) const { return item->Comment.Value(QStringLiteral("Title")); }

    void Progress(quint32 index, quint32 total, quint32 readed)
    {
        TDownloadItem *item = FManager.DownloadList().Items(int(index));
        if (!item)
            return;
        TSpeed &speed = FSpeed[item];
        if (!speed.started.isValid() || readed < speed.firstReaded) {
            speed.started.start();
            speed.firstReaded = readed;
            speed.lastPrintMs = -1;
        }
        const qint64 ms = speed.started.elapsed();
        // One line a task about twice a second, and the last chunk always.
        if (speed.lastPrintMs >= 0 && ms - speed.lastPrintMs < 500 && readed != total)
            return;
        speed.lastPrintMs = ms;
        const double seconds = double(speed.started.nsecsElapsed()) / 1e9;
        const QString rate = seconds > 0.001 ? QString::number(double(readed - speed.firstReaded) / 1024.0 / seconds, 'f', 1)
                                              : QStringLiteral("-");
        const QString percent = total > 0 ? QString::number(quint64(readed) * 100 / total) + u'%' : QStringLiteral("?%");
        Err(QStringLiteral("[%1] %2 %3 KB/s %4").arg(index).arg(percent, rate, Title(item)));
    }

    void StateChanged(int index, EDownloadState state)
    {
        TDownloadItem *item = FManager.DownloadList().Items(index);
        if (!item || !FTasks.contains(item))
            return;
        if (state == KFailed) {
            ++FFailed;
            Err(QStringLiteral("[%1] failed: %2").arg(index).arg(Title(item)));
            // Scheduling goes on after a failure only when asked.
            QTimer::singleShot(0, &FManager, [this] { FManager.Resume(); });
        }
        CheckDone();
    }

    // The media file is fetched; the event handler goes on to convert it.
    void Finished(int index, const QString &strFileName, const QString &, quint32 iLength)
    {
        TDownloadItem *item = FManager.DownloadList().Items(index);
        if (!item || !FTasks.contains(item) || iLength == 0)
            return;
        FFetched.insert(item->Comment.Value(QStringLiteral("SavePath")), strFileName);
        Err(QStringLiteral("[%1] fetched %2 bytes, converting: %3").arg(index).arg(iLength).arg(Title(item)));
    }

    void SongReady(const QString &strSong, bool bTagged)
    {
        if (!FFetched.contains(strSong)) {
            CheckDone();
            return;
        }
        // The fetched media has served its purpose; the temporary folder keeps only what is
        // still to be converted.
        QFile::remove(FFetched.take(strSong));
        if (!bTagged)
            Err(QStringLiteral("velmaro-cli: the tags could not be written: ") + strSong);
        Out(strSong);
        CheckDone();
    }

    void SongFailed(const QString &strSong, const QString &strReason)
    {
        if (!FFetched.contains(strSong)) {
            CheckDone();
            return;
        }
        FFetched.remove(strSong);
        ++FFailed;
        Err(QStringLiteral("velmaro-cli: %1 could not be converted: %2").arg(strSong, strReason));
        CheckDone();
    }

    void CheckDone()
    {
        if (AllDone())
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }

    TMultiDownloader &FManager;
    TDownloadEvents &FEvents;
    QSet<TDownloadItem *> FTasks;
    QHash<QString, QString> FFetched;   // song path -> fetched media, until the song is made
    QHash<TDownloadItem *, TSpeed> FSpeed;
    int FFailed = 0;
};

bool ParseOptions(QStringList args, TDownloadOptions &options)
{
    QString value;
    TakeOption(args, QStringLiteral("--title"), options.title);
    TakeOption(args, QStringLiteral("--artist"), options.artist);
    TakeOption(args, QStringLiteral("--album"), options.album);
    TakeOption(args, QStringLiteral("--dir"), options.dir);
    if (TakeOption(args, QStringLiteral("--bitrate"), value)) {
        options.bitrate = SafeStrToInt(value, -1);
        if (options.bitrate <= 0)
            return false;
    }
    if (TakeOption(args, QStringLiteral("--max-tasks"), value)) {
        options.maxTasks = SafeStrToInt(value, -1);
        if (options.maxTasks <= 0)
            return false;
    }
    for (const QString &arg : std::as_const(args))
        if (arg.startsWith(QStringLiteral("--")) || arg.isEmpty())
            return false;
    options.ids = args;
    return !options.ids.isEmpty();
}

int RunDownload(const QStringList &args)
{
    TDownloadOptions options;
    if (!ParseOptions(args, options)) {
        Err(QStringLiteral("usage: velmaro-cli download ID... [--title T] [--artist A] [--album B] "
                           "[--bitrate K] [--dir D] [--max-tasks N]"));
        return 2;
    }
    TCLSettings &settings = CLSettings();
    const QString listFile = TaskListFileName();
    TTaskListLock lock(listFile);
    if (!lock.TryLock()) {
        if (lock.HeldByOther())
            Err(QStringLiteral("velmaro-cli: the task list is in use by another Velmaro process (%1)").arg(lock.HolderPid()));
        else
            Err(QStringLiteral("velmaro-cli: the task list cannot be locked: ") + listFile + QStringLiteral(".lock"));
        return 3;
    }
    const QString downloadURL = settings.GetSettingString(QStringLiteral("DownloadURL"));
    if (downloadURL.isEmpty()) {
        Err(QStringLiteral("velmaro-cli: no DownloadURL in the settings"));
        return 1;
    }

    TPrintingPrompt prompt;
    const auto appText = AppTextLookup();
    TMultiDownloader manager;
    TMp3Converter converter(ModuleFolder(), &prompt, appText);
    TDownloadEvents events(manager, converter, nullptr, appText);
    manager.OnBeforeFlvGet = [&settings](TYoutubeFLVGet *resolver) {
        LoadFLVGetSettings(*resolver, [&settings](const QString &strName) { return settings.GetSettingString(strName); });
    };
    const int maxTasks = options.maxTasks > 0 ? options.maxTasks : settings.GetSettingInteger(QStringLiteral("Settings.MaxTasks"));
    manager.SetMaxTasks(maxTasks > 0 ? maxTasks : 5);
    TTaskIntake intake(manager, settings, &prompt, AppTextLookup());

    // Tasks left unfinished in the shared list are continued along with the new ones.
    manager.DownloadList().LoadFromFile(listFile);
    if (const int left = manager.UnfinishedTasksCount(); left > 0)
        Err(QStringLiteral("continuing %1 unfinished task(s) of the task list").arg(left));
    QSet<TDownloadItem *> tasks;
    for (int i = 0; i < manager.DownloadList().ItemCount(); ++i)
        if (manager.DownloadList().Items(i)->DownloadState() != KFinished)
            tasks.insert(manager.DownloadList().Items(i));

    QString folder = options.dir;
    if (folder.isEmpty())
        folder = settings.GetSettingString(QStringLiteral("MusicSaveTo"));
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A relative folder is taken from the current one, and the task keeps it absolute: the
    // song is then found again from anywhere, and the printed path says where it is.
    folder = QDir(folder).absolutePath();
    for (const QString &id : std::as_const(options.ids)) {
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = id;
        info.Title = options.title.isEmpty() ? id : options.title;
        info.Artist = options.artist;
        info.Album = options.album;
        info.Bitrate = options.bitrate;
        QString name = MakeValidFileName(info.Title);
        if (name.isEmpty())
            name = MakeValidFileName(id);
        intake.PreparePaths(info, JoinPath(folder, name + QStringLiteral(".mp3")));
        // Nothing is started before every song is queued.
        const int max = manager.MaxTasks();
        manager.SetMaxTasks(0);
        if (intake.AddDownloadTask(info, downloadURL)) {
            TDownloadList &list = manager.DownloadList();
            tasks.insert(list.Items(list.ItemCount() - 1));
        }
        manager.SetMaxTasks(max);
    }
    // Saved before anything runs, so that a run that is killed leaves its songs queued.
    if (!manager.DownloadList().SaveToFile(listFile))
        Err(QStringLiteral("velmaro-cli: the task list could not be saved: ") + listFile);

    int failed = 0;
    if (!tasks.isEmpty()) {
        TCliDownloadRun run(manager, events, tasks);
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
        QTimer interrupt;
        QObject::connect(&interrupt, &QTimer::timeout, qApp, [] {
            if (g_interrupted)
                QCoreApplication::quit();
        });
        interrupt.start(100);
        manager.Resume();
        if (!run.AllDone())
            QCoreApplication::exec();
        failed = run.Failed();
        for (const QString &song : run.Unconverted())
            Err(QStringLiteral("velmaro-cli: no song was made for %1%2")
                    .arg(song, g_interrupted ? QStringLiteral(" (stopped)") : QString()));
        if (g_interrupted)
            Err(QStringLiteral("velmaro-cli: stopped; unfinished tasks stay in the task list"));
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    manager.StopAll();
    if (!manager.DownloadList().SaveToFile(listFile)) {
        Err(QStringLiteral("velmaro-cli: the task list could not be saved: ") + listFile);
        return 1;
    }
    if (g_interrupted)
        return 130;
    return failed > 0 || tasks.isEmpty() ? 1 : 0;
}

const CliCommand cmd("download",
                     "download ID... [--title T] [--artist A] [--album B] [--bitrate K] [--dir D] [--max-tasks N]",
                     RunDownload);

} // namespace
} // namespace velmaro::cli
