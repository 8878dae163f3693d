#include "download/DownloadRelay.h"

#include "common/FileUtils.h"
#include "common/ShellUtils.h"
#include "common/Trace.h"
#include "download/DownloadChoices.h"
#include "download/DownloadEvents.h"
#include "download/DownloadListModel.h"
#include "download/Mp3Converter.h"
#include "download/MultiDownloader.h"
#include "download/PrepareDownloadDialog.h"
#include "download/TaskIntake.h"
#include "download/YoutubeFLVGet.h"
#include "frame/CLEngine.h"
#include "frame/CLSettings.h"
#include "lang/CLMultiLang.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSystemTrayIcon>

namespace velmaro {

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
    FOwnedManager = std::make_unique<TMultiDownloader>();
    FManager = FOwnedManager.get();
    FManager->SetMaxTasks(engine.Settings().GetSettingInteger(QStringLiteral("Settings.MaxTasks")));
    FOwnedIntake = std::make_unique<TTaskIntake>(*FManager, engine.Settings(), &engine,
                                                 [this](const QString &strKey) { return Text(strKey); });
    FIntake = FOwnedIntake.get();
    Init(strModuleFolder);
}

TDownloadRelay::TDownloadRelay(TCLEngine &engine, TMultiDownloader &manager, TTaskIntake &intake,
                               TDownloadActions actions, const QString &strModuleFolder, QWidget *window,
                               QObject *parent)
    : QObject(parent)
    , FEngine(engine)
    , FActions(actions)
    , FWindow(window)
    , FManager(&manager)
    , FIntake(&intake)
{
    Init(strModuleFolder);
}

void TDownloadRelay::Init(const QString &strModuleFolder)
{
    TCLEngine &engine = FEngine;
    const TTextLookup appText = [this](const QString &strKey) { return Text(strKey); };
    TCLSettings &settings = engine.Settings();
    FManager->YouTubeVideoFmt = -1;
    FManager->OnRedirectEvent = RedirectAnswer;
    FManager->OnBeforeFlvGet = [&settings](TYoutubeFLVGet *resolver) {
        LoadFLVGetSettings(*resolver, [&settings](const QString &strName) { return settings.GetSettingString(strName); });
    };
    FConverter = std::make_unique<TMp3Converter>(strModuleFolder, &engine, appText);
    FModel = std::make_unique<TDownloadListModel>(appText);
    FEvents = std::make_unique<TDownloadEvents>(*FManager, *FConverter, FModel.get(), appText);
    DownloadURL = [&settings] { return settings.GetSettingString(QStringLiteral("DownloadURL")); };
    OpenPath = [](const QString &strPath) { return ShellOpenFile(strPath, QString()); };

    // Bytes feed the bar, speed and time left; the percentage text comes from the events.
    connect(FManager, &TMultiDownloader::OnProgress, FModel.get(),
            [this](quint32 index, quint32 total, quint32 readed) { FModel->SetRowProgress(int(index), total, readed); });
    connect(FModel.get(), &TDownloadListModel::StatusChanged, this, &TDownloadRelay::UpdateStatusInfo);
    connect(FEvents.get(), &TDownloadEvents::OnSongReady, this, &TDownloadRelay::SongReady);

    FView = new TfrmDownloadList(*FModel, std::as_const(*FManager).DownloadList(), FActions,
                                 [this] { return FManager->UnfinishedTasksCount(); },
                                 Text(QStringLiteral("Status.Failed")));
    // The list's own section ([TfrmDownloadList]) puts the column captions in, now and at every
    // language change; the rows' status texts are the program's and follow here.
    new TCLMultiLang(FView, &engine.LangData());
    connect(&engine, &TCLEngine::OnLanguageChanged, this, [this] {
        FModel->Retranslate();
        if (FView)
            FView->SetFailedText(Text(QStringLiteral("Status.Failed")));
        UpdateStatusInfo();
    });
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

    FNoticeTimer.setSingleShot(true);
    FNoticeTimer.setInterval(KNoticeDelayMs);
    connect(&FNoticeTimer, &QTimer::timeout, this, &TDownloadRelay::FlushNotice);
    FView->CheckAct();
}

