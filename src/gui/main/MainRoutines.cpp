// The main window's routines: placing the frames, the first show and the close sequence,
// and the shared routines the pages and frames call (DoUrlAction, StartSearch, the status
// line, page scripts). The rules they apply live in the core.
#include "gui/main/MainWindow.h"

#include "core/browse/ActionLink.h"
#include "gui/browse/CenterView.h"
#include "gui/browse/SearchFrame.h"
#include "gui/browse/PlayerFrame.h"
#include "core/browse/SearchKeyword.h"
#include "core/browse/SongBadges.h"
#include "gui/download/DownloadRelay.h"
#include "core/download/DownloadSession.h"
#include "core/common/FileUtils.h"
#include "core/common/Trace.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskIntake.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "gui/lang/FormText.h"
#include "gui/main/SettingsDialog.h"
#include "gui/main/StatusFrame.h"
#include "gui/main/TrayIcon.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>

namespace velmaro {

void TfrmMain::PlaceWindow()
{
    frmCenterView = new TfrmCenterView(FEngine, FCurrentInfo, *this, GetProgramFolder(), pnlCenterView);
    frmCenterView->SetPageVisible(false, frmCenterView->tsResult);
    frmCenterView->SetPageVisible(true, frmCenterView->tsHome);
    frmCenterView->SetPageVisible(true, frmCenterView->tsCategory);
    frmCenterView->Browser().SetBadgeSource([this] {
        return MakeBadgeMaker(FSession->Library(), FSession->TaskVideoIds(),
                              [this](const QString &strKey) { return AppText(FEngine, strKey); });
    });
    Dock(pnlCenterView, frmCenterView);

    FCurrentInfo.FlashPlayerWidth = 800;
    FCurrentInfo.FlashPlayerHeight = 70;
    PlacePlayerFrame(pnlPlayerContainer);
    PlaceDownloadList();

    frmSearchFrame = new TfrmSearchFrame(
        FEngine, [this](const QString &keyword) { StartSearch(keyword, 1); }, pnlSearch);
    Dock(pnlSearch, frmSearchFrame);

    frmStatus = new TfrmStatus(&FEngine.LangData(), pnlStatusInfo);
    Dock(pnlStatusInfo, frmStatus);
    connect(frmStatus, &TfrmStatus::StatusInfoChange, this, &TfrmMain::UpdateTrayHint);
    frmStatus->SetStatusInfo(AppText(FEngine, QStringLiteral("Status.Ready")));

    // Measuring tools and tests that run the program wait for this line (as for the start's).
    if (qEnvironmentVariableIsSet("VELMARO_REPORT_START")) {
        connect(frmCenterView, &TfrmCenterView::OnPageLoaded, this,
                [this](QWebEngineView *view, TfrmCenterView::EPageKind kind, bool ok) {
                    if (view != frmCenterView->wbMain || kind != TfrmCenterView::KContentPage || !ok)
                        return;
                    std::printf("velmaro: results shown for %s\n", FCurrentInfo.Keyword.toLocal8Bit().constData());
                    std::fflush(stdout);
                });
    }

    // Keyboard flow: keyword box, search button, the page, then the list link.
    setTabOrder(frmSearchFrame->cbKeyword, cbAdvanceOptions);
    setTabOrder(cbAdvanceOptions, btnSearchNow);
    setTabOrder(btnSearchNow, frmCenterView->wbMain);
}

void TfrmMain::ConnectActions()
{
    connect(actOpen, &QAction::triggered, this, &TfrmMain::actOpenExecute);
    connect(actOption, &QAction::triggered, this, &TfrmMain::actOptionExecute);
    connect(actExit, &QAction::triggered, this, [this] { Exit(); });
    connect(actAlwaysOnTop, &QAction::triggered, this, [this] { SetAlwaysOnTop(!FAlwaysOnTop); });
    connect(actDownloadList, &QAction::triggered, this, [this] { ShowDownloadList(!FListVisibled); });
    connect(actHotSongs, &QAction::triggered, this, [this] { frmCenterView->ShowHotSongs(); });
    connect(actCategory, &QAction::triggered, this, [this] { frmCenterView->ShowCategory(); });
    connect(actHelp, &QAction::triggered, this, [this] { FEngine.ShowPage(QStringLiteral("help")); });
    connect(actHome, &QAction::triggered, this, [this] { FEngine.ShowPage(QStringLiteral("home")); });
    connect(actUpdate, &QAction::triggered, this, [this] { FEngine.AppUpdate(true); });
    connect(actAbout, &QAction::triggered, this, [this] { FEngine.AppAbout(); });
    connect(btnSearchNow, &QPushButton::clicked, this,
            [this] { StartSearch(frmSearchFrame->Keyword(), 1); });
    // The status line follows every task's state.
    connect(mdDownloader, &TMultiDownloader::OnStateChanged, this, [this] { UpdateStatusInfo(); });
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!FInited)
        FormShow();
}

