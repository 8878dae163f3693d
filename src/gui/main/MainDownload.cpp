// TfrmMain::Download: the download options dialog for one song, and its task when the user
// confirms; the download list docked into its panel. The download windows do the work.
#include "main/MainWindow.h"

#include "common/FileUtils.h"
#include "download/DownloadRelay.h"
#include "frame/CLEngine.h"
#include "frame/CLSettings.h"
#include "main/TrayIcon.h"

namespace velmaro {

void TfrmMain::PlaceDownloadList()
{
    if (!FDownloads) {
        const TDownloadActions actions{actOpenFile, actOpenContainingFolder, actRestart, actRemoveTask,
                                       actMoveUp, actMoveDown, actClearFinishedTask, actClearAll};
        FDownloads = new TDownloadRelay(FEngine, *FSession, actions, this);
        // The service address comes with the search's parameters; the setting until then.
        FDownloads->DownloadURL = [this] {
            const QString url = FCurrentInfo.MDInfo.Value(QStringLiteral("DownloadURL"));
            return url.isEmpty() ? FEngine.Settings().GetSettingString(QStringLiteral("DownloadURL")) : url;
        };
        if (FTray)
            FDownloads->SetTrayIcon(FTray->spTrayIcon);
        connect(FDownloads, &TDownloadRelay::StatusTextChanged, this, [this] { UpdateStatusInfo(); });
        connect(FDownloads, &TDownloadRelay::ShowListRequested, this, [this] { ShowDownloadList(true); });
        connect(this, &TfrmMain::OnStatusInfoUpdated, FDownloads->View(), &TfrmDownloadList::CheckAct);
    }
    Dock(pnlDownloadList, FDownloads->View());
    ApplyMainSkin(FDownloads->View());
}

void TfrmMain::Download(const TUrlInfo &info)
{
    if (!FDownloads || !FDownloads->Download(info))
        return;
    ExecPageScript(QStringLiteral("ShowDIcon(") + QString::number(info.PId) + QStringLiteral(");"));
}

} // namespace velmaro