TDownloadRelay::~TDownloadRelay()
{
    // Nothing reports into rows or a view that are going away.
    FManager->StopAll();
    FConverter->CancelAll();
    FConverter->WaitForDone();
    FEvents.reset();
    FManager->disconnect(this);
    FManager->disconnect(FModel.get());
    delete FView.data();
}

QString TDownloadRelay::Text(const QString &strKey) const
{
    const QString text = FEngine.GetAppString(strKey);
    return text.isEmpty() ? strKey : text;
}

void TDownloadRelay::UpdateStatusInfo()
{
    if (FView)
        FView->CheckAct();
    emit StatusTextChanged(FIntake->StatusInfoText());
}

void TDownloadRelay::RefreshList()
{
    if (FView)
        FView->RefreshList();
    else
        FModel->RefreshList(std::as_const(*FManager).DownloadList());
}

bool TDownloadRelay::Download(const TUrlInfo &info)
{
    if (FOpenDialog) {
        FOpenDialog->raise();
        FOpenDialog->activateWindow();
        return false;
    }
    TfrmPrepareDownload dialog(FEngine, FWindow);
    FOpenDialog = &dialog;
    dialog.SetInfo(info);
    const int result = RunDialog ? RunDialog(dialog) : dialog.exec();
    FOpenDialog = nullptr;
    if (result != QDialog::Accepted)
        return false;
    TUrlInfo song = info;
    song.Title = dialog.edtTitle->text();
    song.Artist = dialog.cbArtist->currentText();
    song.Album = dialog.cbAlbum->currentText();
    QueueSong(song, dialog.GetSaveToFullPath(QStringLiteral(".mp3")), dialog.cbbRate->currentIndex());
    return true;
}

void TDownloadRelay::StopConversions()
{
    FConverter->CancelAll();
    FConverter->WaitForDone();
}

bool TDownloadRelay::QueueSong(TUrlInfo info, const QString &strSavePath, int iRateIndex)
{
    FIntake->PreparePaths(info, strSavePath);
    info.Bitrate = BitrateOfIndex(iRateIndex, info.Bitrate);
    const bool queued = FIntake->AddDownloadTask(info, DownloadURL ? DownloadURL() : QString());
    RefreshList();
    if (FEngine.Settings().GetSettingBool(QStringLiteral("Settings.ShowListWhenAddTask")))
        emit ShowListRequested();
    UpdateStatusInfo();
    return queued;
}

void TDownloadRelay::RestoreDownloadList(const QString &strListFile)
{
    FListFileName = strListFile;
    FIntake->RestoreDownloadList(strListFile);
    if (FManager->UnfinishedTasksCount() > 0
        && FEngine.Settings().GetSettingBool(QStringLiteral("Settings.ShowListWhenAddTask")))
        emit ShowListRequested();
    RefreshList();
    UpdateStatusInfo();
}

bool TDownloadRelay::CloseQuery()
{
    if (FManager->IsDownloading()
        && FEngine.ShowMessageEx(QStringLiteral("MsgBox.TerminateDown"), PromptButtons::OkCancel, PromptKind::Question)
               != PromptAnswer::Ok)
        return false;
    TraceTag(QStringLiteral("Main"), QStringLiteral("Close Query"));
    FManager->StopAll();
    TraceTag(QStringLiteral("Main"), QStringLiteral("Stop All"));
    StopConversions();
    if (!FListFileName.isEmpty()) {
        SaveList();
        TraceTag(QStringLiteral("Main"), QStringLiteral("Save download list"));
    }
    FIntake->ClearTemporaryDir();
    TraceTag(QStringLiteral("Main"), QStringLiteral("Clear TempDir"));
    return true;
}

bool TDownloadRelay::SaveList()
{
    return !FListFileName.isEmpty() && std::as_const(*FManager).DownloadList().SaveToFile(FListFileName);
}

