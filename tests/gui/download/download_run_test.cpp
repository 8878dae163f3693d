// Songs downloaded through the window's list from the stand-in site: the rows follow each task
// through connecting, percentages, converting and finished; the limit of running tasks holds;
// the task actions work while tasks run; failures say so and survive a restart; the saved list
// is restored with its question; closing asks while tasks run.
#include "DownloadWindowFixture.h"
#include "MediaTools.h"
#include "RowStatuses.h"
#include "Screenshots.h"

#include "core/download/DownloadEvents.h"
#include "core/download/DownloadList.h"
#include "gui/download/DownloadListModel.h"
#include "core/download/DownloadSession.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskIntake.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace velmaro::test {
namespace {

bool Running(EDownloadState state)
{
    return state != KReady && state != KFinished && state != KFailed && state != KNone && state != KAbort;
}

class DownloadRun : public DownloadWindow {
protected:
    int RunningCount() const
    {
        const TDownloadList &list = std::as_const(FRelay->Manager()).DownloadList();
        int running = 0;
        for (int i = 0; i < list.ItemCount(); ++i)
            running += Running(list.Items(i)->DownloadState());
        return running;
    }
    // A save path that cannot be written: its folder is a plain file.
    QString BlockedPath(const QString &strName)
    {
        QFile blocker(FDir.filePath(QStringLiteral("blocker")));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return FDir.filePath(QStringLiteral("blocker/") + strName + QStringLiteral(".mp3"));
    }
    EDownloadState StoredState(int iIndex) const
    {
        TDownloadList stored;
        stored.LoadFromFile(ListFile());
        return stored.Items(iIndex) ? stored.Items(iIndex)->DownloadState() : KNone;
    }
};

TEST_F(DownloadRun, FiveSongsTwoAtATimeBecomeTaggedSongsOrSayWhyNot)
{
    FRelay->Manager().SetMaxTasks(2);
    QList<QStringList> statuses(5);   // each row's texts, as they changed
    int maxRunning = 0;
    bool shotRunning = false;
    TDownloadListModel &model = FRelay->Model();
    int notices = 0;
    QString noticeText;
    QStringList noticeTitles, failedNotices;
    // Another window is the active one: finished songs are announced.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QTest::qWait(50);
    ASSERT_FALSE(FHost->Window->isActiveWindow());
    const auto record = [&] {
        maxRunning = qMax(maxRunning, RunningCount());
        for (int row = 0; row < model.RowCount() && row < 5; ++row) {
            const QString status = model.RowStatus(row);
            if (statuses[row].isEmpty() || statuses[row].last() != status)
                statuses[row] << status;
        }
    };
    // Declared after what the recorders write to: gone first, with their connections.
    QObject recorder;
    QObject::connect(&FRelay->Manager(), &TMultiDownloader::OnStateChanged, &recorder, record);
    QObject::connect(&FRelay->Manager(), &TMultiDownloader::OnProgress, &recorder, [&] {
        record();
        // A picture with a row's bar running while another is being made or is finished.
        bool bar = false, done = false;
        for (int row = 0; row < model.RowCount(); ++row) {
            bar = bar || model.index(row, TDownloadListModel::ColStatus).data(TDownloadListModel::ProgressRole).toInt() > 0;
            done = done || model.RowStatus(row) == QStringLiteral("Converting") || model.RowImage(row) == 2;
        }
        if (!shotRunning && bar && done) {
            shotRunning = true;
            SaveScreenshot(FHost->Window.get(), QStringLiteral("download_list_running"));
        }
    });
    QObject::connect(&FRelay->Events(), &TDownloadEvents::OnSongReady, &recorder, record);
    QObject::connect(FRelay.get(), &TDownloadRelay::SongsFinishedNotice, &recorder, [&](const QString &title, const QString &text) {
        ++notices;
        noticeText += text;
        noticeTitles << title + u'|' + QString::number(text.count(QStringLiteral("Song ")));
    });
    QObject::connect(FRelay.get(), &TDownloadRelay::SongFailedNotice, &recorder, [&](const QString &title, const QString &text) {
        failedNotices << title + u'|' + text;
    });

    FRelay->RestoreDownloadList(ListFile());   // as at the window's first show: nothing stored yet
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Queue(i, QStringLiteral("Song %1").arg(i), 2));
    TUrlInfo failing = SongInfo(4, QStringLiteral("Nowhere"));
    ASSERT_TRUE(FRelay->QueueSong(failing, BlockedPath(QStringLiteral("Nowhere")), 1));
    record();
    ASSERT_TRUE(WaitFor([&] { return AllEnded(); }, 240000));
    record();
    EXPECT_LE(maxRunning, 2);
    EXPECT_EQ(maxRunning, 2);

