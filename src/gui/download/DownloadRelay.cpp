/*
 * Connects the download session to the main window. The relay either owns a TDownloadSession or
 * borrows one, creates the list model and view, and runs the window's task actions against the
 * manager's task list, mirroring each change into the model. Manager progress goes to the model,
 * and manager failures go to notice tracking. The session's events write row states through the
 * model. StatusChanged and language changes re-check the actions and emit the status text. While
 * the window is away, finished and failed songs are collected, and a single-shot timer turns them
 * into notices. The destructor detaches every connection before the view and an owned session go
 * away.
 */
#include "gui/download/DownloadRelay.h"

#include "core/common/FileUtils.h"
#include "core/common/ShellUtils.h"
#include "core/common/StringUtils.h"
#include "core/common/Trace.h"
#include "core/download/DownloadChoices.h"
#include "core/download/DownloadEvents.h"
#include "gui/download/DownloadListModel.h"
#include "core/download/DownloadSession.h"
#include "core/media/Mp3Converter.h"
#include "core/download/MultiDownloader.h"
#include "gui/download/PrepareDownloadDialog.h"
#include "core/download/TaskIntake.h"
#include "core/download/YoutubeFLVGet.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "gui/lang/CLMultiLang.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>

namespace velmaro {

// Maps a rate combo index to a bitrate, with iDefault as the fallback.
int TDownloadRelay::BitrateOfIndex(int iIndex, int iDefault)
{
    return BitrateOfRateIndex(iIndex, iDefault);
}

TDownloadRelay::TDownloadRelay(TCLEngine &engine, TDownloadActions actions, const QString &strModuleFolder,
                               QWidget *window, QObject *parent)
    : QObject(parent)
    , FEngine(engine)
    , FActions(actions)
    , FWindow(window)
{
    // The session's text lookup calls back into this relay. The destructor shuts the session down
    // and releases it last.
    FOwnedSession = std::make_unique<TDownloadSession>(
        engine.Settings(), &engine, [this](const QString &strKey) { return Text(strKey); }, strModuleFolder);
    FSession = FOwnedSession.get();
    Init();
}

TDownloadRelay::TDownloadRelay(TCLEngine &engine, TDownloadSession &session, TDownloadActions actions,
                               QWidget *window, QObject *parent)
    : QObject(parent)
    , FEngine(engine)
    , FActions(actions)
    , FWindow(window)
    , FSession(&session)
{
    // A borrowed session belongs to the caller and is never shut down here.
    Init();
}

void TDownloadRelay::Init()
{
    TCLEngine &engine = FEngine;
    // These pointers are cached once, and all later code reaches the session through them.
    FManager = &FSession->Manager();
    FIntake = &FSession->Intake();
    FEvents = &FSession->Events();
    const TTextLookup appText = [this](const QString &strKey) { return Text(strKey); };
    TCLSettings &settings = engine.Settings();
    FModel = std::make_unique<TDownloadListModel>(appText);
    // The events write row states into this model until the destructor unsets it.
    FEvents->SetRows(FModel.get());
    // Both hooks can be replaced. The default download URL is read from the settings on every
    // call, so later changes take effect.
    DownloadURL = [&settings] { return settings.GetSettingString(QStringLiteral("DownloadURL")); };
    OpenPath = [](const QString &strPath) { return ShellOpenFile(strPath, QString()); };

    // Bytes feed the bar, speed and time left; the percentage text comes from the events.
    connect(FManager, &TMultiDownloader::OnProgress, FModel.get(),
            [this](quint32 index, quint32 total, quint32 readed) { FModel->SetRowProgress(int(index), total, readed); });
    connect(FModel.get(), &TDownloadListModel::StatusChanged, this, &TDownloadRelay::UpdateStatusInfo);
    connect(FEvents, &TDownloadEvents::OnSongReady, this, &TDownloadRelay::SongReady);
    // Only failures are watched here, for notices. Other states reach the rows through the events.
    connect(FManager, &TMultiDownloader::OnStateChanged, this, [this](int index, EDownloadState state) {
        if (state == KFailed)
            TaskFailed(index);
    });
    connect(FSession, &TDownloadSession::listSaveFailed, this, &TDownloadRelay::ReportSaveFailed);

    // The view shares the model and reads the manager's list through a const reference. The
    // callback supplies the unfinished count that Clear Completed depends on.
    FView = new TfrmDownloadList(*FModel, std::as_const(*FManager).DownloadList(), FActions,
                                 [this] { return FManager->UnfinishedTasksCount(); });
    // The list's own section ([TfrmDownloadList]) puts the column captions in, now and at every
    // language change; the rows' status texts are the program's and follow here.
    new TCLMultiLang(FView, &engine.LangData());
    connect(&engine, &TCLEngine::OnLanguageChanged, this, [this] {
        FModel->Retranslate();
        UpdateStatusInfo();
    });
    // Actions that were not supplied are skipped.
    const auto bind = [this](QAction *action, void (TDownloadRelay::*handler)()) {
        if (action)
            connect(action, &QAction::triggered, this, handler);
    };
    bind(FActions.actOpenFile, &TDownloadRelay::OpenFile);
    bind(FActions.actOpenContainingFolder, &TDownloadRelay::OpenContainingFolder);
    bind(FActions.actRestart, &TDownloadRelay::Restart);
    bind(FActions.actRemoveTask, &TDownloadRelay::RemoveTask);
    bind(FActions.actMoveUp, &TDownloadRelay::MoveUp);
    bind(FActions.actMoveDown, &TDownloadRelay::MoveDown);
    bind(FActions.actClearFinishedTask, &TDownloadRelay::ClearFinishedTask);
    bind(FActions.actClearAll, &TDownloadRelay::ClearAll);

    // Each song or failure restarts the timer, so one notice follows KNoticeDelayMs after the last
    // of a burst.
    FNoticeTimer.setSingleShot(true);
    FNoticeTimer.setInterval(KNoticeDelayMs);
    connect(&FNoticeTimer, &QTimer::timeout, this, &TDownloadRelay::FlushNotice);
    FView->CheckAct();
}

TDownloadRelay::~TDownloadRelay()
{
    // A session of its own ends with the relay; nothing reports into rows or a view that are
    // going away.
    if (FOwnedSession)
        FOwnedSession->Shutdown();
    // Rows are unset first so that no event writes into the model while it is going away. The
    // disconnects then stop late signals from reaching the relay or the model. The view is deleted
    // before the owned session is released.
    FEvents->SetRows(nullptr);
    FSession->disconnect(this);
    FEvents->disconnect(this);
    FManager->disconnect(this);
    FManager->disconnect(FModel.get());
    delete FView.data();
    FOwnedSession.reset();
}

TMultiDownloader &TDownloadRelay::Manager()
{
    return *FManager;
}

TTaskIntake &TDownloadRelay::Intake()
{
    return *FIntake;
}

TDownloadEvents &TDownloadRelay::Events()
{
    return *FEvents;
}

QString TDownloadRelay::Text(const QString &strKey) const
{
    const QString text = FEngine.GetAppString(strKey);
    // A missing text shows its key.
    return text.isEmpty() ? strKey : text;
}

void TDownloadRelay::UpdateStatusInfo()
{
    // The action states are re-checked together with the status line, because both depend on the
    // same task states.
    if (FView)
        FView->CheckAct();
    emit StatusTextChanged(FIntake->StatusInfoText());
}

void TDownloadRelay::RefreshList()
{
    // Without a view, only the model is rebuilt, and there is no selection to keep.
    if (FView)
        FView->RefreshList();
    else
        FModel->RefreshList(std::as_const(*FManager).DownloadList());
}

bool TDownloadRelay::Download(const TUrlInfo &info)
{
    // Only one dialog runs at a time. A second request brings the open one forward and returns
    // false.
    if (FOpenDialog) {
        FOpenDialog->raise();
        FOpenDialog->activateWindow();
        return false;
    }
    TfrmPrepareDownload dialog(FEngine, FWindow);
    // FOpenDialog stays set for the whole modal run, so requests arriving during exec see it.
    // RunDialog can replace exec.
    FOpenDialog = &dialog;
    dialog.SetInfo(info);
    const int result = RunDialog ? RunDialog(dialog) : dialog.exec();
    FOpenDialog = nullptr;
    if (result != QDialog::Accepted)
        return false;
    // Copies the link info and applies the user's edits to the title, artist and album.
    TUrlInfo song = info;
    song.Title = dialog.edtTitle->text();
    song.Artist = dialog.cbArtist->currentText();
    song.Album = dialog.cbAlbum->currentText();
    QueueSong(song, dialog.GetSaveToFullPath(QStringLiteral(".mp3")), dialog.cbbRate->currentIndex());
    return true;
}

bool TDownloadRelay::QueueSong(TUrlInfo info, const QString &strSavePath, int iRateIndex)
{
    // Paths are prepared before the bitrate is chosen and the task is queued. The list is
    // refreshed whether or not the task was accepted.
    FIntake->PreparePaths(info, strSavePath);
    info.Bitrate = BitrateOfIndex(iRateIndex, info.Bitrate);
    const bool queued = FIntake->AddDownloadTask(info, DownloadURL ? DownloadURL() : QString());
    RefreshList();
    if (FEngine.Settings().GetSettingBool(QStringLiteral("Settings.ShowListWhenAddTask")))
        emit ShowListRequested();
    UpdateStatusInfo();
    return queued;
}

bool TDownloadRelay::RestoreDownloadList(const QString &strListFile)
{
    const TDownloadSession::EOpen opened = FSession->Open(strListFile);
    if (opened != TDownloadSession::EOpen::Opened) {
        const QString holder = FSession->HolderProgram().isEmpty() ? QStringLiteral("?") : FSession->HolderProgram();
        if (opened == TDownloadSession::EOpen::HeldByOther)
            FEngine.ShowMessageEx(QStringLiteral("MsgBox.ListInUse"), PromptButtons::Ok, PromptKind::Warning, 0,
                                  {holder, QString::number(FSession->HolderPid())});
        else
            FEngine.ShowMessageEx(QStringLiteral("MsgBox.ListSaveFailed"), PromptButtons::Ok, PromptKind::Warning,
                                  0, {strListFile});
        UpdateStatusInfo();
        return false;
    }
    // FRestoring makes TaskFailed ignore tasks that fail while the list is being restored.
    FRestoring = true;
    FSession->Restore(true);
    FRestoring = false;
    // The list is shown only when the restore left work to do and the setting asks for it.
    if (FManager->UnfinishedTasksCount() > 0
        && FEngine.Settings().GetSettingBool(QStringLiteral("Settings.ShowListWhenAddTask")))
        emit ShowListRequested();
    RefreshList();
    UpdateStatusInfo();
    return true;
}

bool TDownloadRelay::ConfirmExit()
{
    // Asks only while the session is busy. Any answer except Ok keeps the program running.
    return !FSession->IsBusy()
        || FEngine.ShowMessageEx(QStringLiteral("MsgBox.TerminateDown"), PromptButtons::OkCancel, PromptKind::Question)
               == PromptAnswer::Ok;
}

bool TDownloadRelay::Shutdown()
{
    // A repeated call just returns the session's result, without tracing and without a message.
    if (FSession->IsShutDown())
        return FSession->Shutdown();
    TraceTag(QStringLiteral("Main"), QStringLiteral("Shutdown"));
    // Reported once, here, rather than by the save's own signal.
    FSaveFailShown = true;
    // Since the flag is set first, a failure signalled during this shutdown shows exactly one
    // message, the one below.
    const bool saved = FSession->Shutdown();
    if (!saved)
        FEngine.ShowMessageEx(QStringLiteral("MsgBox.ListSaveFailed"), PromptButtons::Ok, PromptKind::Warning, 0,
                              {FSession->ListFile()});
    return saved;
}

void TDownloadRelay::ReportSaveFailed(const QString &strListFile)
{
    // One message until a save succeeds again would be better; one per run is enough to tell.
    if (FSaveFailShown)
        return;
    FSaveFailShown = true;
    FEngine.ShowMessageEx(QStringLiteral("MsgBox.ListSaveFailed"), PromptButtons::Ok, PromptKind::Warning, 0,
                          {strListFile});
}

TDownloadItem *TDownloadRelay::SelectedTask(int *pRow)
{
    const int row = FView ? FView->SelectedIndex() : -1;
    // The selected row is also passed back through pRow when it is given.
    if (pRow)
        *pRow = row;
    return FManager->DownloadList().Items(row);
}

void TDownloadRelay::OpenFile()
{
    const int index = FView ? FView->SelectedIndex() : -1;
    TDownloadItem *item = FManager->DownloadList().Items(index);
    // Only a finished task has a file to open.
    if (!item || item->DownloadState() != KFinished)
        return;
    const QString song = item->Comment.Value(QStringLiteral("SavePath"));
    // A missing file whose song is not still being converted marks the missing songs as failed and
    // gives this row the SongMissing reason.
    if (!QFileInfo::exists(song) && !FSession->IsConverting(*item)) {
        // Gone since it was made: the task can be downloaded again.
        MarkMissingSongsFailed(FManager->DownloadList());
        FModel->SetRowReason(index, ETaskReason::SongMissing);
        return;
    }
    if (OpenPath)
        OpenPath(song);
}

void TDownloadRelay::OpenContainingFolder()
{
    const int index = FView ? FView->SelectedIndex() : -1;
    if (index < 0 || index >= FModel->RowCount())
        return;
    // Uses the row's save path as displayed. Its folder is what gets opened.
    const QString path = FModel->data(FModel->index(index, TDownloadListModel::ColSavePath), Qt::DisplayRole).toString();
    if (OpenPath)
        OpenPath(QFileInfo(path).absolutePath());
}

void TDownloadRelay::Restart()
{
    const int index = FView ? FView->SelectedIndex() : -1;
    TDownloadItem *item = FManager->DownloadList().Items(index);
    if (!item)
        return;
    // After ReDownload, the row goes back to Ready with its length, its reason is cleared, and
    // Resume lets the manager pick it up.
    item->ReDownload();
    FModel->SetRowState(index, ETaskStatus::Ready, SafeStrToInt(item->Comment.Value(QStringLiteral("Long")), 0));
    FModel->SetRowReason(index, ETaskReason::None);
    FManager->Resume();
    UpdateStatusInfo();
}

void TDownloadRelay::RemoveTask()
{
    const int index = FView ? FView->SelectedIndex() : -1;
    TDownloadItem *item = FManager->DownloadList().Items(index);
    // A song being converted keeps its task until it is made and tagged: the action is off
    // for it (and does nothing should it be triggered anyway).
    if (item && FSession->IsConverting(*item)) {
        UpdateStatusInfo();
        return;
    }
    if (item) {
        // Confirmation is asked only for a task that is downloading right now. Declining leaves
        // the task in place.
        if (item->DownloadState() == KDownloading
            && FEngine.ShowMessageEx(QStringLiteral("MsgBox.RemoveTask"), PromptButtons::YesNo, PromptKind::Information)
                   != PromptAnswer::Yes) {
            UpdateStatusInfo();
            return;
        }
        // The list and the model remove the same index, which keeps rows aligned with tasks
        // without a rebuild.
        FManager->DownloadList().RemoveByIndex(index);
        FModel->RemoveRow(index);
        // Resume lets the manager carry on with the remaining tasks after the removal.
        FManager->Resume();
        if (FView)
            FView->CheckAct();
    }
    UpdateStatusInfo();
}

void TDownloadRelay::MoveUp()
{
    const int index = FView ? FView->SelectedIndex() : -1;
    // The top row cannot move up.
    if (index <= 0 || index >= FManager->DownloadList().ItemCount())
        return;
    FManager->DownloadList().MoveUp(index);
    // RefreshList restores the selection at the old row number, so SelectRow moves it to follow
    // the task.
    RefreshList();
    if (FView)
        FView->SelectRow(index - 1);
}

void TDownloadRelay::MoveDown()
{
    const int index = FView ? FView->SelectedIndex() : -1;
    // The last row cannot move down.
    if (index < 0 || index + 1 >= FManager->DownloadList().ItemCount())
        return;
    FManager->DownloadList().MoveDown(index);
    RefreshList();
    if (FView)
        FView->SelectRow(index + 1);
}

void TDownloadRelay::ClearFinishedTask()
{
    // Finished fetches whose songs are still being made stay until the tagged song is there.
    FManager->DownloadList().RemoveWhere([this](const TDownloadItem &item) {
        return item.DownloadState() == KFinished && !FSession->IsConverting(item);
    });
    RefreshList();
    UpdateStatusInfo();
}

void TDownloadRelay::ClearAll()
{
    if (FManager->DownloadList().ItemCount() == 0 && FActions.actClearAll)
        FActions.actClearAll->setEnabled(false);
    // Items are cleared only after the user confirms with Ok.
    if (FEngine.ShowMessageEx(QStringLiteral("MsgBox.RemoveAll"), PromptButtons::OkCancel, PromptKind::Question)
        == PromptAnswer::Ok) {
        FManager->DownloadList().ClearAll();
        RefreshList();
        if (FActions.actClearAll)
            FActions.actClearAll->setEnabled(false);
    }
    UpdateStatusInfo();
}

void TDownloadRelay::SongReady(const QString &strFileName, bool bTagged, quint64 iTaskId)
{
    // Only tagged songs are announced, and only while the window is away.
    if (!bTagged)
        return;
    if (!IsAway())
        return;
    const TDownloadList &list = std::as_const(*FManager).DownloadList();
    const TDownloadItem *item = list.Items(list.IndexOfId(iTaskId));
    // The task's title is preferred. Otherwise the file's base name is used, so "/music/Song.mp3"
    // gives "Song".
    FNoticeSongs << (item ? item->Comment.Value(QStringLiteral("Title")) : QFileInfo(strFileName).completeBaseName());
    // Songs finishing close together make one notice.
    FNoticeTimer.start();
}

void TDownloadRelay::FlushNotice()
{
    // Failures are announced first, in the same timer tick.
    FlushFailedNotices();
    if (FNoticeSongs.isEmpty())
        return;
    QString text = Text(QStringLiteral("Notify.SongsFinished"));
    text.replace(QStringLiteral("{1}"), FNoticeSongs.join(QStringLiteral(", ")));
    // The count leads where there are several.
    const QString title = FNoticeSongs.size() > 1
        ? Text(QStringLiteral("Notify.SongsFinishedCount")).replace(QStringLiteral("{1}"), QString::number(FNoticeSongs.size()))
        : Text(QStringLiteral("Notify.SongsFinishedTitle"));
    FNoticeSongs.clear();
    emit SongsFinishedNotice(title, text);
}

bool TDownloadRelay::IsAway() const
{
    // The window counts as away when it is missing, hidden, minimized or not active.
    return !FWindow || !FWindow->isVisible() || FWindow->isMinimized() || !FWindow->isActiveWindow();
}

void TDownloadRelay::TaskFailed(int iIndex)
{
    const TDownloadItem *item = std::as_const(*FManager).DownloadList().Items(iIndex);
    // A task already waiting for a notice is not added again.
    if (FRestoring || !item || !IsAway() || FNoticeFailed.contains(item->Id()))
        return;
    FNoticeFailed << item->Id();
    FNoticeTimer.start();
}

void TDownloadRelay::FlushFailedNotices()
{
    const TDownloadList &list = std::as_const(*FManager).DownloadList();
    // std::exchange empties the pending set before any signal is emitted, so failures reported
    // meanwhile go into a fresh set.
    for (const quint64 id : std::exchange(FNoticeFailed, {})) {
        // The row's reason is known by now; a task started again meanwhile is no news.
        const int index = list.IndexOfId(id);
        const TDownloadItem *item = list.Items(index);
        if (!item || item->DownloadState() != KFailed)
            continue;
        QString title = item->Comment.Value(QStringLiteral("Title"));
        if (title.isEmpty())
            title = QFileInfo(item->Comment.Value(QStringLiteral("SavePath"))).completeBaseName();
        // The model's reason text is used when the row exists. Otherwise, or when that text is
        // empty, a generic failure text is used.
        QString reason = index < FModel->RowCount() ? FModel->RowReason(index) : QString();
        if (reason.isEmpty())
            reason = Text(QStringLiteral("Status.DownloadFailed"));
        QString text = Text(QStringLiteral("Notify.SongFailed"));
        text.replace(QStringLiteral("{1}"), title).replace(QStringLiteral("{2}"), reason);
        emit SongFailedNotice(Text(QStringLiteral("Notify.SongFailedTitle")), text);
    }
}

} // namespace velmaro
