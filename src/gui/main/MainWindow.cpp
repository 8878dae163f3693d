/*
 * Builds the main window and keeps its texts in the current language. The constructor creates the
 * download session first and keeps raw pointers to its manager and intake. It then builds actions,
 * menus, layout, search panels and tray in that order, because each step uses widgets made by the
 * one before, and it places the frames only after that. Every caption is looked up through the
 * widget's object name under the form name, so each name is set before its caption is read. The
 * advanced search panel slides over the normal one, moved by two 10 ms timers, and the destructor
 * shuts the session down quietly, then deletes the frames before the session.
 */
#include "gui/main/MainWindow.h"

#include "gui/browse/CenterView.h"
#include "gui/browse/SearchFrame.h"
#include "core/common/FileUtils.h"
#include "gui/download/DownloadRelay.h"
#include "core/download/DownloadSession.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskIntake.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "gui/lang/CLMultiLang.h"
#include "core/lang/CLMultiLangData.h"
#include "core/lang/CLMultiLangLan.h"
#include "gui/lang/FormText.h"
#include "gui/main/StatusFrame.h"
#include "gui/main/TrayIcon.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

// The icon is compiled into the windows' static library: the linker keeps it only when asked.
static void InitWindowResources()
{
    // Registers the resource set compiled in under this name; it must run before the
    // ":/velmaro/velmaro.svg" path is read, which is why the constructor calls it just before
    // setting the icon.
    Q_INIT_RESOURCE(velmaro);
}