    for (int i = 0; i < 4; ++i) {
        const QString song = QDir(MusicDir()).filePath(QStringLiteral("Song %1.mp3").arg(i));
        ASSERT_TRUE(QFileInfo::exists(song)) << song.toStdString();
        ExpectStereoMp3(Probe(song), 192);
        const QJsonObject v2 = MutagenTags(song).value(QStringLiteral("v2")).toObject();
        EXPECT_EQ(v2.value(QStringLiteral("title")).toString(), QStringLiteral("Song %1").arg(i));
        EXPECT_EQ(v2.value(QStringLiteral("artist")).toString(), QStringLiteral("Artist %1").arg(i));
        EXPECT_EQ(v2.value(QStringLiteral("album")).toString(), QStringLiteral("Album"));
        EXPECT_EQ(Status(i), QStringLiteral("Finished"));
        EXPECT_EQ(model.RowImage(i), 2);
        // Connecting, percentages, Converting, Finished, in this order.
        const QStringList &seen = statuses[i];
        const qsizetype converting = ExpectFetchThenConversion(seen);
        EXPECT_FALSE(seen.mid(0, converting).contains(QStringLiteral("Finished"))) << seen.join(u'|').toStdString();
    }
    // The song that could not be made says so, with the reason, and never said "Finished".
    EXPECT_EQ(Status(4), QStringLiteral("Failed"));
    EXPECT_FALSE(statuses[4].contains(QStringLiteral("Finished"))) << statuses[4].join(u'|').toStdString();
    EXPECT_TRUE(model.RowReason(4).startsWith(QStringLiteral("The song could not be made")))
        << model.RowReason(4).toStdString();
    EXPECT_EQ(model.index(4, 0).data(Qt::ToolTipRole).toString(), model.RowReason(4));
    FRelay->View()->SelectRow(4);
    EXPECT_TRUE(FHost->Actions.actRestart->isEnabled());
    SaveScreenshot(FHost->Window.get(), QStringLiteral("download_list_finished_failed"));

    // The songs are announced, a few at a time at most.
    ASSERT_TRUE(WaitFor([&] { return notices > 0; }, 10000));
    QTest::qWait(TDownloadRelay::KNoticeDelayMs + 200);
    EXPECT_LT(notices, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(noticeText.contains(QStringLiteral("Song %1").arg(i))) << noticeText.toStdString();
    EXPECT_FALSE(noticeText.contains(QStringLiteral("Nowhere")));
    // Several songs in one notice are counted in its title.
    for (const QString &t : std::as_const(noticeTitles)) {
        const int count = t.section(u'|', 1).toInt();
        EXPECT_EQ(t.section(u'|', 0, 0), count > 1 ? QStringLiteral("%1 songs are ready").arg(count) : QStringLiteral("Songs are ready"))
            << t.toStdString();
    }
    // The song that could not be made has a notice of its own, with the reason its row gives.
    ASSERT_EQ(failedNotices.size(), 1) << failedNotices.join(u'\n').toStdString();
    EXPECT_EQ(failedNotices.first(), QStringLiteral("A song could not be downloaded|Nowhere: ") + model.RowReason(4));

    // Stopping everything at the end makes the failed task one to be done again, never a
    // finished one without its song.
    ASSERT_TRUE(CloseQuery());
    EXPECT_EQ(StoredState(4), KReady);
    EXPECT_EQ(StoredState(0), KFinished);
}

TEST_F(DownloadRun, TaskActionsWhileTasksRun)
{
    // Songs that take a second or more to arrive: the waiting ones are still waiting when
    // they are moved and removed, however fast the machine is.
    SiteProcess slow({QStringLiteral("--fault"), QStringLiteral("slow-131072")});
    ASSERT_TRUE(Started(slow));
    StartOn(slow);
    FRelay->Manager().SetMaxTasks(1);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Queue(i, QStringLiteral("Song %1").arg(i)));
    TDownloadList &list = FRelay->Manager().DownloadList();
    const auto titles = [&] {
        QStringList t;
        for (int i = 0; i < list.ItemCount(); ++i)
            t << list.Items(i)->Comment.Value(QStringLiteral("Title"));
        return t;
    };
    // Move the last waiting song up, then back down: rows and tasks move together.
    FRelay->View()->SelectRow(3);
    FHost->Actions.actMoveUp->trigger();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Song 0"), QStringLiteral("Song 1"), QStringLiteral("Song 3"), QStringLiteral("Song 2")}));
    EXPECT_EQ(FRelay->View()->SelectedIndex(), 2);
    EXPECT_EQ(FRelay->Model().index(2, 0).data().toString(), QStringLiteral("Song 3"));
    FHost->Actions.actMoveDown->trigger();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Song 0"), QStringLiteral("Song 1"), QStringLiteral("Song 2"), QStringLiteral("Song 3")}));