void TDownloadRelay::OpenFile()
{
    const int index = FView ? FView->SelectedIndex() : -1;
    TDownloadItem *item = FManager->DownloadList().Items(index);
    if (!item || item->DownloadState() != KFinished)
        return;
    const QString song = item->Comment.Value(QStringLiteral("SavePath"));
    if (!QFileInfo::exists(song) && !FEvents->IsConverting(song)) {
        // Gone since it was made: the task can be downloaded again.
        MarkMissingSongsFailed(FManager->DownloadList());
        FModel->SetRowReason(index, Text(QStringLiteral("Status.SongMissing")));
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
    item->ReDownload();
    FModel->SetRowState(index, FModel->RowStatus(index), 1,
                        FModel->data(FModel->index(index, TDownloadListModel::ColLength), Qt::DisplayRole).toString());
    FModel->SetRowReason(index, QString());
    FManager->Resume();
    UpdateStatusInfo();
}

void TDownloadRelay::RemoveTask()
{
    const int index = FView ? FView->SelectedIndex() : -1;
    TDownloadItem *item = FManager->DownloadList().Items(index);
    if (item) {
        if (item->DownloadState() == KDownloading
            && FEngine.ShowMessageEx(QStringLiteral("MsgBox.RemoveTask"), PromptButtons::YesNo, PromptKind::Information)
                   != PromptAnswer::Yes) {
            UpdateStatusInfo();
            return;
        }
        FManager->DownloadList().RemoveByIndex(index);
        FModel->RemoveRow(index);
        FManager->Resume();
        if (FView)
            FView->CheckAct();
    }
    UpdateStatusInfo();
}

void TDownloadRelay::MoveUp()
{
    const int index = FView ? FView->SelectedIndex() : -1;
    if (index <= 0 || index >= FManager->DownloadList().ItemCount())
        return;
    FManager->DownloadList().MoveUp(index);
    RefreshList();
    if (FView)
        FView->SelectRow(index - 1);
}

void TDownloadRelay::MoveDown()
{
    const int index = FView ? FView->SelectedIndex() : -1;
    if (index < 0 || index + 1 >= FManager->DownloadList().ItemCount())
        return;
    FManager->DownloadList().MoveDown(index);
    RefreshList();
    if (FView)
        FView->SelectRow(index + 1);
}

void TDownloadRelay::ClearFinishedTask()
{
    FManager->DownloadList().ClearCompleted();
    RefreshList();
    UpdateStatusInfo();
}

void TDownloadRelay::ClearAll()
{
    if (FManager->DownloadList().ItemCount() == 0 && FActions.actClearAll)
        FActions.actClearAll->setEnabled(false);
    if (FEngine.ShowMessageEx(QStringLiteral("MsgBox.RemoveAll"), PromptButtons::OkCancel, PromptKind::Question)
        == PromptAnswer::Ok) {
        FManager->DownloadList().ClearAll();
        RefreshList();
        if (FActions.actClearAll)
            FActions.actClearAll->setEnabled(false);
    }
    UpdateStatusInfo();
}

void TDownloadRelay::SongReady(const QString &strFileName, bool bTagged)
{
    if (!bTagged)
        return;
    const bool away = !FWindow || !FWindow->isVisible() || FWindow->isMinimized() || !FWindow->isActiveWindow();
    if (!away)
        return;
    const int index = GetIdxBySavePath(std::as_const(*FManager).DownloadList(), strFileName);
    const TDownloadItem *item = std::as_const(*FManager).DownloadList().Items(index);
    FNoticeSongs << (item ? item->Comment.Value(QStringLiteral("Title")) : QFileInfo(strFileName).completeBaseName());
    // Songs finishing close together make one notice.
    FNoticeTimer.start();
}

void TDownloadRelay::FlushNotice()
{
    if (FNoticeSongs.isEmpty())
        return;
    QString text = Text(QStringLiteral("Notify.SongsFinished"));
    text.replace(QStringLiteral("{1}"), FNoticeSongs.join(QStringLiteral(", ")));
    const QString title = Text(QStringLiteral("Notify.SongsFinishedTitle"));
    FNoticeSongs.clear();
    if (FTray && QSystemTrayIcon::supportsMessages())
        FTray->showMessage(title, text, QSystemTrayIcon::Information, 8000);
    emit SongsFinishedNotice(title, text);
}

} // namespace velmaro
