// The download list: rows from the task list, which actions the selection allows, the lookup
// by save path, and progress folded into a few repaints.
#include "DownloadWindowFixture.h"
#include "Screenshots.h"

#include "core/download/DownloadList.h"
#include "gui/download/DownloadListModel.h"
#include "core/download/MultiDownloader.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QHeaderView>
#include <QTreeView>

#include <gtest/gtest.h>

namespace velmaro::test {
namespace {

// Tasks that never start: their states are set by the test.
class DownloadListRows : public DownloadWindow {
protected:
    void SetUp() override
    {
        DownloadWindow::SetUp();
        // With no task allowed to run, queued tasks stay where the test puts them.
        FRelay->Manager().SetMaxTasks(0);
    }
    void AddTasks(const QList<EDownloadState> &states)
    {
        for (int i = 0; i < states.size(); ++i) {
            // Task i is made from song i, so a case may use at most as many states as the catalog
            // has songs (SetUp checks there are six).
            ASSERT_TRUE(Queue(i, QStringLiteral("Song %1").arg(i)));
            FRelay->Manager().DownloadList().Items(i)->SetDownloadState(states.at(i));
        }
        // The rows are built again, so they show the states set above.
        FRelay->RefreshList();
    }
    QStringList Enabled() const
    {
        // Names are collected in the fixed order of the actions below, so expected lists must use
        // the same order.
        QStringList names;
        const TDownloadActions &a = FHost->Actions;
        for (QAction *action : {a.actOpenFile, a.actOpenContainingFolder, a.actRestart, a.actRemoveTask,
                                a.actMoveUp, a.actMoveDown, a.actClearFinishedTask, a.actClearAll})
            if (action->isEnabled())
                names << action->objectName();
        return names;
    }
};

struct TActCase {
    QList<EDownloadState> states;
    // -1 selects no row.
    int selected;
    QStringList enabled;
};

class DownloadListActions : public DownloadListRows, public ::testing::WithParamInterface<TActCase> {};

TEST_P(DownloadListActions, SelectionDecidesTheActions)
{
    const TActCase &c = GetParam();
    AddTasks(c.states);
    FRelay->View()->SelectRow(c.selected);
    EXPECT_EQ(Enabled(), c.enabled);
}

const QString kOpen = QStringLiteral("actOpenFile"), kFolder = QStringLiteral("actOpenContainingFolder"),
              kRestart = QStringLiteral("actRestart"), kRemove = QStringLiteral("actRemoveTask"),
              kUp = QStringLiteral("actMoveUp"), kDown = QStringLiteral("actMoveDown"),
              kClear = QStringLiteral("actClearFinishedTask"), kAll = QStringLiteral("actClearAll");

// From these cases: Open File needs a finished row and Download Again needs a failed one. Move Up
// and Move Down depend on the row having a neighbour. Clear Completed needs some finished task
// anywhere in the list, selected or not. With no selection only the list-wide actions stay
// enabled, and an empty list enables none.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadListActions,
    ::testing::Values(TActCase{{}, -1, {}},
                      TActCase{{KFinished, KFailed}, 1, {kFolder, kRestart, kRemove, kUp, kClear, kAll}},
                      TActCase{{KFinished, KFailed}, 0, {kOpen, kFolder, kRemove, kDown, kClear, kAll}},
                      TActCase{{KReady, KReady, KReady}, 1, {kFolder, kRemove, kUp, kDown, kAll}},
                      TActCase{{KReady}, 0, {kFolder, kRemove, kAll}},
                      TActCase{{KReady, KFinished}, -1, {kClear, kAll}}));

TEST_F(DownloadListRows, CellsFollowTheTasks)
{
    ASSERT_TRUE(Queue(0, QStringLiteral("First")));
    ASSERT_TRUE(Queue(1, QStringLiteral("Second")));
    TDownloadList &list = FRelay->Manager().DownloadList();
    list.Items(0)->Comment.SetValue(QStringLiteral("Long"), QStringLiteral("59"));
    list.Items(1)->Comment.SetValue(QStringLiteral("Long"), QStringLiteral("3600"));
    FRelay->RefreshList();
    const TDownloadListModel &model = FRelay->Model();
    const auto cell = [&](int row, int col) { return model.index(row, col).data().toString(); };
    EXPECT_EQ(cell(0, TDownloadListModel::ColTitle), QStringLiteral("First"));
    EXPECT_EQ(cell(0, TDownloadListModel::ColSavePath), QDir(MusicDir()).filePath(QStringLiteral("First.mp3")));
    // Lengths are shown as minutes and seconds, and hours are not split off: 3600 seconds shows as
    // "60:00".
    EXPECT_EQ(cell(0, TDownloadListModel::ColLength), QStringLiteral("00:59"));
    EXPECT_EQ(cell(1, TDownloadListModel::ColLength), QStringLiteral("60:00"));
    EXPECT_EQ(cell(0, TDownloadListModel::ColStatus), QStringLiteral("Ready"));
    // Image 1 goes with the Ready state.
    EXPECT_EQ(model.RowImage(0), 1);
    // A state without a text shows neither text nor image.
    list.Items(1)->SetDownloadState(KRedirecting);
    // The status text follows the task at once, while the image below changes only after
    // RefreshList.
    EXPECT_TRUE(cell(1, TDownloadListModel::ColStatus).isEmpty());
    FRelay->RefreshList();
    EXPECT_EQ(model.RowImage(1), -1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Title"));
    // The title column's width is 187 pixels after layout.
    EXPECT_EQ(FRelay->View()->lvDL->header()->sectionSize(TDownloadListModel::ColTitle), 187);

    // Found by exact path at its first index; the lookup reads the tasks, not the rows.
    const QString path = QDir(MusicDir()).filePath(QStringLiteral("Second.mp3"));
    EXPECT_EQ(RowOf(path), 1);
    // The path must match in case as well.
    EXPECT_EQ(RowOf(path.toUpper()), -1);
    list.Items(0)->Comment.SetValue(QStringLiteral("SavePath"), path);
    // Row 0 now has the same path without a refresh, and the first match wins.
    EXPECT_EQ(RowOf(path), 0);
}

TEST_F(DownloadListRows, ProgressIsFoldedIntoAFewRepaints)
{
    ASSERT_TRUE(Queue(0, QStringLiteral("First")));
    FRelay->RefreshList();
    TDownloadListModel &model = FRelay->Model();
    int signals_ = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++signals_; });
    // Twenty thousand progress and percent updates; none may emit dataChanged by itself.
    for (quint32 i = 1; i <= 20000; ++i) {
        model.SetRowProgress(0, 20000, i);
        model.SetRowPercent(0, int(quint64(i) * 100 / 20000));
    }
    EXPECT_EQ(signals_, 0);
    // Three repaint periods leave room for the timer to fire; all the updates come out as one
    // signal.
    QTest::qWait(3 * TDownloadListModel::KRepaintMs);
    EXPECT_EQ(signals_, 1);
    EXPECT_EQ(model.index(0, TDownloadListModel::ColStatus).data().toString(), QStringLiteral("100%"));
    // The progress role is kept in tenths of a percent: 20000 of 20000 gives 1000.
    EXPECT_EQ(model.index(0, TDownloadListModel::ColStatus).data(TDownloadListModel::ProgressRole).toInt(), 1000);
    QObject::disconnect(counting);
}

