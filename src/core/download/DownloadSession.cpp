#include "core/download/DownloadSession.h"

#include "core/net/FetchLimits.h"
#include "core/net/RateLimit.h"
#include "core/common/Trace.h"
#include "core/download/DownloadEvents.h"
#include "core/download/DownloadList.h"
#include "core/download/DuplicateGuard.h"
#include "core/media/Mp3Converter.h"
#include "core/download/MultiDownloader.h"
#include "core/song/SongLibrary.h"
#include "core/download/TaskFetch.h"
#include "core/download/TaskIntake.h"
#include "core/download/TaskListLock.h"
#include "core/download/YoutubeFLVGet.h"
#include "core/frame/CLSettings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QUrl>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <utility>

namespace velmaro {

namespace {
// Reading or writing a long list takes and frees tens of megabytes in small pieces; the C
// library keeps them from the system unless asked, which a long-running window would carry
// for good (in the save worker's own pool, too).
void ReturnFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
} // namespace

TDownloadSession::TDownloadSession(TCLSettings &settings, IUserPrompt *prompt, TTextLookup appText,
                                   const QString &strModuleFolder, QObject *parent,
                                   TTaskFetchFactory fetchFactory)
    : QObject(parent)
    , FSettings(settings)
    , FPrompt(prompt)
{
    // Fetches keep to the size and time limits of the settings unless the caller brings its own,
    // and share one bandwidth cap.
    auto rateLimit = std::make_shared<TRateLimit>();
    rateLimit->SetBytesPerSecond(
        TRateLimit::KiBPerSecondOf(settings.GetSettingString(QString::fromLatin1(KLimitRateSetting))) * 1024);
    if (!fetchFactory)
        fetchFactory = HttpTaskFetchFactory(
            FetchLimitsFrom([&settings](const QString &strName) { return settings.GetSettingString(strName); }),
            rateLimit);
    FManager = std::make_unique<TMultiDownloader>(nullptr, std::move(fetchFactory), rateLimit);
    FManager->SetMaxTasks(
        TMultiDownloader::MaxTasksOf(settings.GetSettingInteger(QStringLiteral("Settings.MaxTasks"))));
    FManager->YouTubeVideoFmt = -1;
    FManager->OnRedirectEvent = RedirectAnswer;
    FManager->OnBeforeFlvGet = [&settings](TYoutubeFLVGet *resolver) {
        LoadFLVGetSettings(*resolver, [&settings](const QString &strName) { return settings.GetSettingString(strName); });
    };
    FIntake = std::make_unique<TTaskIntake>(*FManager, settings, prompt, appText);
    FConverter = std::make_unique<TMp3Converter>(
        strModuleFolder, prompt, appText, [&settings](const QString &strName) { return settings.GetSettingString(strName); });
    FEvents = std::make_unique<TDownloadEvents>(*FManager, *FConverter, nullptr, appText);
    FEvents->SetWatchAddress([&settings](const QString &strVideoId) {
        const QString watch = settings.GetSettingString(QStringLiteral("WatchURL"));
        return watch.isEmpty() ? QString() : watch + QString::fromLatin1(QUrl::toPercentEncoding(strVideoId));
    });
    FLibrary = std::make_unique<TSongLibrary>(TSongLibrary::IndexFileIn(settings.UserDataPath()));
    connect(FEvents.get(), &TDownloadEvents::OnSongReady, this,
            [this](const QString &strFileName, bool bTagged, quint64) {
                if (!bTagged)
                    return;
                // Another program of ours may have recorded songs since this one last looked.
                FLibrary->Refresh();
                if (FLibrary->AddFile(strFileName) && !FLibrary->Save())
                    Trace(QStringLiteral("Library: %1 not recorded").arg(strFileName));
            });
    FEvents->SetSettings([&settings](const QString &strName) { return settings.GetSettingString(strName); });

    FSavePool.setMaxThreadCount(1);
    FSaveTimer.setSingleShot(true);
    FSaveTimer.setInterval(KSaveDelayMs);
    connect(&FSaveTimer, &QTimer::timeout, this, &TDownloadSession::SaveInBackground);
    // Every change that the list file records: tasks added, removed, moved or read, a state,
    // a finished fetch, a song made or failed.
    const TDownloadList &list = std::as_const(*FManager).DownloadList();
    connect(&list, &TDownloadList::ListChanged, this, &TDownloadSession::ScheduleSave);
    connect(FManager.get(), &TMultiDownloader::OnStateChanged, this, &TDownloadSession::ScheduleSave);
    connect(FManager.get(), &TMultiDownloader::OnFinishedEvent, this, &TDownloadSession::ScheduleSave);
    connect(FEvents.get(), &TDownloadEvents::OnSongReady, this, &TDownloadSession::ScheduleSave);
    connect(FEvents.get(), &TDownloadEvents::OnSongFailed, this, &TDownloadSession::ScheduleSave);
}

QSet<QString> TDownloadSession::TaskVideoIds() const
{
    return QueuedVideoIds(std::as_const(*FManager).DownloadList());
}

TDownloadSession::~TDownloadSession()
{
    Shutdown();
    // Nothing reports into a session that is going away.
    FManager->disconnect(this);
    FEvents->disconnect(this);
    FEvents.reset();
}

TDownloadSession::EOpen TDownloadSession::Open(const QString &strListFile)
{
    if (FOpen)
        return EOpen::Opened;
    FListFile = strListFile;
    FLock = std::make_unique<TTaskListLock>(strListFile);
    if (!FLock->TryLock()) {
        FHolderPid = FLock->HolderPid();
        FHolderProgram = FLock->HolderProgram();
        const bool other = FLock->HeldByOther();
        FLock.reset();
        return other ? EOpen::HeldByOther : EOpen::LockFailed;
    }
    FOpen = true;
    return EOpen::Opened;
}

void TDownloadSession::Restore(bool bAsk)
{
    if (!FOpen)
        return;
    if (bAsk) {
        FIntake->RestoreDownloadList(FListFile);
    } else {
        TDownloadList &list = FManager->DownloadList();
        list.LoadFromFile(FListFile);
        const TDownloadList::TStateBatch batch(list);
        RequeueUnconvertedSongs(list);
    }
    ReturnFreedMemory();
}

bool TDownloadSession::IsBusy() const
{
    return FManager->IsDownloading() || FEvents->PendingCount() > 0;
}

bool TDownloadSession::IsConverting(const TDownloadItem &item) const
{
    return FEvents->IsConverting(item.Id());
}

void TDownloadSession::ScheduleSave()
{
    if (FOpen && !FShutDown && !FSaveTimer.isActive())
        FSaveTimer.start();
}

void TDownloadSession::SaveInBackground()
{
    if (!FOpen || FShutDown)
        return;
    if (FSaving) {
        FSaveAgain = true;
        return;
    }
    FSaving = true;
    const QString file = FListFile;
    const QList<TDownloadList::TStoredTask> tasks = std::as_const(*FManager).DownloadList().StoredTasks();
    FSavePool.start([this, file, tasks] {
        const bool saved = TDownloadList::SaveTasks(file, tasks);
        ReturnFreedMemory();
        QMetaObject::invokeMethod(
            this,
            [this, saved, file] {
                FSaving = false;
                if (!saved) {
                    TraceTag(QStringLiteral("Download"), QStringLiteral("the task list could not be saved: ") + file);
                    emit listSaveFailed(file);
                }
                if (std::exchange(FSaveAgain, false))
                    ScheduleSave();
            },
            Qt::QueuedConnection);
    });
}

bool TDownloadSession::Save()
{
    FSaveTimer.stop();
    // A background save of an older state finishes first, so that this one is the last word.
    FSavePool.waitForDone();
    FSaveAgain = false;
    if (!FOpen)
        return true;
    if (std::as_const(*FManager).DownloadList().SaveToFile(FListFile))
        return true;
    TraceTag(QStringLiteral("Download"), QStringLiteral("the task list could not be saved: ") + FListFile);
    emit listSaveFailed(FListFile);
    return false;
}

bool TDownloadSession::Shutdown()
{
    if (FShutDown)
        return FShutdownSaved;
    FSaveTimer.stop();
    TraceTag(QStringLiteral("Download"), QStringLiteral("shutdown"));
    FEvents->SetStopping(true);
    FManager->StopAll();
    FConverter->CancelAll();
    FConverter->WaitForDone();
    // The ends of the conversions are waiting as events: a conversion that was complete gets
    // its tags now, one that was cut short leaves its task for the next run.
    QCoreApplication::sendPostedEvents(FConverter.get(), QEvent::MetaCall);
    FEvents->WaitForTagging();
    QCoreApplication::sendPostedEvents(FEvents.get(), QEvent::MetaCall);
    FShutdownSaved = Save();
    FShutDown = true;
    if (FOpen) {
        if (FShutdownSaved)
            FIntake->ClearTemporaryDir();
        FLock->Unlock();
        FLock.reset();
        FOpen = false;
    }
    return FShutdownSaved;
}

} // namespace velmaro