namespace velmaro {

namespace {

// Set by the constructor and cleared by the destructor only while it still points at that window;
// frmMain() returns null before construction and after destruction.
TfrmMain *g_mainWindow = nullptr;
// The form name under which every caption and text list of this window is looked up in the
// language data.
const QString KForm = QStringLiteral("TfrmMain");

QWidget *MakePanel(const char *name, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

// A container that holds exactly one docked frame.
QWidget *MakeContainer(const char *name, QWidget *parent)
{
    // Dock adds frames through the container's layout(), so frames may only be docked into panels
    // made here; zero margins and spacing let the docked frame fill the whole panel.
    QWidget *panel = MakePanel(name, parent);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

QString StripMnemonic(QString strText)
{
    // Removes each '&' not followed by another '&': "&Artist" becomes "Artist", and in "A&&B" the
    // first '&' is kept (the lookahead fails) while the second goes, giving "A&B".
    return strText.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

} // namespace

TfrmMain *frmMain()
{
    return g_mainWindow;
}

// The settings and app-string callbacks capture the engine by reference, so the engine must
// outlive this window and its current info.
TfrmMain::TfrmMain(TCLEngine &engine, QWidget *parent)
    : QMainWindow(parent),
      FEngine(engine),
      FCurrentInfo([&engine](const QString &name) { return engine.Settings().GetSettingString(name); },
                   &engine, [&engine](const QString &key) { return engine.GetAppString(key); })
{
    setObjectName(QStringLiteral("frmMain"));
    // From here on frmMain() returns this window, also during the rest of construction.
    g_mainWindow = this;
    setWindowTitle(FEngine.GetAppString(QStringLiteral("AppName")));
    InitWindowResources();
    setWindowIcon(QIcon::fromTheme(QStringLiteral("velmaro"), QIcon(QStringLiteral(":/velmaro/velmaro.svg"))));
    // Created before the actions and frames: ConnectActions connects to mdDownloader, and both
    // mdDownloader and FTaskIntake point into the session until FSession is reset in the
    // destructor.
    FSession = std::make_unique<TDownloadSession>(
        FEngine.Settings(), &FEngine, [this](const QString &key) { return AppText(FEngine, key); },
        GetProgramFolderNoSlash());
    mdDownloader = &FSession->Manager();
    mdDownloader->setObjectName(QStringLiteral("mdDownloader"));
    FTaskIntake = &FSession->Intake();
    // Order matters: menus add the actions, the layout makes the panels the search panels fill,
    // and the tray menu adds mnuRepeatMode from CreateMenus.
    CreateActions();
    CreateMenus();
    CreateLayout();
    CreateSearchPanels();
    CreateTray();
    ConnectActions();
    // The 760 height matches the splitter's initial sizes of 635 and 125.
    setMinimumSize(890, 600);
    resize(890, 760);
    // The title bar offers minimise and close; the window is not maximised (changeEvent).
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    // Needs the containers from CreateLayout and pnlSearch from CreateSearchPanels to dock its
    // frames into.
    PlaceWindow();
    // The start's parameter, or one a later start hands over, arrives from the engine.
    connect(&FEngine, &TCLEngine::OnCmdFile, this, &TfrmMain::OnCmdFile);
    ApplyMainSkin(this);
    // A stored height is used only when positive and is raised to the 600 minimum: a stored 500
    // gives 600, and 0 or a missing value keeps 760; the width stays 890.
    const int height = FEngine.Settings().GetSettingInteger(QStringLiteral("MainForm.Height"));
    if (height > 0)
        resize(width(), qMax(height, minimumHeight()));

    // Last, when every component exists: the texts of the current language, now and after
    // every language load.
    FMultiLang = new TCLMultiLang(this, &FEngine.LangData());
    // Connected and then called at once, so the texts are right both now and after each later
    // language load.
    connect(FMultiLang, &TCLMultiLang::OnChangeLanguage, this, &TfrmMain::LanguageApplied);
    LanguageApplied();
}

// Applies the texts that Caption-based creation alone does not refresh: the welcome label's old
// name, accessible names and the status or tray hint.
void TfrmMain::LanguageApplied()
{
    // Language files made before the welcome label had its own name call it lblHint.
    QString lines;
    TCLMultiLangLan &current = FEngine.LangData().CurrentLan();
    // Only when the language lacks Lines under the label's current name but has them under
    // lblHint; if the current name has Lines, this method leaves the label alone.
    if (!current.GetProp(KForm, spskntxtlblInfo->objectName(), QStringLiteral("Lines"), lines)
        && current.GetProp(KForm, QStringLiteral("lblHint"), QStringLiteral("Lines"), lines))
        spskntxtlblInfo->setText(FormTextList(FEngine, KForm, QStringLiteral("lblHint"), QStringLiteral("Lines")).join(u'\n'));
    // Names for screen readers follow the captions they are made from.
    lblDownloadList->setAccessibleName(StripMnemonic(Caption(lblDownloadList->objectName())));
    // Each buddy gets its label's text without mnemonic or colons, so "&Artist:" gives the
    // accessible name "Artist"; labels that are not found or have no buddy are skipped.
    for (const char *name : {"lblArtist", "lblTitle", "lblAlbum", "lblEdition"}) {
        const auto *label = pnlAdv->findChild<QLabel *>(QLatin1StringView(name));
        if (label && label->buddy())
            label->buddy()->setAccessibleName(StripMnemonic(label->text()).remove(u':'));
    }
    // The status line's words are the language's too (this also brings the tray's hint).
    if (FInited)
        UpdateStatusInfo();
    else
        UpdateTrayHint();
}

// Called from LanguageApplied in the constructor, after CreateTray has run, and on every status
// change; the check covers a call before the tray exists.
void TfrmMain::UpdateTrayHint()
{
    if (!FTray)
        return;
    const QString hint = Caption(QStringLiteral("spTrayIcon"), QStringLiteral("Hint"));
    // frmStatus is null until PlaceWindow; the tooltip is then the hint alone, as it is for an
    // empty status, otherwise the hint and the status on two lines.
    const QString status = frmStatus ? frmStatus->StatusInfo() : QString();
    FTray->SetToolTip(status.isEmpty() ? hint : hint + u'\n' + status);
}

TfrmMain::~TfrmMain()
{
    // Whatever ended the program, the tasks end the one way (nothing happens the second time).
    ShutdownQuietly();
    // The frames report into this window and its current info: they go first.
    delete FDownloads;
    FDownloads = nullptr;
    delete frmCenterView;
    frmCenterView = nullptr;
    delete frmSearchFrame;
    frmSearchFrame = nullptr;
    delete frmStatus;
    frmStatus = nullptr;
    // Reset only after the frames are gone; from here mdDownloader and FTaskIntake no longer point
    // at live objects.
    FSession.reset();
    // Cleared only if no other window has taken the global in the meantime.
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

// The container must have a layout, which MakeContainer provides; show() is needed because a
// widget given a new parent stays hidden until shown.
void TfrmMain::Dock(QWidget *aContainer, QWidget *aFrame)
{
    aFrame->setParent(aContainer);
    aContainer->layout()->addWidget(aFrame);
    aFrame->show();
}

QString TfrmMain::Caption(const QString &strComp, const QString &strProp)
{
    return FormText(FEngine, KForm, strComp, strProp);
}

// The object name doubles as the caption key; the window owns the action through its parent.
QAction *TfrmMain::MakeAction(const char *name)
{
    auto *action = new QAction(this);
    action->setObjectName(QString::fromLatin1(name));
    action->setText(Caption(action->objectName()));
    return action;
}

void TfrmMain::CreateActions()
{
    actOpen = MakeAction("actOpen");
    actOption = MakeAction("actOption");
    actExit = MakeAction("actExit");
    // The platform's standard quit key runs the same Exit path as the menu item.
    actExit->setShortcut(QKeySequence::Quit);
    actAlwaysOnTop = MakeAction("actAlwaysOnTop");
    actAlwaysOnTop->setCheckable(true);
    actDownloadList = MakeAction("actDownloadList");
    actDownloadList->setCheckable(true);
    actHotSongs = MakeAction("actHotSongs");
    actCategory = MakeAction("actCategory");
    actClearFinishedTask = MakeAction("actClearFinishedTask");
    actClearAll = MakeAction("actClearAll");
    actOpenFile = MakeAction("actOpenFile");
    actOpenContainingFolder = MakeAction("actOpenContainingFolder");
    actRemoveTask = MakeAction("actRemoveTask");
    actMoveUp = MakeAction("actMoveUp");
    actMoveDown = MakeAction("actMoveDown");
    actRestart = MakeAction("actRestart");
    actHelp = MakeAction("actHelp");
    actHome = MakeAction("actHome");
    actUpdate = MakeAction("actUpdate");
    actAbout = MakeAction("actAbout");
    actRepeatOff = MakeAction("actRepeatOff");
    actRepeatOne = MakeAction("actRepeatOne");
    actRepeatAll = MakeAction("actRepeatAll");
    // A QActionGroup is exclusive by default, so checking one repeat mode unchecks the others; the
    // player's repeat hook triggers these three by mode 1 to 3 (1 is actRepeatOff).
    auto *repeat = new QActionGroup(this);
    for (QAction *a : {actRepeatOff, actRepeatOne, actRepeatAll}) {
        a->setCheckable(true);
        repeat->addAction(a);
    }
    actSkin = MakeAction("actSkin");
    actLanguage = MakeAction("actLanguage");
    actGetMoreLanguage = MakeAction("actGetMoreLanguage");
    // Hidden, though they are still added to the View menu below.
    for (QAction *a : {actSkin, actLanguage, actGetMoreLanguage})
        a->setVisible(false);
}

void TfrmMain::CreateMenus()
{
    // The name is set before Caption so the lookup uses it; menus are created with an empty title
    // for that reason.
    auto menu = [this](QMenu *m, const char *name) {
        m->setObjectName(QString::fromLatin1(name));
        m->setTitle(Caption(m->objectName()));
        return m;
    };
    mnuFile = menu(menuBar()->addMenu(QString()), "miFile");
    mnuFile->addSeparator();
    mnuFile->addAction(actExit);

    mnuView = menu(menuBar()->addMenu(QString()), "miView");
    mnuView->addAction(actAlwaysOnTop);
    mnuView->addAction(actDownloadList);
    mnuView->addSeparator();
    mnuView->addAction(actHotSongs);
    mnuView->addAction(actCategory);
    mnuView->addSeparator();
    mnuView->addAction(actSkin);
    mnuView->addAction(actLanguage);
    mnuView->addAction(actGetMoreLanguage);

    mnuTools = menu(menuBar()->addMenu(QString()), "miTools");
    mnuTools->addAction(actClearFinishedTask);
    mnuTools->addAction(actClearAll);
    mnuTools->addSeparator();
    mnuTools->addAction(actOption);

    mnuHelp = menu(menuBar()->addMenu(QString()), "miHelp");
    mnuHelp->addAction(actHelp);
    mnuHelp->addAction(actHome);
    mnuHelp->addSeparator();
    mnuHelp->addAction(actUpdate);
    mnuHelp->addSeparator();
    mnuHelp->addAction(actAbout);

    // Lives in the tray menu, hidden until the player offers repeat modes.
    mnuRepeatMode = menu(new QMenu(this), "miRepeatMode");
    mnuRepeatMode->addAction(actRepeatOff);
    mnuRepeatMode->addAction(actRepeatOne);
    mnuRepeatMode->addAction(actRepeatAll);
}

void TfrmMain::CreateLayout()
{
    auto *central = MakePanel("pnlClient", this);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Top pane holds the search, page, player and status; bottom pane the download list. Neither
    // pane can be collapsed to zero.
    splBottom = new QSplitter(Qt::Vertical, central);
    splBottom->setObjectName(QStringLiteral("splBottom"));
    splBottom->setHandleWidth(10);
    splBottom->setChildrenCollapsible(false);
    outer->addWidget(splBottom);

    pnlCMain = MakePanel("pnlCMain", splBottom);
    auto *cmain = new QVBoxLayout(pnlCMain);
    cmain->setContentsMargins(0, 0, 0, 0);
    cmain->setSpacing(0);

    auto *work = new QHBoxLayout();
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(0);
    pnlSearchContainer = MakePanel("pnlSearchContainer", pnlCMain);
    // The 200 px width matches the advanced panel's width, so the sliding panel covers the normal
    // one exactly.
    pnlSearchContainer->setFixedWidth(200);
    auto *searchLayout = new QVBoxLayout(pnlSearchContainer);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    pnlNormal = MakePanel("pnlNormal", pnlSearchContainer);
    searchLayout->addWidget(pnlNormal);
    work->addWidget(pnlSearchContainer);
    pnlCenterView = MakeContainer("pnlCenterView", pnlCMain);
    work->addWidget(pnlCenterView, 1);
    cmain->addLayout(work, 1);

    pnlPlayer = MakePanel("pnlPlayer", pnlCMain);
    // Matches the 70 px player height that PlaceWindow stores in the current info.
    pnlPlayer->setFixedHeight(70);
    auto *playerLayout = new QVBoxLayout(pnlPlayer);
    playerLayout->setContentsMargins(0, 0, 0, 0);
    pnlPlayerContainer = MakeContainer("pnlPlayerContainer", pnlPlayer);
    playerLayout->addWidget(pnlPlayerContainer);
    cmain->addWidget(pnlPlayer);

    pnlStatus = MakePanel("pnlStatus", pnlCMain);
    pnlStatus->setFixedHeight(28);
    auto *statusLayout = new QHBoxLayout(pnlStatus);
    statusLayout->setContentsMargins(0, 0, 4, 0);
    pnlStatusInfo = MakeContainer("pnlStatusInfo", pnlStatus);
    pnlStatusInfo->setFixedWidth(344);
    statusLayout->addWidget(pnlStatusInfo);
    statusLayout->addStretch(1);
    lblDownloadList = new QLabel(pnlStatus);
    lblDownloadList->setObjectName(QStringLiteral("lblDownloadList"));
    lblDownloadList->setTextFormat(Qt::RichText);
    const QString listCaption = Caption(QStringLiteral("lblDownloadList"));
    // The caption is escaped before going into rich text, so a '<' or '&' in a translation shows
    // literally; the href only serves to raise linkActivated.
    lblDownloadList->setText(QStringLiteral("<a href=\"#list\">%1</a>").arg(listCaption.toHtmlEscaped()));
    lblDownloadList->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Tab focus makes the link the last stop of the keyboard flow set in PlaceWindow.
    lblDownloadList->setFocusPolicy(Qt::TabFocus);
    lblDownloadList->setAccessibleName(StripMnemonic(listCaption));
    // The link's string argument is dropped; the action toggles the list like the menu item does.
    connect(lblDownloadList, &QLabel::linkActivated, actDownloadList, &QAction::trigger);
    statusLayout->addWidget(lblDownloadList);
    cmain->addWidget(pnlStatus);

    pnlDownloadList = MakeContainer("pnlDownloadList", splBottom);
    pnlDownloadList->setMinimumHeight(60);
    splBottom->addWidget(pnlCMain);
    splBottom->addWidget(pnlDownloadList);
    // Extra height goes to the top pane, so the list keeps its size when the window grows; 635
    // plus 125 is the window's 760.
    splBottom->setStretchFactor(0, 1);
    splBottom->setSizes({635, 125});

    setCentralWidget(central);
}

void TfrmMain::CreateSearchPanels()
{
    // The normal panel: keyword box, "Advanced", the search button and a few words of help.
    auto *normal = new QVBoxLayout(pnlNormal);
    normal->setContentsMargins(8, 8, 8, 8);
    lblSearchTitle = new QLabel(Caption(QStringLiteral("lblSearchTitle")), pnlNormal);
    lblSearchTitle->setObjectName(QStringLiteral("lblSearchTitle"));
    // The same bold font is reused for the advanced panel's title.
    QFont bold = lblSearchTitle->font();
    bold.setBold(true);
    lblSearchTitle->setFont(bold);
    normal->addWidget(lblSearchTitle);
    pnlSearch = MakeContainer("pnlSearch", pnlNormal);
    normal->addWidget(pnlSearch);
    auto *row = new QHBoxLayout();
    cbAdvanceOptions = new QCheckBox(Caption(QStringLiteral("cbAdvanceOptions")), pnlNormal);
    cbAdvanceOptions->setObjectName(QStringLiteral("cbAdvanceOptions"));
    row->addWidget(cbAdvanceOptions);
    normal->addLayout(row);
    btnSearchNow = new QPushButton(Caption(QStringLiteral("btnSearchNow")), pnlNormal);
    btnSearchNow->setObjectName(QStringLiteral("btnSearchNow"));
    normal->addWidget(btnSearchNow);
    spskntxtlblInfo = new QLabel(pnlNormal);
    spskntxtlblInfo->setObjectName(QStringLiteral("spskntxtlblInfo"));
    spskntxtlblInfo->setWordWrap(true);
    // The language gives the help text as lines; they are joined with newlines.
    spskntxtlblInfo->setText(FormTextList(FEngine, KForm, QStringLiteral("spskntxtlblInfo"), QStringLiteral("Lines")).join(u'\n'));
    normal->addSpacing(12);
    normal->addWidget(spskntxtlblInfo);
    normal->addStretch(1);

    // The advanced panel slides over the normal one; it is placed by hand, not by a layout.
    pnlAdv = MakePanel("pnlAdv", pnlSearchContainer);
    pnlAdv->setAutoFillBackground(true);
    // Not in a layout: it starts fully above the container (y = -299), out of view, until the
    // slide-in moves it down.
    pnlAdv->setGeometry(0, -299, 200, 299);
    pnlAdv->hide();
    auto *adv = new QVBoxLayout(pnlAdv);
    adv->setContentsMargins(8, 8, 8, 8);
    auto *advTitle = new QLabel(Caption(QStringLiteral("lblAdvTitle")), pnlAdv);
    advTitle->setObjectName(QStringLiteral("lblAdvTitle"));
    advTitle->setFont(bold);
    adv->addWidget(advTitle);
    auto *form = new QFormLayout();
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto edit = [&](const char *name, const char *label) {
        auto *box = new QLineEdit(pnlAdv);
        box->setObjectName(QString::fromLatin1(name));
        auto *lbl = new QLabel(Caption(QString::fromLatin1(label)), pnlAdv);
        lbl->setObjectName(QString::fromLatin1(label));
        lbl->setBuddy(box);
        box->setAccessibleName(StripMnemonic(lbl->text()).remove(u':'));
        form->addRow(lbl, box);
        return box;
    };
    edtArtist = edit("edtArtist", "lblArtist");
    edtTitle = edit("edtTitle", "lblTitle");
    edtAlbum = edit("edtAlbum", "lblAlbum");
    cbbEdition = new QComboBox(pnlAdv);
    cbbEdition->setObjectName(QStringLiteral("cbbEdition"));
    // The items come from the language; btnAdvSearchClick passes both the index and the shown
    // text.
    cbbEdition->addItems(FormTextList(FEngine, KForm, QStringLiteral("cbbEdition")));
    auto *lblEdition = new QLabel(Caption(QStringLiteral("lblEdition")), pnlAdv);
    lblEdition->setObjectName(QStringLiteral("lblEdition"));
    lblEdition->setBuddy(cbbEdition);
    cbbEdition->setAccessibleName(StripMnemonic(lblEdition->text()).remove(u':'));
    form->addRow(lblEdition, cbbEdition);
    adv->addLayout(form);
    cbAdv = new QCheckBox(Caption(QStringLiteral("cbAdv")), pnlAdv);
    cbAdv->setObjectName(QStringLiteral("cbAdv"));
    // Starts checked; unchecking it slides the panel back, and tmrNormalTimer checks it again at
    // the end, ready for the next time.
    cbAdv->setChecked(true);
    adv->addWidget(cbAdv);
    btnAdvSearch = new QPushButton(Caption(QStringLiteral("btnAdvSearch")), pnlAdv);
    btnAdvSearch->setObjectName(QStringLiteral("btnAdvSearch"));
    adv->addWidget(btnAdvSearch);
    adv->addStretch(1);
    // At least its designed height, and tall enough for its controls in any font.
    pnlAdv->resize(200, qMax(299, pnlAdv->sizeHint().height()));
    // Enter in any box of the panel searches.
    for (QLineEdit *box : {edtArtist, edtTitle, edtAlbum})
        connect(box, &QLineEdit::returnPressed, this, &TfrmMain::btnAdvSearchClick);

    tmrAdv = new QTimer(this);
    tmrAdv->setObjectName(QStringLiteral("tmrAdv"));
    // With 30 px moved per tick, a 299 px panel slides fully in about ten ticks, roughly 100 ms.
    tmrAdv->setInterval(10);
    tmrNormal = new QTimer(this);
    tmrNormal->setObjectName(QStringLiteral("tmrNormal"));
    tmrNormal->setInterval(10);
    connect(tmrAdv, &QTimer::timeout, this, &TfrmMain::tmrAdvTimer);
    connect(tmrNormal, &QTimer::timeout, this, &TfrmMain::tmrNormalTimer);
    connect(cbAdvanceOptions, &QCheckBox::clicked, this, &TfrmMain::cbAdvanceOptionsClick);
    connect(cbAdv, &QCheckBox::clicked, this, &TfrmMain::cbAdvClick);
    connect(btnAdvSearch, &QPushButton::clicked, this, &TfrmMain::btnAdvSearchClick);
}

void TfrmMain::CreateTray()
{
    mnuTray = new QMenu(this);
    mnuTray->setObjectName(QStringLiteral("pmTray"));
    mnuTray->addAction(actOpen);
    mnuTray->addAction(actOption);
    mnuTray->addSeparator();
    mnuTray->addMenu(mnuRepeatMode)->setVisible(false);
    mnuTray->addSeparator();
    mnuTray->addAction(actHome);
    mnuTray->addAction(actUpdate);
    mnuTray->addAction(actHelp);
    mnuTray->addAction(actAbout);
    mnuTray->addSeparator();
    mnuTray->addAction(actExit);
    FTray = new TMainTray(mnuTray, windowTitle(), this);
    connect(FTray, &TMainTray::OnOpen, this, &TfrmMain::actOpenExecute);
}

void TfrmMain::cbAdvanceOptionsClick(bool bChecked)
{
    // Acts only on checking, and not while sliding in; a running slide-out is stopped and the
    // panel restarts fully above, at the container's current width, raised over the normal panel.
    if (!bChecked || tmrAdv->isActive())
        return;
    tmrNormal->stop();
    pnlAdv->setGeometry(0, -pnlAdv->height(), pnlSearchContainer->width(), pnlAdv->height());
    pnlAdv->show();
    pnlAdv->raise();
    tmrAdv->start();
}

void TfrmMain::tmrAdvTimer()
{
    // From -299, ten steps of 30 give y = 1, which snaps to 0. Unchecking the box lets the next
    // click check it again, and focus goes to the first box.
    pnlAdv->move(0, pnlAdv->y() + 30);
    if (pnlAdv->y() >= 0) {
        pnlAdv->move(0, 0);
        cbAdvanceOptions->setChecked(false);
        tmrAdv->stop();
        edtArtist->setFocus();
    }
}

void TfrmMain::cbAdvClick(bool bChecked)
{
    // Acts only on unchecking, and not while already sliding out; a running slide-in is stopped
    // first.
    if (bChecked || tmrNormal->isActive())
        return;
    tmrAdv->stop();
    tmrNormal->start();
}

void TfrmMain::tmrNormalTimer()
{
    // From 0 with height 299, ten steps give -300, which is at or beyond -299, so the panel hides;
    // its position is not snapped, because the next slide-in sets the geometry anew.
    pnlAdv->move(0, pnlAdv->y() - 30);
    if (pnlAdv->y() <= -pnlAdv->height()) {
        pnlAdv->hide();
        tmrNormal->stop();
        cbAdv->setChecked(true);
        cbAdvanceOptions->setFocus();
    }
}

} // namespace velmaro
