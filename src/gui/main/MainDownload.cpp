// TfrmMain::Download: the download options dialog for one song, and its task when the user
// confirms; the download list docked into its panel. The download windows do the work.
#include "main/MainWindow.h"

#include "browse/CenterView.h"
#include "browse/SearchResult.h"
#include "common/FileUtils.h"
#include "download/DownloadRelay.h"
#include "frame/CLEngine.h"
#include "frame/CLSettings.h"
#include "main/TrayIcon.h"
#include "services/Notifier.h"

#include <QSystemTrayIcon>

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
        ConnectNotices();
    }
    Dock(pnlDownloadList, FDownloads->View());
    ApplyMainSkin(FDownloads->View());
}

void TfrmMain::ConnectNotices()
{
    // Where there is no tray to show it, the notice goes to the desktop's notification server;
    // a click on either opens the download list.
    auto *notifier = new TDesktopNotifier(FEngine.Settings().GetSettingString(QStringLiteral("App.Name")),
                                          QStringLiteral("velmaro"), FDownloads);
    connect(FDownloads, &TDownloadRelay::SongsFinishedNotice, notifier,
            [notifier](const QString &strTitle, const QString &strText) {
                if (!TMainTray::Available() || !QSystemTrayIcon::supportsMessages())
                    notifier->Notify(strTitle, strText);
            });
    const auto openList = [this] {
        actOpenExecute();
        ShowDownloadList(true);
    };
    connect(notifier, &TDesktopNotifier::OnClicked, this, openList);
    if (FTray)
        connect(FTray->spTrayIcon, &QSystemTrayIcon::messageClicked, this, openList);
}

void TfrmMain::Download(const TUrlInfo &linkInfo)
{
    // The link names its entry of the result page: the entry's picture becomes the cover.
    TUrlInfo info = linkInfo;
    if (info.Thumb.isEmpty())
        info.Thumb = EntryThumbnail(frmCenterView->Browser().SearchResult(), info.PId, info.Id);
    if (!FDownloads || !FDownloads->Download(info))
        return;
    ExecPageScript(QStringLiteral("ShowDIcon(") + QString::number(info.PId) + QStringLiteral(");"));
}

} // namespace velmaro
