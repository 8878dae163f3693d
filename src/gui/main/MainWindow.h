#pragma once

#include "core/browse/ActionLink.h"
#include "core/song/CurrentInfo.h"
#include "core/song/UrlInfo.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;
class QWidget;

namespace velmaro {

class TCLEngine;
class TCLMultiLang;
class TDownloadRelay;
class TDownloadSession;
class TMainTray;
class TMultiDownloader;
class TTaskIntake;
class TfrmCenterView;
class TfrmSearchFrame;
class TfrmStatus;
class TfrmPlayerFrame;

// The program's only top-level window: menus, the working area and the containers the
// frames are docked into (centre view, keyword box, player, download list, status line). It is
// the handler of every link the centre view takes.
class TfrmMain : public QMainWindow, public IActionHandler {
    Q_OBJECT
public:
    explicit TfrmMain(TCLEngine &engine, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Puts a frame into one of the containers (its only child), filling it.
    static void Dock(QWidget *aContainer, QWidget *aFrame);

    // IActionHandler: where a page link the centre view took goes on (MainRoutines.cpp).
    // Carries out what a page link asks for; false for an action this program does not know.
    bool DoUrlAction(const TUrlInfo &info) override;
    void ShowCategoryPage(const QString &strCategoryId, const QString &strCategoryPage) override;
    void ShowCategoryList() override;
    // Opens the folder of the library's song made from that video (a result badge's link).
    void ShowSongFolder(const QString &strVideoId) override;
    // Checks the keyword and starts the search for one result page.
    void StartSearch(const QString &strKeyword, int iPage);
    // The download dialog for one song and, when confirmed, its task (the download windows).
    void Download(const TUrlInfo &info);
    // Plays one song of the result page (the player frame).
    void Play(const TUrlInfo &info);
    // The status line: how many tasks are running.
    void UpdateStatusInfo();
    // Runs a script in the result page (ShowIcon, ShowDIcon); failures are ignored.
    void ExecPageScript(const QString &strScript);
    // Gives a frame or dialog the main window's skin.
    void ApplyMainSkin(QWidget *aForm);
    void ShowDownloadList(bool aVisible);
    void SetAlwaysOnTop(bool bValue);
    // Ends the program: the close question when tasks run, then the close sequence. True
    // when the window closed.
    bool Exit();

    TCurrentInfo &CurrentInfo() { return FCurrentInfo; }
    TMultiDownloader &Downloader() { return *mdDownloader; }
    TTaskIntake &TaskIntake() { return *FTaskIntake; }
    // The tasks' life: the list file, the fetches, conversions and the one shutdown.
    TDownloadSession &Session() { return *FSession; }
    // The session's shutdown without a question, for every end that is not Exit (a signal,
    // the desktop session's end, another start's -s or -r). A list that could not be saved
    // is reported on standard error and in the trace, as no window may be waited for then.
    // True when the list was saved (or there was none to save).
    bool ShutdownQuietly();
    // The download list, its events, conversion and tags (the download windows).
    TDownloadRelay *Downloads() { return FDownloads; }
    bool Inited() const { return FInited; }
    bool AlwaysOnTop() const { return FAlwaysOnTop; }
    bool ListVisible() const { return FListVisibled; }
    // The applier that puts the language's [TfrmMain] texts into this window.
    TCLMultiLang *Applier() const { return FMultiLang; }

    TfrmCenterView *frmCenterView = nullptr;
    TfrmSearchFrame *frmSearchFrame = nullptr;
    TfrmStatus *frmStatus = nullptr;
    TfrmPlayerFrame *frmPlayerFrame = nullptr;
    TMainTray *FTray = nullptr;

    QLabel *lblSearchTitle = nullptr;
    QCheckBox *cbAdvanceOptions = nullptr;
    QPushButton *btnSearchNow = nullptr;
    QLabel *spskntxtlblInfo = nullptr;
    QWidget *pnlAdv = nullptr;
    QLineEdit *edtArtist = nullptr;
    QLineEdit *edtTitle = nullptr;
    QLineEdit *edtAlbum = nullptr;
    QComboBox *cbbEdition = nullptr;
    QCheckBox *cbAdv = nullptr;
    QPushButton *btnAdvSearch = nullptr;
    QTimer *tmrAdv = nullptr;
    QTimer *tmrNormal = nullptr;
    QMenu *mnuTray = nullptr;

public slots:
    // The first parameter that is not a switch, the program's own or one handed over by a
    // second instance: a zoz: link is acted on as a click on it, anything else searched for.
    void OnCmdFile(const QString &strParam);
    void actOpenExecute();
    // Started into the tray, never shown: what the first show does (the download list
    // restored and its tasks started as the options say) is done now.
    void StartInTray();

signals:
    // Every record DoUrlAction acted on (for the player, the list and tests).
    void OnUrlAction(const velmaro::TUrlInfo &info);
    // The close sequence has run and the window closed: the program may end.
    void OnExitApplication();
    // The task counts changed (the download list view updates its actions).
    void OnStatusInfoUpdated();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

public:

    QWidget *pnlCMain = nullptr;
    QWidget *pnlSearchContainer = nullptr;
    QWidget *pnlNormal = nullptr;
    QWidget *pnlSearch = nullptr;
    QWidget *pnlCenterView = nullptr;
    QWidget *pnlPlayer = nullptr;
    QWidget *pnlPlayerContainer = nullptr;
    QWidget *pnlStatus = nullptr;
    QWidget *pnlStatusInfo = nullptr;
    QLabel *lblDownloadList = nullptr;
    QSplitter *splBottom = nullptr;
    QWidget *pnlDownloadList = nullptr;

    QMenu *mnuFile = nullptr;
    QMenu *mnuView = nullptr;
    QMenu *mnuTools = nullptr;
    QMenu *mnuHelp = nullptr;
    QMenu *mnuRepeatMode = nullptr;

    QAction *actOpen = nullptr;
    QAction *actOption = nullptr;
    QAction *actExit = nullptr;
    QAction *actAlwaysOnTop = nullptr;
    QAction *actDownloadList = nullptr;
    QAction *actHotSongs = nullptr;
    QAction *actCategory = nullptr;
    QAction *actClearFinishedTask = nullptr;
    QAction *actClearAll = nullptr;
    QAction *actOpenFile = nullptr;
    QAction *actOpenContainingFolder = nullptr;
    QAction *actRemoveTask = nullptr;
    QAction *actMoveUp = nullptr;
    QAction *actMoveDown = nullptr;
    QAction *actRestart = nullptr;
    QAction *actHelp = nullptr;
    QAction *actHome = nullptr;
    QAction *actUpdate = nullptr;
    QAction *actAbout = nullptr;
    QAction *actRepeatOff = nullptr;
    QAction *actRepeatOne = nullptr;
    QAction *actRepeatAll = nullptr;
    QAction *actSkin = nullptr;
    QAction *actLanguage = nullptr;
    QAction *actGetMoreLanguage = nullptr;

protected:
    TCLEngine &FEngine;

private:
    QAction *MakeAction(const char *name);
    void CreateActions();
    void CreateMenus();
    void CreateLayout();
    void CreateSearchPanels();
    void CreateTray();
    void ConnectActions();
    void PlaceWindow();
    void PlacePlayerFrame(QWidget *aContainer);
    void PlaceDownloadList();
    void ConnectNotices(); // the download notices to the tray or the desktop; a click opens the list
    void FormShow();
    // The close question and sequence; false when the user keeps the window.
    bool FormCloseQuery();
    void HideToTray();
    // After the language's texts are in: what the window composes from them itself.
    void LanguageApplied();
    // The tray icon's hint: the program's name and the status line under it.
    void UpdateTrayHint();
    // Centred on the screen it opens on, its title bar kept on that screen.
    void PlaceOnScreen();
    void cbAdvanceOptionsClick(bool bChecked);
    void cbAdvClick(bool bChecked);
    void tmrAdvTimer();
    void tmrNormalTimer();
    void btnAdvSearchClick();
    void actOptionExecute();
    QString Caption(const QString &strComp, const QString &strProp = QStringLiteral("Caption"));

    TCurrentInfo FCurrentInfo;
    std::unique_ptr<TDownloadSession> FSession;
    TMultiDownloader *mdDownloader = nullptr;
    TTaskIntake *FTaskIntake = nullptr;
    TDownloadRelay *FDownloads = nullptr;
    bool FAlwaysOnTop = false;
    bool FListVisibled = false;
    bool FInited = false;
    bool FExiting = false;
    bool FClosed = false;
    TCLMultiLang *FMultiLang = nullptr;
};

// The process-wide main window; nullptr when none exists.
TfrmMain *frmMain();

} // namespace velmaro