void TfrmMain::FormShow()
{
    FInited = true;
    PlaceOnScreen();
    // The player page follows the first page of the centre view.
    if (frmPlayerFrame)
        connect(frmCenterView, &TfrmCenterView::OnPageLoaded, frmPlayerFrame, &TfrmPlayerFrame::LoadPage,
                Qt::SingleShotConnection);
    frmCenterView->ShowWelcome();
    FCurrentInfo.DownloadListFileName =
        JoinPath(FEngine.Settings().UserDataPath(), QStringLiteral("downloadlist.sav"));
    // Held by another program: the window works without the list file.
    if (!FDownloads->RestoreDownloadList(FCurrentInfo.DownloadListFileName))
        FCurrentInfo.DownloadListFileName.clear();
    ShowDownloadList(FEngine.Settings().GetSettingBool(QStringLiteral("Settings.DownloadListVisible")));
    UpdateStatusInfo();
    frmSearchFrame->cbKeyword->setFocus();
}

void TfrmMain::PlaceOnScreen()
{
    const QScreen *shown = screen();
    if (!shown)
        return;
    // A window larger than the screen starts at its top left, so its title bar can be reached.
    const QRect area = shown->availableGeometry();
    const QSize frame = frameGeometry().size();
    move(qMax(area.left(), area.left() + (area.width() - frame.width()) / 2),
         qMax(area.top(), area.top() + (area.height() - frame.height()) / 2));
}

void TfrmMain::StartInTray()
{
    if (!FInited)
        FormShow();
}

void TfrmMain::actOpenExecute()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TfrmMain::actOptionExecute()
{
    TfrmSettings dialog(FEngine, *mdDownloader, this);
    ApplyMainSkin(&dialog);
    dialog.exec();
}

void TfrmMain::HideToTray()
{
    // Without a tray a hidden window could not be found again: it is minimised instead.
    if (TMainTray::Available())
        hide();
    else
        showMinimized();
}

void TfrmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Minimising is the desktop's own (the close button puts the window into the tray); a
    // maximised window, which the title bar does not offer, is taken back to its normal size.
    if (event->type() == QEvent::WindowStateChange && isMaximized())
        QTimer::singleShot(0, this, [this] {
            if (isMaximized())
                setWindowState(windowState() & ~Qt::WindowMaximized);
        });
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (FClosed) {
        event->accept();
        return;
    }
    if (!FExiting) {
        // The title bar's close button puts the window away; only Exit ends the program.
        event->ignore();
        HideToTray();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FClosed = true;
    event->accept();
    emit OnExitApplication();
}

bool TfrmMain::Exit()
{
    FExiting = true;
    close();
    FExiting = false;
    return FClosed;
}

bool TfrmMain::FormCloseQuery()
{
    // A song still fetched or converted would be cut short: asked first.
    if (!FDownloads->ConfirmExit())
        return false;
    Trace(QStringLiteral("Close Query"));
    // Only a limit that lets tasks run is kept: a stored 0 would stop every later download.
    if (mdDownloader->MaxTasks() > 0)
        FEngine.Settings().SetSettingInteger(QStringLiteral("Settings.MaxTasks"), mdDownloader->MaxTasks());
    FDownloads->Shutdown();
    return true;
}

bool TfrmMain::ShutdownQuietly()
{
    if (FSession->IsShutDown())
        return FSession->Shutdown();
    const bool saved = FSession->Shutdown();
    if (!saved) {
        const QString text = AppText(FEngine, QStringLiteral("MsgBox.ListSaveFailed"))
                                 .replace(QStringLiteral("{1}"), FSession->ListFile());
        Trace(text);
        std::fprintf(stderr, "velmaro: %s\n", text.toLocal8Bit().constData());
    }
    return saved;
}

void TfrmMain::ShowDownloadList(bool aVisible)
{
    FListVisibled = aVisible;
    FDownloads->RefreshList();
    pnlDownloadList->setVisible(aVisible);
    actDownloadList->setChecked(aVisible);
    FEngine.Settings().SetSettingBool(QStringLiteral("Settings.DownloadListVisible"), aVisible);
}

