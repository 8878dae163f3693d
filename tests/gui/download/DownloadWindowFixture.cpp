#include "DownloadWindowFixture.h"

#include "TaskListChecks.h"
#include "TestEnv.h"

#include "core/download/DownloadList.h"
#include "gui/download/DownloadListModel.h"
#include "core/download/MultiDownloader.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTreeView>
#include <QVBoxLayout>

namespace velmaro::test {

// Every key asked is recorded in order. The answer comes from Answers when the key is there;
// otherwise it is Yes for YesNo and YesNoCancel prompts and Ok for all other button sets.
PromptAnswer TRecordingPrompt::ShowMessage(const QString &strKey, const QString &, PromptButtons buttons,
                                           PromptKind, int)
{
    Keys << strKey;
    if (Answers.contains(strKey))
        return Answers.value(strKey);
    return buttons == PromptButtons::YesNo || buttons == PromptButtons::YesNoCancel ? PromptAnswer::Yes
                                                                                      : PromptAnswer::Ok;
}

// The actions are children of the window, so they are deleted with it; their names let tests find
// them and check whether they are enabled.
THostWindow::THostWindow() : Window(std::make_unique<QWidget>())
{
    Window->setObjectName(QStringLiteral("frmMain"));
    auto *layout = new QVBoxLayout(Window.get());
    // No margins, so the list view docked in the window fills all of it.
    layout->setContentsMargins(0, 0, 0, 0);
    const auto make = [this](const char *name, const char *caption) {
        auto *action = new QAction(QString::fromLatin1(caption), Window.get());
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    Actions.actOpenFile = make("actOpenFile", "&Open Destination File");
    Actions.actOpenContainingFolder = make("actOpenContainingFolder", "Open Destination &Folder");
    Actions.actRestart = make("actRestart", "&Download again");
    Actions.actRemoveTask = make("actRemoveTask", "&Remove Task");
    Actions.actMoveUp = make("actMoveUp", "Move &Up");
    Actions.actMoveDown = make("actMoveDown", "Move &Down");
    Actions.actClearFinishedTask = make("actClearFinishedTask", "Clear &Completed");
    Actions.actClearAll = make("actClearAll", "&Remove All");
    Window->resize(834, 220);
}

THostWindow::~THostWindow() = default;

QList<SiteSong> DownloadWindow::FSongs;

void DownloadWindow::SetUpTestSuite()
{
    // FAIL here only ends the suite's setup; each SetUp then asserts SiteUp() again, so no test
    // runs against a site that is down.
    if (!StartSite())
        FAIL() << SiteUp().message();
    // Read once for the whole suite and shared by every test through the static FSongs.
    FSongs = ReadSiteCatalog();
}

void DownloadWindow::SetUp()
{
    ASSERT_TRUE(SiteUp());
    // Tests queue songs by index, up to index 5, so at least six songs are needed.
    ASSERT_GE(FSongs.size(), 6);
    StartOn(*FSite);
}

void DownloadWindow::StartOn(SiteProcess &site)
{
    // The relay goes first, then its host and the engine, because the relay was built from them;
    // the settings are then replaced.
    FRelay.reset();
    FHost.reset();
    FEngine.reset();
    MakeSettings({}, &site);
    FLang = std::make_unique<TCLMultiLangData>();
    FEngine = std::make_unique<TCLEngine>(*FSettings, *FLang);
    FEngine->SetPromptOverride(&FPrompt);
    // Temporary download files go into the test's own folder, not a shared one.
    FSettings->SetSettingstring(QStringLiteral("TemporaryDir"), FDir.filePath(QStringLiteral("temp")));
    MakeRelay();
}

bool DownloadWindow::CloseQuery()
{
    // A refusal (the prompt answering No) keeps the window open and skips the shutdown.
    if (!FRelay->ConfirmExit())
        return false;
    FRelay->Shutdown();
    return true;
}

void DownloadWindow::TearDown()
{
    FRelay.reset();
    FHost.reset();
    FEngine.reset();
}

void DownloadWindow::MakeSettings(const QMap<QString, QString> &extra, SiteProcess *pSite)
{
    // A null pSite means the suite's site, FSite.
    ASSERT_TRUE(MakeSiteSettings(pSite ? *pSite : *FSite, FDir.path(), extra, FSettings));
}

void DownloadWindow::MakeRelay()
{
    // The old relay is destroyed before the host window it was docked in is replaced.
    FRelay.reset();
    FHost = std::make_unique<THostWindow>();
    FRelay = std::make_unique<TDownloadRelay>(*FEngine, FHost->Actions, BinDir(), FHost->Window.get());
    // The view is added to the window's layout and the window is shown, so clicks and visual
    // rectangles work in tests.
    FHost->Window->layout()->addWidget(FRelay->View());
    FHost->Window->show();
}

TUrlInfo DownloadWindow::SongInfo(int iSong, const QString &strTitle) const
{
    const SiteSong &song = FSongs.at(iSong);
    TUrlInfo info;
    info.Action = UA_DOWNLOAD;
    info.Id = song.FId;
    info.Title = strTitle.isEmpty() ? song.VideoTitle() : strTitle;
    const QStringList parts = song.FDuration.split(u':');
    // A duration of "m:ss" becomes seconds, for example "3:25" gives 3*60+25 = 205. Any other
    // shape, such as "1:02:03", gives 0.
    info.Long = parts.size() == 2 ? parts.at(0).toInt() * 60 + parts.at(1).toInt() : 0;
    return info;
}

bool DownloadWindow::Queue(int iSong, const QString &strName, int iRate)
{
    TUrlInfo info = SongInfo(iSong, strName);
    // A different artist per song index, so tasks for different songs differ in their tags.
    info.Artist = QStringLiteral("Artist %1").arg(iSong);
    info.Album = QStringLiteral("Album");
    // Saved as "<strName>.mp3" in the music folder; RowOf and the save path column expect exactly
    // this path.
    return FRelay->QueueSong(info, QDir(MusicDir()).filePath(strName + QStringLiteral(".mp3")), iRate);
}

bool DownloadWindow::AllEnded() const
{
    // Also waits until no relay events are pending, so rows have caught up with the tasks that
    // ended.
    return AllTasksEnded(std::as_const(FRelay->Manager()).DownloadList()) && FRelay->Events().PendingCount() == 0;
}

int DownloadWindow::RowOf(const QString &strSavePath) const
{
    return FRelay->View()->GetIdxBySavePath(strSavePath);
}

QString DownloadWindow::Status(int iRow) const
{
    return FRelay->Model().RowStatus(iRow);
}

} // namespace velmaro::test
