#include "main/MainWindow.h"

#include "frame/CLEngine.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace velmaro {

namespace {

QWidget *MakePanel(const char *name, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    return panel;
}

// A container that holds exactly one docked frame.
QWidget *MakeContainer(const char *name, QWidget *parent)
{
    QWidget *panel = MakePanel(name, parent);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return panel;
}

} // namespace

TfrmMain::TfrmMain(TCLEngine &engine, QWidget *parent)
    : QMainWindow(parent), FEngine(engine)
{
    setObjectName(QStringLiteral("frmMain"));
    CreateActions();
    CreateMenus();
    CreateLayout();
    setMinimumSize(890, 600);
    resize(890, 760);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::Dock(QWidget *aContainer, QWidget *aFrame)
{
    aFrame->setParent(aContainer);
    aContainer->layout()->addWidget(aFrame);
    aFrame->show();
}

QAction *TfrmMain::MakeAction(const char *name, const QString &caption)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void TfrmMain::CreateActions()
{
    actOpen = MakeAction("actOpen", QStringLiteral("Open..."));
    actOption = MakeAction("actOption", QStringLiteral("&Options..."));
    actExit = MakeAction("actExit", QStringLiteral("&Exit"));
    actAlwaysOnTop = MakeAction("actAlwaysOnTop", QStringLiteral("&Always On Top"));
    actAlwaysOnTop->setCheckable(true);
    actDownloadList = MakeAction("actDownloadList", QStringLiteral("Download List"));
    actDownloadList->setCheckable(true);
    actHotSongs = MakeAction("actHotSongs", QStringLiteral("&Hot Songs"));
    actCategory = MakeAction("actCategory", QStringLiteral("&Categories"));
    actClearFinishedTask = MakeAction("actClearFinishedTask", QStringLiteral("Clear &Completed"));
    actClearAll = MakeAction("actClearAll", QStringLiteral("&Remove All"));
    actOpenFile = MakeAction("actOpenFile", QStringLiteral("&Open Destination File"));
    actOpenContainingFolder =
        MakeAction("actOpenContainingFolder", QStringLiteral("Open Destination &Folder"));
    actRemoveTask = MakeAction("actRemoveTask", QStringLiteral("&Remove Task"));
    actMoveUp = MakeAction("actMoveUp", QStringLiteral("Move &Up"));
    actMoveDown = MakeAction("actMoveDown", QStringLiteral("Move &Down"));
    actRestart = MakeAction("actRestart", QStringLiteral("&Download again"));
    actHelp = MakeAction("actHelp", QStringLiteral("&Help Center..."));
    actHome = MakeAction("actHome", QStringLiteral("Home &Page..."));
    actUpdate = MakeAction("actUpdate", QStringLiteral("&Update..."));
    actAbout = MakeAction("actAbout", QStringLiteral("&About..."));
    actRepeatOff = MakeAction("actRepeatOff", QStringLiteral("Repeat Off"));
    actRepeatOne = MakeAction("actRepeatOne", QStringLiteral("Repeat One"));
    actRepeatAll = MakeAction("actRepeatAll", QStringLiteral("Repeat All"));
    auto *repeat = new QActionGroup(this);
    for (QAction *a : {actRepeatOff, actRepeatOne, actRepeatAll}) {
        a->setCheckable(true);
        repeat->addAction(a);
    }
    actSkin = MakeAction("actSkin", QStringLiteral("Change &Skin"));
    actLanguage = MakeAction("actLanguage", QStringLiteral("Change &Language"));
    actGetMoreLanguage = MakeAction("actGetMoreLanguage", QStringLiteral("&More Languages..."));
    for (QAction *a : {actSkin, actLanguage, actGetMoreLanguage})
        a->setVisible(false);
}

void TfrmMain::CreateMenus()
{
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("miFile"));
    mnuFile->addSeparator();
    mnuFile->addAction(actExit);

    mnuView = menuBar()->addMenu(QStringLiteral("&View"));
    mnuView->setObjectName(QStringLiteral("miView"));
    mnuView->addAction(actAlwaysOnTop);
    mnuView->addAction(actDownloadList);
    mnuView->addSeparator();
    mnuView->addAction(actHotSongs);
    mnuView->addAction(actCategory);
    mnuView->addSeparator();
    mnuView->addAction(actSkin);
    mnuView->addAction(actLanguage);
    mnuView->addAction(actGetMoreLanguage);

    mnuTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    mnuTools->setObjectName(QStringLiteral("miTools"));
    mnuTools->addAction(actClearFinishedTask);
    mnuTools->addAction(actClearAll);
    mnuTools->addSeparator();
    mnuTools->addAction(actOption);

    mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("miHelp"));
    mnuHelp->addAction(actHelp);
    mnuHelp->addAction(actHome);
    mnuHelp->addSeparator();
    mnuHelp->addAction(actUpdate);
    mnuHelp->addSeparator();
    mnuHelp->addAction(actAbout);

    // Lives in the tray menu; hidden until the tray exists.
    mnuRepeatMode = new QMenu(QStringLiteral("&Repeat Mode"), this);
    mnuRepeatMode->setObjectName(QStringLiteral("miRepeatMode"));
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
    pnlSearchContainer->setFixedWidth(200);
    auto *searchLayout = new QVBoxLayout(pnlSearchContainer);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    pnlNormal = MakePanel("pnlNormal", pnlSearchContainer);
    auto *normalLayout = new QVBoxLayout(pnlNormal);
    normalLayout->setContentsMargins(4, 4, 4, 4);
    pnlSearch = MakeContainer("pnlSearch", pnlNormal);
    normalLayout->addWidget(pnlSearch);
    normalLayout->addStretch(1);
    searchLayout->addWidget(pnlNormal);
    work->addWidget(pnlSearchContainer);
    pnlCenterView = MakeContainer("pnlCenterView", pnlCMain);
    work->addWidget(pnlCenterView, 1);
    cmain->addLayout(work, 1);

    pnlPlayer = MakePanel("pnlPlayer", pnlCMain);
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
    lblDownloadList->setText(QStringLiteral("<a href=\"#list\">Download List</a>"));
    lblDownloadList->setTextInteractionFlags(Qt::LinksAccessibleByMouse
                                             | Qt::LinksAccessibleByKeyboard);
    lblDownloadList->setAccessibleName(QStringLiteral("Download List"));
    connect(lblDownloadList, &QLabel::linkActivated, actDownloadList, &QAction::trigger);
    statusLayout->addWidget(lblDownloadList);
    cmain->addWidget(pnlStatus);

    pnlDownloadList = MakeContainer("pnlDownloadList", splBottom);
    pnlDownloadList->setMinimumHeight(60);
    splBottom->addWidget(pnlCMain);
    splBottom->addWidget(pnlDownloadList);
    splBottom->setStretchFactor(0, 1);
    splBottom->setSizes({635, 125});

    setCentralWidget(central);
}

} // namespace velmaro