    // Removing the running song asks first once it downloads; the next one starts. A song
    // being converted cannot be removed until it is made.
    ASSERT_TRUE(WaitFor([&] { return list.Items(0)->DownloadState() == KDownloading
                                       || (list.Items(0)->DownloadState() == KFinished
                                           && !FRelay->Session().IsConverting(*list.Items(0))); }, 60000));
    const bool wasDownloading = list.Items(0)->DownloadState() == KDownloading;
    FPrompt.Answers[QStringLiteral("MsgBox.RemoveTask")] = PromptAnswer::No;
    FRelay->View()->SelectRow(0);
    FHost->Actions.actRemoveTask->trigger();
    if (wasDownloading) {
        EXPECT_EQ(FPrompt.Keys.count(QStringLiteral("MsgBox.RemoveTask")), 1);
        EXPECT_EQ(list.ItemCount(), 4);
        FPrompt.Answers.remove(QStringLiteral("MsgBox.RemoveTask"));
        FHost->Actions.actRemoveTask->trigger();
    }
    ASSERT_EQ(list.ItemCount(), 3);
    EXPECT_EQ(FRelay->Model().RowCount(), 3);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Song 1"), QStringLiteral("Song 2"), QStringLiteral("Song 3")}));
    // Removing a waiting song asks nothing.
    const int asked = int(FPrompt.Keys.size());
    FRelay->View()->SelectRow(2);
    FHost->Actions.actRemoveTask->trigger();
    EXPECT_EQ(FPrompt.Keys.size(), asked);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Song 1"), QStringLiteral("Song 2")}));

    // Clear completed: only finished rows go, whatever still runs, waits or is being
    // converted stays.
    ASSERT_TRUE(WaitFor([&] { return list.Items(0)->DownloadState() == KFinished
                                       && !FRelay->Session().IsConverting(*list.Items(0)); }, 120000));
    QStringList unfinished;
    for (int i = 0; i < list.ItemCount(); ++i)
        if (list.Items(i)->DownloadState() != KFinished
            || FRelay->Session().IsConverting(*list.Items(i)))
            unfinished << list.Items(i)->Comment.Value(QStringLiteral("Title"));
    FRelay->View()->SelectRow(-1);
    EXPECT_TRUE(FHost->Actions.actClearFinishedTask->isEnabled());
    FHost->Actions.actClearFinishedTask->trigger();
    EXPECT_EQ(titles(), unfinished);
    EXPECT_EQ(FRelay->Model().RowCount(), unfinished.size());

    ASSERT_TRUE(Queue(4, QStringLiteral("Song 4")));
    const int left = list.ItemCount();
    // Remove all asks, and cancelled keeps everything.
    FPrompt.Answers[QStringLiteral("MsgBox.RemoveAll")] = PromptAnswer::Cancel;
    FHost->Actions.actClearAll->trigger();
    EXPECT_EQ(list.ItemCount(), left);
    FPrompt.Answers.remove(QStringLiteral("MsgBox.RemoveAll"));
    FHost->Actions.actClearAll->trigger();
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_EQ(FRelay->Model().RowCount(), 0);
    EXPECT_FALSE(FHost->Actions.actClearAll->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return FRelay->Events().PendingCount() == 0; }, 60000));
}

