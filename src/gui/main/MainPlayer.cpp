// The main window's side of the player: it creates and docks the player frame, and plays a
// song of the result page through it (stop, show the title, wait, then fetch and play the
// stream of info.Id).
#include "gui/main/MainWindow.h"

#include "gui/browse/CenterView.h"
#include "gui/browse/PlayerFrame.h"
#include "core/common/FileUtils.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "gui/main/StatusFrame.h"
#include "gui/services/Mpris.h"

#include <QAction>

namespace velmaro {

void TfrmMain::Play(const TUrlInfo &info)
{
    if (frmPlayerFrame)
        frmPlayerFrame->DoPlayAction(info);
}

void TfrmMain::PlacePlayerFrame(QWidget *aContainer)
{
    TPlayerHooks hooks;
    hooks.DoUrlAction = [this](const TUrlInfo &info) { return DoUrlAction(info); };
    hooks.Download = [this](const TUrlInfo &info) { Download(info); };
    hooks.RepeatAction = [this](int iMode) {
        QAction *actions[] = {actRepeatOff, actRepeatOne, actRepeatAll};
        actions[iMode - 1]->trigger();
    };
    hooks.DownloadListAction = [this] { actDownloadList->trigger(); };
    hooks.SetStatusInfo = [this](const QString &strInfo) {
        if (frmStatus)
            frmStatus->SetStatusInfo(strInfo);
    };
    hooks.SetBackInfo = [this] {
        if (frmStatus)
            frmStatus->SetBackInfo();
    };
    hooks.SearchList = [this]() -> const TSearchResult * {
        return frmCenterView ? &frmCenterView->Browser().SearchResult() : nullptr;
    };
    frmPlayerFrame = new TfrmPlayerFrame(FEngine, FCurrentInfo, GetProgramFolder(), std::move(hooks), aContainer);
    Dock(aContainer, frmPlayerFrame);
    BindRepeatActions(*frmPlayerFrame, actRepeatOff, actRepeatOne, actRepeatAll);
    // The page starts with repeat off; the menu shows the same.
    actRepeatOff->setChecked(true);
    // Media keys and the desktop's sound menu drive the same player; it goes with the frame.
    if (frmPlayerFrame->IsPlayerLoaded())
        new TMprisService(*frmPlayerFrame, FEngine.Settings().GetSettingString(QStringLiteral("App.Name")),
                          [this] { actOpenExecute(); }, [this] { actExit->trigger(); }, frmPlayerFrame);
}

} // namespace velmaro
