#pragma once

#include <QMainWindow>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QWidget;

namespace velmaro {

class TCLEngine;

// The program's only top-level window: menus, the working area and the containers the
// frames are docked into (centre view, keyword box, player, download list, status line).
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(TCLEngine &engine, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Puts a frame into one of the containers (its only child), filling it.
    static void Dock(QWidget *aContainer, QWidget *aFrame);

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
    QAction *MakeAction(const char *name, const QString &caption);
    void CreateActions();
    void CreateMenus();
    void CreateLayout();
};

} // namespace velmaro
