// TfrmMain::Download: the download options dialog for one song, and its task when the user
// confirms; the download list docked into its panel. The download windows do the work.
#include "gui/main/MainWindow.h"

#include "gui/browse/CenterView.h"
#include "core/browse/SearchResult.h"
#include "core/common/FileUtils.h"
#include "gui/download/DownloadRelay.h"
#include "core/download/DownloadSession.h"
#include "core/download/DuplicateGuard.h"
#include "core/song/SongLibrary.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "gui/lang/FormText.h"
#include "gui/main/TrayIcon.h"
#include "gui/services/NoticeRouter.h"
#include "gui/services/Notifier.h"

#include <QFileInfo>
#include <QSystemTrayIcon>

#include <cstdio>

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
    // The tray shows the notices where there is one, the desktop's notification server
    // otherwise; a click on either opens the download list.
    auto *notifier = new TDesktopNotifier(FEngine.Settings().GetSettingString(QStringLiteral("App.Name")),
                                          QStringLiteral("velmaro"), FDownloads);
    auto *notices = new TNoticeRouter(FTray ? FTray->spTrayIcon : nullptr, *notifier, {}, FDownloads);
    connect(FDownloads, &TDownloadRelay::SongsFinishedNotice, notices, &TNoticeRouter::Show);
    connect(FDownloads, &TDownloadRelay::SongFailedNotice, notices, &TNoticeRouter::Show);
    connect(notices, &TNoticeRouter::OnClicked, this, [this] {
        actOpenExecute();
        ShowDownloadList(true);
        // Tests that run the program wait for this line (as for the start's).
        if (qEnvironmentVariableIsSet("VELMARO_REPORT_START")) {
            std::printf("velmaro: download list shown for a notice\n");
            std::fflush(stdout);
        }
    });
}

void TfrmMain::Download(const TUrlInfo &linkInfo)
{
    if (!FDownloads)
        return;
    // The link names its entry of the result page: the entry's picture becomes the cover.
    TUrlInfo info = linkInfo;
    if (info.Thumb.isEmpty())
        info.Thumb = EntryThumbnail(frmCenterView->Browser().SearchResult(), info.PId, info.Id);
    // A song already made from this video, or already queued, is not copied without asking.
    const TDuplicate duplicate = FindDuplicate(FSession->Library(), FSession->TaskVideoIds(), info.Id);
    switch (AskAboutDuplicate(&FEngine, duplicate, info.Title,
                              [this](const QString &strKey) { return AppText(FEngine, strKey); })) {
    case EDuplicateChoice::KDownload:
        break;
    case EDuplicateChoice::KOpen:
        if (FDownloads->OpenPath)
            FDownloads->OpenPath(duplicate.Path);
        return;
    case EDuplicateChoice::KCancel:
        return;
    }
    if (!FDownloads->Download(info))
        return;
    ExecPageScript(QStringLiteral("ShowDIcon(") + QString::number(info.PId) + QStringLiteral(");"));
}

void TfrmMain::ShowSongFolder(const QString &strVideoId)
{
    const std::optional<TLibrarySong> song = FSession->Library().FindById(strVideoId);
    if (song && FDownloads && FDownloads->OpenPath)
        FDownloads->OpenPath(QFileInfo(song->Path).absolutePath());
}

} // namespace velmaro
