// velmaro-cli download: queues songs of the video site through the task intake and the
// download manager, shows the progress of every running task, converts each fetched media file
// into the tagged song, prints the song's path, and ends when every song is made or has failed.
#include "app/cli/CliCommand.h"
#include "app/cli/DownloadRun.h"
#include "app/cli/TaskListCli.h"

#include "core/common/FileUtils.h"
#include "core/net/RateLimit.h"
#include "core/common/StringUtils.h"
#include "core/common/SignalShutdown.h"
#include "core/download/DownloadChoices.h"
#include "core/download/DownloadEvents.h"
#include "core/download/DownloadSession.h"
#include "core/download/DuplicateGuard.h"
#include "core/net/FetchResume.h"
#include "core/media/Mp3Converter.h"
#include "core/download/MultiDownloader.h"
#include "core/net/RateMeter.h"
#include "core/download/TaskIntake.h"
#include "core/media/WorkFiles.h"
#include "core/download/YoutubeFLVGet.h"
#include "core/frame/CLSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace velmaro::cli {
namespace {

// Watches the tasks of this run: prints their progress and each song made, and ends the event
// loop when every task has failed or its song is converted and tagged (or could not be).
class TCliDownloadRun : public QObject {
public:
    // onSongDone is called whenever a song has been made or has failed (to save the list).
    TCliDownloadRun(TMultiDownloader &manager, TDownloadEvents &events, QSet<TDownloadItem *> tasks,
                    std::function<void()> onSongDone)
        : FManager(manager)
        , FEvents(events)
        , FTasks(std::move(tasks))
        , FOnSongDone(std::move(onSongDone))
    {
        FClock.start();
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
        TRateMeter meter;
        qint64 lastPrintMs = -1;
    };

    // A title is one field of a progress line, whatever it holds.
    QString Title(TDownloadItem *item) const { return Field(item->Comment.Value(QStringLiteral("Title"))); }

