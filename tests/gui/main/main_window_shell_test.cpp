// The main window as a desktop window: the tray's hint follows the status line, the list
// panel at the first show follows its setting and is refreshed whenever it is shown, the
// window opens centred on its screen, stays on top when asked, and is not maximised.
#include "QtPrinters.h"

#include "MainWindowFixture.h"

#include "EventWait.h"
#include "TestEnv.h"

#include "core/download/DownloadItem.h"
#include "core/download/DownloadList.h"
#include "gui/download/DownloadListModel.h"
#include "gui/download/DownloadRelay.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskIntake.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"
#include "gui/main/StatusFrame.h"
#include "gui/main/TrayIcon.h"

#include <QAction>
#include <QScreen>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTest>

#include <functional>

namespace velmaro::test {
namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

class MainWindowShell : public MainWindowTest {
protected:
    // A task that waits (nothing runs), appended behind the list view's back.
    TDownloadItem *WaitingTask(const char *name)
    {
        TMultiDownloader &manager = Window->Downloader();
        manager.SetMaxTasks(0);
        const QString temp = Window->TaskIntake().GetTemporaryDir() + S(name);
        if (!manager.Append(S("http://127.0.0.1:1/") + S(name), temp, false, KDirect, QString()))
            return nullptr;
        return manager.DownloadList().Items(manager.DownloadList().ItemCount() - 1);
    }
    // The list file is shared by the suite's tests: no task of ours is left in it.
    void TearDown() override
    {
        if (Window)
            Window->Downloader().DownloadList().ClearAll();
        MainWindowTest::TearDown();
    }
};

TEST_F(MainWindowShell, TrayHintFollowsTheStatusLine)
{
    ShowWindow();
    QSystemTrayIcon *tray = Window->FTray->spTrayIcon;
    TfrmStatus *status = Window->frmStatus;
    EXPECT_EQ(tray->toolTip(), S("Velmaro\n") + status->StatusInfo());
    const QString start = status->StatusInfo();
    const struct {
        const char *What;
        std::function<void()> Change;
        const char *Hint;
    } steps[] = {
        {"a temporary line", [&] { status->SetStatusInfo(S("Connecting")); }, "Velmaro\nConnecting"},
        {"taken back", [&] { status->SetBackInfo(); }, nullptr},
        {"the task count", [&] {
             Window->Downloader().DownloadList().ClearAll();
             TDownloadItem *task = WaitingTask("tray.mp3.mtd");
             ASSERT_NE(task, nullptr);
             task->SetDownloadState(KDownloading);
             Window->UpdateStatusInfo();
         }, "Velmaro\n1 task is running."},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.What);
        step.Change();
        EXPECT_EQ(tray->toolTip(), step.Hint ? S(step.Hint) : S("Velmaro\n") + start);
    }
}

TEST_F(MainWindowShell, ShowingTheListRefreshesIt)
{
    ShowWindow();
    Window->ShowDownloadList(false);
    const TDownloadListModel &model = Window->Downloads()->Model();
    const int rows = model.RowCount();
    ASSERT_NE(WaitingTask("list.mp3.mtd"), nullptr);
    ASSERT_EQ(model.RowCount(), rows) << "the list was refreshed without being shown";
    Window->actDownloadList->trigger();
    EXPECT_TRUE(Window->ListVisible());
    EXPECT_EQ(model.RowCount(), rows + 1);
}

class FirstShowList : public MainWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FirstShowList, PanelSplitterAndMenuFollowTheSetting)
{
    Engine->Settings().SetSettingBool(S("Settings.DownloadListVisible"), GetParam());
    ShowWindow();
    EXPECT_EQ(Window->ListVisible(), GetParam());
    EXPECT_EQ(Window->pnlDownloadList->isVisible(), GetParam());
    // The splitter's handle goes with the panel.
    EXPECT_EQ(Window->splBottom->handle(1)->isVisible(), GetParam());
    EXPECT_EQ(Window->actDownloadList->isChecked(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(MainWindowShell, FirstShowList, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Shown" : "Hidden");
                         });

TEST_F(MainWindowShell, FirstShowCentresTheWindowOnItsScreen)
{
    Window->move(317, 211); // wherever it was put before it is shown
    ShowWindow();
    const QRect area = Window->screen()->availableGeometry();
    const QRect frame = Window->frameGeometry();
    // Centred; larger than the screen, it starts at the screen's top left (title bar reachable).
    EXPECT_EQ(frame.left(), qMax(area.left(), area.left() + (area.width() - frame.width()) / 2));
    EXPECT_EQ(frame.top(), qMax(area.top(), area.top() + (area.height() - frame.height()) / 2));
    // Later shows leave it where the user put it.
    Window->move(40, 30);
    Window->hide();
    Window->show();
    PumpEvents(20);
    EXPECT_EQ(Window->pos(), QPoint(40, 30));
}

TEST_F(MainWindowShell, AlwaysOnTopTogglesFromTheMenu)
{
    ShowWindow();
    for (const bool expected : {true, false, true}) {
        SCOPED_TRACE(expected);
        Window->actAlwaysOnTop->trigger();
        EXPECT_EQ(Window->AlwaysOnTop(), expected);
        EXPECT_EQ(Window->actAlwaysOnTop->isChecked(), expected);
        EXPECT_EQ(Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), expected);
        // Changing the flag must not leave the window hidden.
        EXPECT_TRUE(Window->isVisible());
    }
}

TEST_F(MainWindowShell, MaximisingIsTakenBackAndMinimisingStaysAMinimise)
{
    ShowWindow();
    EXPECT_FALSE(Window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(Window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    Window->showMaximized();
    EXPECT_TRUE(WaitFor([&] { return !Window->isMaximized(); }, 5000));
    EXPECT_TRUE(Window->isVisible());

    Window->showMinimized();
    PumpEvents(50);
    // A minimised window stays on the desktop's task bar; only the close button uses the tray.
    EXPECT_TRUE(Window->isMinimized());
    EXPECT_TRUE(Window->isVisible());
    Window->actOpenExecute();
    EXPECT_FALSE(Window->isMinimized());
}

} // namespace
} // namespace velmaro::test