TEST_F(DownloadListRows, DoubleClickOpensTheFinishedSongAndAMissingOneTurnsFailed)
{
    ASSERT_TRUE(Queue(0, QStringLiteral("Here")));
    ASSERT_TRUE(Queue(1, QStringLiteral("Gone")));
    TDownloadList &list = FRelay->Manager().DownloadList();
    const QString here = list.Items(0)->Comment.Value(QStringLiteral("SavePath"));
    QDir().mkpath(MusicDir());
    QFile song(here);
    // An empty file is enough for the song to count as being on disk.
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();
    list.Items(0)->SetDownloadState(KFinished);
    list.Items(1)->SetDownloadState(KFinished);
    FRelay->RefreshList();
    QStringList opened;
    // Records the paths instead of opening them, and reports success.
    FRelay->OpenPath = [&](const QString &path) {
        opened << path;
        return true;
    };
    QTreeView *view = FRelay->View()->lvDL;
    const auto doubleClick = [&](int row) {
        const QRect rect = view->visualRect(FRelay->Model().index(row, 0));
        // The single click selects the row first, so the actions follow that row.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    };
    doubleClick(0);
    EXPECT_EQ(opened, QStringList{here});
    FHost->Actions.actOpenContainingFolder->trigger();
    // The folder action opens the folder holding the selected song's file.
    EXPECT_EQ(opened.value(1), MusicDir());

    // The song of the second row is not on disk: nothing opens, the row can be downloaded again.
    opened.clear();
    doubleClick(1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(Status(1), QStringLiteral("Failed"));
    EXPECT_EQ(list.Items(1)->DownloadState(), KFailed);
    EXPECT_EQ(FRelay->Model().RowReason(1), QStringLiteral("The song is no longer in its folder."));
    EXPECT_TRUE(FHost->Actions.actRestart->isEnabled());
    EXPECT_FALSE(FHost->Actions.actOpenFile->isEnabled());
}

// A long list as many runs leave it: every song made, every tenth deleted since.
TEST_F(DownloadListRows, ALongListIsRestoredIntoItsRowsAndFollowsItsTasks)
{
    constexpr int kTasks = 10000;
    QDir().mkpath(MusicDir());
    QList<TDownloadList::TStoredTask> stored;
    // Every tenth song (i % 10 == 9) gets no file, so those tasks are restored as Failed.
    for (int i = 0; i < kTasks; ++i) {
        const QString song = QDir(MusicDir()).filePath(QStringLiteral("Song %1.mp3").arg(i));
        if (i % 10 != 9) {
            QFile file(song);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << i;
        }
        TDownloadList::TStoredTask task;
        // Queued with no task allowed to run, so these addresses are never fetched.
        task.Key = QStringLiteral("http://127.0.0.1:9/download?v=%1").arg(i);
        task.FileName = FDir.filePath(QStringLiteral("temp/Song %1.mp3.mtd").arg(i));
        task.Comment = TNameValueList({QStringLiteral("Title=Song %1").arg(i), QStringLiteral("Long=%1").arg(i % 3600),
                                       QStringLiteral("SavePath=") + song});
        task.State = KFinished;
        stored.append(task);
    }
    ASSERT_TRUE(TDownloadList::SaveTasks(ListFile(), stored));
    ASSERT_TRUE(FRelay->RestoreDownloadList(ListFile()));

    const TDownloadListModel &model = FRelay->Model();
    ASSERT_EQ(model.rowCount(), kTasks);
    const auto cell = [&](int row, int col) { return model.index(row, col).data().toString(); };
    struct TRowCase {
        int row;
        QString length, status;
    };
    // Length is i % 3600 seconds. Row 9 gives "00:09". Row 5000 gives 1400 seconds, "23:20". Row
    // 9999 gives 2799 seconds, "46:39", and it ends in 9, so it has no file and shows Failed.
    for (const TRowCase &c : {TRowCase{0, QStringLiteral("00:00"), QStringLiteral("Finished")},
                              TRowCase{9, QStringLiteral("00:09"), QStringLiteral("Failed")},
                              TRowCase{5000, QStringLiteral("23:20"), QStringLiteral("Finished")},
                              TRowCase{kTasks - 1, QStringLiteral("46:39"), QStringLiteral("Failed")}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(cell(c.row, TDownloadListModel::ColTitle), QStringLiteral("Song %1").arg(c.row));
        EXPECT_EQ(cell(c.row, TDownloadListModel::ColSavePath),
                  QDir(MusicDir()).filePath(QStringLiteral("Song %1.mp3").arg(c.row)));
        EXPECT_EQ(cell(c.row, TDownloadListModel::ColLength), c.length);
        EXPECT_EQ(Status(c.row), c.status);
    }

    // A state change reaches its own row, shown where the list is scrolled to.
    QTreeView *view = FRelay->View()->lvDL;
    view->scrollTo(model.index(5000, 0), QAbstractItemView::PositionAtCenter);
    FRelay->View()->SelectRow(5000);
    TDownloadList &list = FRelay->Manager().DownloadList();
    list.Items(5000)->SetDownloadState(KFailed);
    // The row changes without a RefreshList, while the neighbouring row keeps its state.
    EXPECT_EQ(Status(5000), QStringLiteral("Failed"));
    EXPECT_EQ(Status(5001), QStringLiteral("Finished"));
    EXPECT_TRUE(FHost->Actions.actRestart->isEnabled());
    SaveScreenshot(FHost->Window.get(), QStringLiteral("download_list_long_scrolled"));

    // Clearing the finished tasks leaves the failed ones, in their order.
    FHost->Actions.actClearFinishedTask->trigger();
    // 1000 rows failed for their missing files, plus row 5000 failed by hand: 1001 are left.
    ASSERT_EQ(model.rowCount(), kTasks / 10 + 1);
    EXPECT_EQ(cell(0, TDownloadListModel::ColTitle), QStringLiteral("Song 9"));
    // Songs 9, 19, … 4999 are the 500 failed rows before it, so Song 5000 lands at row 500.
    EXPECT_EQ(cell(500, TDownloadListModel::ColTitle), QStringLiteral("Song 5000"));
    EXPECT_EQ(list.ItemCount(), model.rowCount());
    // Song 19 is the second failed task, right after Song 9.
    EXPECT_EQ(RowOf(QDir(MusicDir()).filePath(QStringLiteral("Song 19.mp3"))), 1);
}

} // namespace
} // namespace velmaro::test