TEST_F(DownloadRun, FailedAndMissingSongsCanBeDownloadedAgainAlsoAfterARestart)
{
    FRelay->RestoreDownloadList(ListFile());
    const QString blocked = BlockedPath(QStringLiteral("Blocked"));
    ASSERT_TRUE(FRelay->QueueSong(SongInfo(0, QStringLiteral("Blocked")), blocked, 1));
    ASSERT_TRUE(Queue(1, QStringLiteral("Kept")));
    ASSERT_TRUE(WaitFor([&] { return AllEnded(); }, 120000));
    EXPECT_EQ(Status(0), QStringLiteral("Failed"));
    EXPECT_EQ(Status(1), QStringLiteral("Finished"));
    const QString kept = QDir(MusicDir()).filePath(QStringLiteral("Kept.mp3"));
    ASSERT_TRUE(QFileInfo::exists(kept));

    // Restart: the song deleted meanwhile is failed; the one that failed is continued (the
    // answer to the question) and fails again.
    ASSERT_TRUE(CloseQuery());
    ASSERT_TRUE(QFile::remove(kept));
    MakeRelay();
    FRelay->RestoreDownloadList(ListFile());
    EXPECT_TRUE(FPrompt.Keys.contains(QStringLiteral("MsgBox.ContinueLastTask")));
    ASSERT_EQ(FRelay->Model().RowCount(), 2);
    EXPECT_EQ(Status(1), QStringLiteral("Failed"));
    ASSERT_TRUE(WaitFor([&] { return AllEnded() && Status(0) == QStringLiteral("Failed"); }, 120000))
        << Status(0).toStdString();
    SaveScreenshot(FHost->Window.get(), QStringLiteral("download_list_restored_failed"));

    // Download again: the folder is mended first for the blocked one.
    ASSERT_TRUE(QFile::remove(FDir.filePath(QStringLiteral("blocker"))));
    for (int row : {0, 1}) {
        FRelay->View()->SelectRow(row);
        ASSERT_TRUE(FHost->Actions.actRestart->isEnabled()) << row;
        FHost->Actions.actRestart->trigger();
        EXPECT_NE(Status(row), QStringLiteral("Failed"));
    }
    ASSERT_TRUE(WaitFor([&] { return AllEnded() && Status(0) == QStringLiteral("Finished")
                                       && Status(1) == QStringLiteral("Finished"); }, 120000))
        << Status(0).toStdString() << " " << Status(1).toStdString();
    EXPECT_TRUE(QFileInfo::exists(blocked));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(FRelay->Model().RowReason(0).isEmpty());
}

struct TRestoreCase {
    int showAgainResult;         // 1: ask; 2: the option to restart incomplete tasks is off
    PromptAnswer answer;
    bool asked;
    int tasksLeft;
};

class DownloadRestore : public DownloadRun, public ::testing::WithParamInterface<TRestoreCase> {};

TEST_P(DownloadRestore, UnfinishedTasksAreOfferedAgain)
{
    const TRestoreCase &c = GetParam();
    FRelay->Manager().SetMaxTasks(0);
    ASSERT_TRUE(Queue(0, QStringLiteral("Later 0")));
    ASSERT_TRUE(Queue(1, QStringLiteral("Later 1")));
    FRelay->RestoreDownloadList(ListFile());   // nothing stored yet: remembers where to save
    ASSERT_TRUE(CloseQuery());
    EXPECT_FALSE(FPrompt.Keys.contains(QStringLiteral("MsgBox.TerminateDown")));

    FSettings->SetMessageShowAgainResult(TTaskIntake::KContinueLastTaskId, c.showAgainResult);
    FPrompt.Keys.clear();
    FPrompt.Answers[QStringLiteral("MsgBox.ContinueLastTask")] = c.answer;
    MakeRelay();
    FRelay->RestoreDownloadList(ListFile());
    EXPECT_EQ(FPrompt.Keys.contains(QStringLiteral("MsgBox.ContinueLastTask")), c.asked);
    EXPECT_EQ(FRelay->Model().RowCount(), c.tasksLeft);
    if (c.tasksLeft > 0) {
        ASSERT_TRUE(WaitFor([&] { return AllEnded(); }, 120000));
        EXPECT_EQ(Status(0), QStringLiteral("Finished"));
        EXPECT_EQ(Status(1), QStringLiteral("Finished"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadRestore,
                         ::testing::Values(TRestoreCase{1, PromptAnswer::Ok, true, 2},
                                           TRestoreCase{1, PromptAnswer::Cancel, true, 0},
                                           TRestoreCase{2, PromptAnswer::Ok, false, 0}));

TEST_F(DownloadRun, ClosingWhileDownloadingAsksFirst)
{
    ASSERT_TRUE(Queue(0, QStringLiteral("Busy")));
    FRelay->RestoreDownloadList(ListFile());
    ASSERT_TRUE(FRelay->Manager().IsDownloading());
    FPrompt.Answers[QStringLiteral("MsgBox.TerminateDown")] = PromptAnswer::Cancel;
    EXPECT_FALSE(CloseQuery());
    EXPECT_TRUE(FPrompt.Keys.contains(QStringLiteral("MsgBox.TerminateDown")));
    EXPECT_FALSE(QFileInfo::exists(ListFile()));
    FPrompt.Answers[QStringLiteral("MsgBox.TerminateDown")] = PromptAnswer::Ok;
    if (FRelay->Manager().IsDownloading()) {
        EXPECT_TRUE(CloseQuery());
        EXPECT_FALSE(FRelay->Manager().IsDownloading());
        EXPECT_NE(StoredState(0), KNone);
    }
    // The temporary folder holds none of the program's files afterwards.
    EXPECT_TRUE(QDir(FDir.filePath(QStringLiteral("temp"))).entryList({QStringLiteral("*.mtd*")}, QDir::Files).isEmpty());
}

} // namespace
} // namespace velmaro::test