void TfrmMain::SetAlwaysOnTop(bool bValue)
{
    FAlwaysOnTop = bValue;
    actAlwaysOnTop->setChecked(bValue);
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, bValue);
    // Changing a window flag hides the window; bring it back as it was.
    if (visible)
        show();
}

void TfrmMain::btnAdvSearchClick()
{
    const std::optional<QString> text = AdvancedSearchText(
        AppText(FEngine, QStringLiteral("Text.AdvanceSearch")), edtArtist->text(), edtTitle->text(),
        edtAlbum->text(), cbbEdition->currentIndex(), cbbEdition->currentText());
    if (!text) {
        FEngine.ShowMessageEx(QStringLiteral("MsgBox.NoEnterAdvKeywords"), PromptButtons::Ok,
                              PromptKind::Information);
        return;
    }
    StartSearch(*text, 1);
}

// The road of a page link, after the centre view took it (split in core/browse/ActionLink,
// judged by the link rule of core/browse/PagePolicy) and CarryOutAction made the one call here.
// A Download goes on to Download (MainDownload.cpp): the question about a song already made or
// queued, then the download windows' relay (gui/download/DownloadRelay) runs the options dialog
// and hands the song to the task intake (core/download/TaskIntake), which appends the task to
// the download manager (core/download/MultiDownloader); when its fetch has finished, the
// download events (core/download/DownloadEvents) convert and tag the file (core/media) and the
// task's row in the list view (gui/download) shows the final state.
bool TfrmMain::DoUrlAction(const TUrlInfo &info)
{
    FCurrentInfo.URLInfo = info;
    switch (info.Action) {
    case UA_NONE:
        return false;
    case UA_PLAY:
        Play(info);
        ExecPageScript(QStringLiteral("ShowIcon(%1);").arg(info.PId));
        break;
    case UA_DOWNLOAD:
        Download(info);
        break;
    case UA_FLIPPAGE:
        StartSearch(FCurrentInfo.Keyword, info.Page);
        break;
    case UA_SEARCH:
        frmSearchFrame->SetKeyword(FCurrentInfo.Keyword);
        StartSearch(FCurrentInfo.Keyword, 1);
        break;
    }
    emit OnUrlAction(info);
    return true;
}

void TfrmMain::ShowCategoryPage(const QString &strCategoryId, const QString &strCategoryPage)
{
    frmCenterView->ShowCategoryPage(strCategoryId, strCategoryPage);
}

void TfrmMain::ShowCategoryList()
{
    frmCenterView->ShowCategory();
}

void TfrmMain::StartSearch(const QString &strKeyword, int iPage)
{
    if (IsBlankKeyword(strKeyword, AppText(FEngine, QStringLiteral("Text.BlankKeyWord")))) {
        FEngine.ShowMessageEx(QStringLiteral("MsgBox.NoEnterKeyword"), PromptButtons::Ok,
                              PromptKind::Information);
        return;
    }
    // GetMDInfo tells the user itself when the service parameters are missing.
    if (!FCurrentInfo.GetMDInfo())
        return;
    frmSearchFrame->SetKeyword(strKeyword);
    FCurrentInfo.Keyword = SearchKeywordOf(strKeyword, AppText(FEngine, QStringLiteral("Text.AdvanceSearch")));
    FCurrentInfo.PID = -1;
    FCurrentInfo.Page = iPage;
    frmSearchFrame->SaveKeyword(strKeyword);
    frmSearchFrame->LoadKeywords();
    frmCenterView->ShowSearch(FCurrentInfo.Keyword, iPage);
    frmCenterView->SetActivePage(frmCenterView->tsResult);
}

void TfrmMain::UpdateStatusInfo()
{
    frmStatus->SetStatusInfo(FTaskIntake->StatusInfoText());
    emit OnStatusInfoUpdated();
}

void TfrmMain::ExecPageScript(const QString &strScript)
{
    frmCenterView->ExecPageScript(strScript);
}

void TfrmMain::ApplyMainSkin(QWidget *aForm)
{
    // The skin is the application's style sheet; a window with a sheet of its own passes it on.
    if (aForm != this && !styleSheet().isEmpty())
        aForm->setStyleSheet(styleSheet());
}

void TfrmMain::OnCmdFile(const QString &strParam)
{
    const QString param = strParam.trimmed();
    if (param.isEmpty())
        return;
    actOpenExecute();
    if (IsActionUrl(param)) {
        // The same road as a click on the link in a page.
        RouteActionLink(param, FCurrentInfo, *this);
        return;
    }
    StartSearch(param, 1);
}

} // namespace velmaro