    void Progress(quint32 index, quint32 total, quint32 readed)
    {
        TDownloadItem *item = FManager.DownloadList().Items(int(index));
        if (!item)
            return;
        TSpeed &speed = FSpeed[item];
        const qint64 ms = FClock.elapsed();
        speed.meter.Update(readed, ms);
        // One line a task about twice a second once the speed is known, and the last chunk
        // always.
        const bool last = total > 0 && readed == total;
        if (!last && (!speed.meter.HasRate() || (speed.lastPrintMs >= 0 && ms - speed.lastPrintMs < 500)))
            return;
        speed.lastPrintMs = ms;
        Err(QStringLiteral("[%1] %2 %3").arg(index).arg(TransferText(total, readed, speed.meter), Title(item)));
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
        RemoveFetchedFile(FFetched.take(strSong));
        if (!bTagged)
            Err(QStringLiteral("velmaro-cli: the tags could not be written: ") + strSong);
        Out(strSong);
        if (FOnSongDone)
            FOnSongDone();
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
        if (FOnSongDone)
            FOnSongDone();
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
    std::function<void()> FOnSongDone;
    QElapsedTimer FClock;
    int FFailed = 0;
};

// The task of the list that holds the song with this video id bound for this folder.
TDownloadItem *FindSongTask(TDownloadList &list, const QString &strId, const QString &strFolder)
{
    for (int i = 0; i < list.ItemCount(); ++i) {
        TDownloadItem *item = list.Items(i);
        const QString savePath = item->Comment.Value(QStringLiteral("SavePath"));
        if (item->Comment.Value(QStringLiteral("Id")) == strId && !savePath.isEmpty()
            && QFileInfo(savePath).absolutePath() == strFolder)
            return item;
    }
    return nullptr;
}

// --on-duplicate ask: the question on the terminal; anything but "again" keeps the song as
// it is (an answer that never comes, too).
bool AskToCopy(const TDuplicate &duplicate, const QString &strWhat)
{
    if (duplicate.Kind == EDuplicate::KDownloaded)
        Err(QStringLiteral("%1 is already downloaded: %2").arg(Field(strWhat), duplicate.Path));
    else
        Err(QStringLiteral("%1 is already in the task list").arg(Field(strWhat)));
    Err(QStringLiteral("download it again? [again/skip] "));
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    return answer == QLatin1StringView("again") || answer == QLatin1StringView("a");
}

int RunDownloadCommand(const QStringList &argsIn)
{
    QStringList args = argsIn;
    TDownloadOptions options;
    bool ok = TakeDownloadOptions(args, options, true);
    for (const QString &arg : std::as_const(args))
        if (arg.startsWith(QStringLiteral("--")) || arg.isEmpty())
            ok = false;
    if (!ok) {
        Err(QStringLiteral("usage: velmaro-cli download [ID...] [--title T] [--artist A] [--album B] "
                           "[--bitrate K] [--dir D] [--max-tasks N] [--limit-rate N] [--on-duplicate skip|ask|again]"));
        return 2;
    }
    QList<TSongRequest> songs;
    for (const QString &id : std::as_const(args))
        {
        TSongRequest song;
        song.Id = id;
        song.Title = options.title;
        songs.append(song);
    }
    return RunDownloads(songs, options);
}

const CliCommand cmd("download",
                     "download [ID...] [--title T] [--artist A] [--album B] [--bitrate K] [--dir D] [--max-tasks N] "
                     "[--limit-rate N] [--on-duplicate skip|ask|again]"
                     "   without ids: continue the unfinished tasks",
                     RunDownloadCommand);

} // namespace

bool TakeDownloadOptions(QStringList &args, TDownloadOptions &options, bool bTitle)
{
    QString value;
    if (bTitle)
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
    if (TakeOption(args, QStringLiteral("--limit-rate"), value)) {
        bool number = false;
        options.limitRate = value.trimmed().toLongLong(&number);
        if (!number || options.limitRate < 0)
            return false;
        options.limitRate = TRateLimit::KiBPerSecondOf(value);
    }
    if (TakeOption(args, QStringLiteral("--on-duplicate"), value) && !ParseOnDuplicate(value, options.onDuplicate))
        return false;
    return true;
}

int RunDownloads(const QList<TSongRequest> &songs, const TDownloadOptions &options)
{
    TCLSettings &settings = CLSettings();
    const QString listFile = TaskListFileName();
    TPrintingPrompt prompt;
    TDownloadSession session(settings, &prompt, AppTextLookup(), ModuleFolder());
    switch (session.Open(listFile)) {
    case TDownloadSession::EOpen::Opened:
        break;
    case TDownloadSession::EOpen::HeldByOther:
        Err(QStringLiteral("velmaro-cli: the task list is in use by %1 (process %2); nothing was changed")
                .arg(session.HolderProgram().isEmpty() ? QStringLiteral("another Velmaro program") : session.HolderProgram())
                .arg(session.HolderPid()));
        return 3;
    case TDownloadSession::EOpen::LockFailed:
        Err(QStringLiteral("velmaro-cli: the task list cannot be locked: ") + listFile + QStringLiteral(".lock"));
        return 3;
    }
    const QString downloadURL = settings.GetSettingString(QStringLiteral("DownloadURL"));
    if (downloadURL.isEmpty()) {
        Err(QStringLiteral("velmaro-cli: no DownloadURL in the settings"));
        return 1;
    }

    bool saveFailed = false;
    QObject::connect(&session, &TDownloadSession::listSaveFailed, &session, [&saveFailed](const QString &strFile) {
        if (!saveFailed)
            Err(QStringLiteral("velmaro-cli: the task list could not be saved: ") + strFile);
        saveFailed = true;
    });
    TMultiDownloader &manager = session.Manager();
    if (options.maxTasks > 0)
        manager.SetMaxTasks(options.maxTasks);
    if (options.limitRate >= 0)
        manager.RateLimit().SetBytesPerSecond(options.limitRate * 1024);
    if (const qint64 cap = manager.RateLimit().BytesPerSecond(); cap > 0)
        Err(QStringLiteral("all downloads together kept to %1 KiB/s").arg(cap / 1024));
    TTaskIntake &intake = session.Intake();
    TDownloadList &list = manager.DownloadList();

    // Tasks left unfinished in the shared list are continued along with the new ones; songs
    // fetched but never made are made now.
    session.Restore(false);
    if (const int left = manager.UnfinishedTasksCount(); left > 0)
        Err(QStringLiteral("continuing %1 unfinished task(s) of the task list").arg(left));
    QSet<TDownloadItem *> tasks;
    for (int i = 0; i < list.ItemCount(); ++i) {
        TDownloadItem *item = list.Items(i);
        if (item->DownloadState() != KFinished)
            tasks.insert(item);
    }

    QString folder = options.dir;
    if (folder.isEmpty())
        folder = settings.GetSettingString(QStringLiteral("MusicSaveTo"));
    if (folder.isEmpty())
        folder = DefaultMusicFolder();
    const int bitrate = options.bitrate > 0
        ? options.bitrate
        : BitrateOfRateIndex(settings.GetSettingInteger(QStringLiteral("MusicBitrate")), 128);
    // A relative folder is taken from the current one, and the task keeps it absolute: the
    // song is then found again from anywhere, and the printed path says where it is.
    folder = QDir(folder).absolutePath();
    int refused = 0; // songs the list would not take
    for (const TSongRequest &song : songs) {
        // A song asked for again continues its task or is already there: never a copy.
        if (TDownloadItem *task = FindSongTask(list, song.Id, folder)) {
            const QString savePath = task->Comment.Value(QStringLiteral("SavePath"));
            if (task->DownloadState() != KFinished || tasks.contains(task)) {
                tasks.insert(task);
            } else if (QFileInfo::exists(savePath)) {
                RemoveStaleWorkFiles(savePath);
                Err(QStringLiteral("already made: ") + savePath);
                Out(savePath);
            } else {
                // Finished once, but its song has gone (or was never made): made again.
                Err(QStringLiteral("making again: ") + savePath);
                task->ReDownload();
                tasks.insert(task);
            }
            continue;
        }
        // Made already, or queued for another folder: skipped unless asked for again.
        const TDuplicate duplicate = FindDuplicate(session.Library(), session.TaskVideoIds(), song.Id);
        if (duplicate.Kind != EDuplicate::KNone && options.onDuplicate != EOnDuplicate::KAgain) {
            const QString what = song.Title.isEmpty() ? song.Id : song.Title;
            if (options.onDuplicate == EOnDuplicate::KSkip || !AskToCopy(duplicate, what)) {
                if (duplicate.Kind == EDuplicate::KDownloaded) {
                    Err(QStringLiteral("skipped, already downloaded: %1 (%2)").arg(Field(what), duplicate.Path));
                    Out(duplicate.Path);
                } else {
                    Err(QStringLiteral("skipped, already in the task list: %1").arg(Field(what)));
                }
                continue;
            }
        }
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = song.Id;
        info.Title = song.Title.isEmpty() ? song.Id : song.Title;
        info.Long = song.Long;
        info.SC_Key = song.SC_Key;
        info.Page = song.Page;
        info.PId = song.PId;
        info.Thumb = song.Thumb;
        info.Artist = options.artist;
        info.Album = options.album;
        info.Bitrate = bitrate;
        const QString fileTitle = !song.FileTitle.isEmpty() ? song.FileTitle : song.Title;
        QString name = MakeValidFileName(fileTitle.isEmpty() ? song.Id : fileTitle);
        if (name.isEmpty())
            name = MakeValidFileName(song.Id);
        intake.PreparePaths(info, JoinPath(folder, name + QStringLiteral(".mp3")));
        // Nothing is started before every song is queued.
        const int max = manager.MaxTasks();
        manager.SetMaxTasks(0);
        if (intake.AddDownloadTask(info, downloadURL))
            tasks.insert(list.Items(list.ItemCount() - 1));
        else
            ++refused;
        manager.SetMaxTasks(max);
    }
    // Saved before anything runs, so that a run that is killed leaves its songs queued.
    session.Save();
    if (tasks.isEmpty() && songs.isEmpty())
        Err(QStringLiteral("velmaro-cli: no unfinished task in the task list"));

    int failed = refused;
    bool interrupted = false;
    if (!tasks.isEmpty()) {
        // Saved again after each song, so that a run killed later does not make it again.
        TCliDownloadRun run(manager, session.Events(), tasks, [&session] { session.Save(); });
        // SIGINT, SIGTERM and SIGHUP end the run the ordinary way below.
        TSignalShutdown signalEnd;
        QObject::connect(&signalEnd, &TSignalShutdown::requested, qApp, [&interrupted] {
            interrupted = true;
            QCoreApplication::quit();
        });
        manager.Resume();
        if (!run.AllDone())
            QCoreApplication::exec();
        failed += run.Failed();
        for (const QString &song : run.Unconverted())
            Err(QStringLiteral("velmaro-cli: no song was made for %1%2")
                    .arg(song, interrupted ? QStringLiteral(" (stopped)") : QString()));
        if (interrupted)
            Err(QStringLiteral("velmaro-cli: stopped; unfinished tasks stay in the task list and continue where they stopped"));
    }
    // The session's one shutdown: stop, keep what unfinished tasks need, save, release.
    if (!session.Shutdown() || saveFailed) {
        if (!saveFailed)
            Err(QStringLiteral("velmaro-cli: the task list could not be saved: ") + listFile);
        return 1;
    }
    if (interrupted)
        return 130;
    return failed > 0 ? 1 : 0;
}

} // namespace velmaro::cli
