// The task list on its own: the state rule, refusals, the scheduler's choice, moves and the
// list file. Nothing here fetches.
#include "core/download/DownloadList.h"
#include "core/download/MultiDownloader.h"

#include "QtPrinters.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro;

namespace {

// Records every state event the manager emits as (index, state) pairs, in the order they arrive.
// The manager is also the connection's context object, so the connection ends when the manager is
// destroyed.
struct TStateLog {
    QList<std::pair<int, EDownloadState>> events;
    void Attach(TMultiDownloader &manager)
    {
        QObject::connect(&manager, &TMultiDownloader::OnStateChanged, &manager,
                         [this](int index, EDownloadState state) { events.append({index, state}); });
    }
};

// Appends a direct task whose address and file are built from strName and returns the last item in
// the list. Each name must therefore be unique within one manager, or the item returned is not the
// one just asked for.
TDownloadItem *ItemWithState(TMultiDownloader &manager, const QString &strName, EDownloadState state)
{
    EXPECT_TRUE(manager.Append(QStringLiteral("http://127.0.0.1:1/") + strName,
                               QStringLiteral("/tmp/") + strName, false, KDirect, QString()));
    TDownloadList &list = manager.DownloadList();
    TDownloadItem *item = list.Items(list.ItemCount() - 1);
    // A task reaching KFinished makes the manager schedule; nothing may start here.
    const int maxTasks = manager.MaxTasks();
    // With a limit of 0 during the state change, the scheduler, which runs when a task reaches
    // KFinished, cannot start a queued task. The old limit is put back afterwards.
    manager.SetMaxTasks(0);
    item->SetDownloadState(state);
    manager.SetMaxTasks(maxTasks);
    return item;
}

QString ReadFile(const QString &strPath)
{
    QFile file(strPath);
    // An unreadable file gives an empty string, so the text checks that follow fail instead of
    // crashing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(DownloadItemState, ChangesAreAnnouncedOnceAndAbortPassesOnToReady)
{
    TMultiDownloader manager;
    TStateLog log;
    log.Attach(manager);
    // A new item already sits in KReady, so setting KReady again is no change and raises no event.
    TDownloadItem *item = ItemWithState(manager, QStringLiteral("a"), KReady);
    EXPECT_TRUE(log.events.isEmpty()) << "an unchanged state raises no event";

    // KAbort is not a resting state: the item announces KAbort, then moves on to KReady and
    // announces that too, so two events arrive in that order.
    item->SetDownloadState(KAbort);
    ASSERT_EQ(log.events.size(), 2);
    EXPECT_EQ(log.events.at(0).second, KAbort);
    EXPECT_EQ(log.events.at(1).second, KReady);
    EXPECT_EQ(item->DownloadState(), KReady);

    log.events.clear();
    item->Abort(); // a queued task still passes through KAbort
    EXPECT_EQ(log.events.size(), 2);
    log.events.clear();
    item->Reset(); // already queued: nothing
    EXPECT_TRUE(log.events.isEmpty());

    // The log is cleared after the task is marked finished, so only what Abort and Reset raise on
    // a finished task is counted.
    item->SetDownloadState(KFinished);
    log.events.clear();
    item->Abort();
    item->Reset();
    EXPECT_TRUE(log.events.isEmpty()) << "a finished task is not stopped";
    EXPECT_EQ(item->DownloadState(), KFinished);
}

TEST(DownloadItemState, ADestroyedItemRaisesNothing)
{
    TMultiDownloader manager;
    TStateLog log;
    log.Attach(manager);
    // A task in KDownloading is removed without any final state event, and the removal at
    // out-of-range index 5 leaves the count unchanged.
    ItemWithState(manager, QStringLiteral("a"), KDownloading);
    log.events.clear();
    manager.DownloadList().RemoveByIndex(0);
    manager.DownloadList().RemoveByIndex(5); // out of range: nothing
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(manager.DownloadList().ItemCount(), 0);
}

TEST(DownloadItemState, AHandlerMayRemoveTheTaskItIsToldAbout)
{
    // The owner removes a task from within its state event; the operation that raised the
    // event must not touch the freed task afterwards (the sanitizer builds show it).
    TMultiDownloader manager;
    // KNone as the starting trigger means the handler removes nothing while ItemWithState sets up
    // each task.
    EDownloadState removeOn = KNone;
    QObject::connect(&manager, &TMultiDownloader::OnStateChanged, &manager, [&](int index, EDownloadState state) {
        if (state == removeOn)
            manager.DownloadList().RemoveByIndex(index);
    });
    removeOn = KAbort;
    // Abort announces KAbort first and the handler removes the task there, so Abort must not go on
    // to its KReady step on the freed item.
    ItemWithState(manager, QStringLiteral("a"), KDownloading)->Abort();
    removeOn = KReady;
    // Reset from KDownloading announces KReady, which removes the task inside the call.
    ItemWithState(manager, QStringLiteral("b"), KDownloading)->Reset();
    EXPECT_EQ(manager.DownloadList().ItemCount(), 0);

    // Resume starting tasks whose first event removes them goes on with the next ones.
    removeOn = KBeforeConnecting;
    // Three queued tasks with a limit of 2. Resume starts index 0, whose KBeforeConnecting event
    // removes it, and the next task slides into the window. The final count of 0 shows the loop
    // went on until all three were started and removed.
    manager.SetMaxTasks(2);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(manager.Append(QStringLiteral("http://127.0.0.1:1/%1").arg(i), QStringLiteral("/tmp/r%1").arg(i),
                                   false, KDirect, QString()));
    manager.Resume();
    EXPECT_EQ(manager.DownloadList().ItemCount(), 0);
}

TEST(DownloadListAppend, RefusesTakenFilesAndStartedAddresses)
{
    TMultiDownloader manager;
    const QString url = QStringLiteral("http://127.0.0.1:1/x");
    // This task owns /tmp/Song.mp3.mtd, and it is then marked finished without ever having been
    // fetched.
    ASSERT_TRUE(manager.Append(url, QStringLiteral("/tmp/Song.mp3.mtd"), false, KDirect, QString()));
    manager.DownloadList().Items(0)->SetDownloadState(KFinished);
    // The same file in other letter case, also of a finished task.
    EXPECT_FALSE(manager.Append(QStringLiteral("http://127.0.0.1:1/y"), QStringLiteral("/TMP/song.MP3.mtd"),
                                false, KDirect, QString()));
    // The same address before it ever started: accepted (only started tasks are compared).
    EXPECT_TRUE(manager.Append(url, QStringLiteral("/tmp/other.mtd"), false, KDirect, QString()));
    // Only letters A to Z fold: a different non-ASCII case is another file.
    EXPECT_TRUE(manager.Append(QStringLiteral("http://127.0.0.1:1/z"), QStringLiteral("/tmp/Ä.mtd"), false,
                               KDirect, QString()));
    // Ä was accepted above and ä is accepted here, because the file comparison folds only ASCII
    // letters. With these, the list holds four tasks.
    EXPECT_TRUE(manager.Append(QStringLiteral("http://127.0.0.1:1/w"), QStringLiteral("/tmp/ä.mtd"), false,
                               KDirect, QString()));
    EXPECT_EQ(manager.DownloadList().ItemCount(), 4);
    // Key returns the address the first task was appended with.
    EXPECT_EQ(manager.DownloadList().Key(0), url);
}

// One row of the scheduler table. name becomes the test name, maxTasks the limit, states the tasks
// in list order, and expected the index GetIdleIndex must return, or -1 when no task may start.
struct TIdleCase {
    const char *name;
    int maxTasks;
    std::vector<EDownloadState> states;
    int expected;
};

class GetIdleIndex : public ::testing::TestWithParam<TIdleCase> {};

// As the table shows, the window is the first maxTasks tasks in list order that are neither
// finished nor failed, and the result is the first KReady task inside it. Take
// FinishedDoesNotCount: with a limit of 2 the finished task is skipped, the window covers indexes
// 1 and 2, and index 2 is the queued one.
TEST_P(GetIdleIndex, FindsTheNextTaskTheSchedulerMayStart)
{
    const TIdleCase &c = GetParam();
    TMultiDownloader manager;
    manager.SetMaxTasks(c.maxTasks);
    for (size_t i = 0; i < c.states.size(); ++i)
        ItemWithState(manager, QString::number(i), c.states[i]);
    EXPECT_EQ(manager.DownloadList().GetIdleIndex(), c.expected);
}

// In the other rows, two downloading tasks fill a limit of 2, giving -1. Failed tasks take no
// slot, so index 2 may start under a limit of 1. An empty list or a limit of 0 gives -1.
INSTANTIATE_TEST_SUITE_P(
    Table, GetIdleIndex,
    ::testing::Values(
        TIdleCase{"FinishedDoesNotCount", 2, {KFinished, KDownloading, KReady, KReady}, 2},
        TIdleCase{"WindowFull", 2, {KDownloading, KDownloading, KReady}, -1},
        TIdleCase{"FailedFreeTheirSlot", 1, {KFailed, KFailed, KReady}, 2},
        TIdleCase{"FirstQueued", 3, {KReady, KReady}, 0},
        TIdleCase{"Empty", 3, {}, -1},
        TIdleCase{"ZeroLimit", 0, {KReady}, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DownloadList, MovesSwapEntriesAndKeepIndexesRight)
{
    TMultiDownloader manager;
    for (int i = 0; i < 3; ++i)
        ItemWithState(manager, QString::number(i), KReady);
    TDownloadList &list = manager.DownloadList();
    TDownloadItem *first = list.Items(0);
    // MoveUp at the first index and MoveDown at the last are ignored, so the first item is still
    // at 0 afterwards.
    list.MoveUp(0);
    list.MoveDown(2);
    EXPECT_EQ(list.Items(0), first);
    list.MoveDown(0);
    EXPECT_EQ(list.IndexOf(first), 1);
    // Key follows the item across the swap: index 1 now holds the address of task "0".
    EXPECT_EQ(list.Key(1), QStringLiteral("http://127.0.0.1:1/0"));
    list.MoveUp(1);
    EXPECT_EQ(list.IndexOf(first), 0);
    // Indexes out of range on either side give nullptr instead of an item.
    EXPECT_EQ(list.Items(-1), nullptr);
    EXPECT_EQ(list.Items(3), nullptr);

    // Events report the position after the move.
    TStateLog log;
    log.Attach(manager);
    // Exchange(0, 2) puts first at index 2, and its next state event carries 2, so the index an
    // event reports is the item's current position.
    list.Exchange(0, 2);
    first->SetDownloadState(KFailed);
    ASSERT_EQ(log.events.size(), 1);
    EXPECT_EQ(log.events.at(0).first, 2);
}

TEST(DownloadScheduler, AQueuedTaskMovedUpRunsAndPushesTheLastOneOut)
{
    TMultiDownloader manager;
    manager.SetMaxTasks(2);
    TDownloadItem *a = ItemWithState(manager, QStringLiteral("a"), KDownloading);
    TDownloadItem *b = ItemWithState(manager, QStringLiteral("b"), KDownloading);
    TDownloadItem *c = ItemWithState(manager, QStringLiteral("c"), KReady);
    // MoveUp(2) gives the order a, c, b. With a limit of 2 the window is now a and c, so Resume
    // starts c and stops b back to KReady.
    manager.DownloadList().MoveUp(2);
    manager.Resume();
    EXPECT_EQ(a->DownloadState(), KDownloading);
    EXPECT_EQ(c->DownloadState(), KBeforeConnecting) << "moved into the window: started";
    EXPECT_TRUE(c->IsFetching());
    EXPECT_EQ(b->DownloadState(), KReady) << "pushed out of the window: stopped";

    // A task with no address fails at once and does not hold up the loop.
    manager.DownloadList().Items(1)->Abort();
    c->SetURL(QString());
    manager.Resume();
    // c fails at once, which frees its slot, so the same Resume goes on and starts b.
    EXPECT_EQ(c->DownloadState(), KFailed);
    EXPECT_EQ(b->DownloadState(), KBeforeConnecting);
}

TEST(DownloadList, ClearCompletedAndInCompleted)
{
    TMultiDownloader manager;
    const std::vector<EDownloadState> states{KFinished, KReady, KFailed, KFinished, KDownloading};
    for (size_t i = 0; i < states.size(); ++i)
        ItemWithState(manager, QString::number(i), states[i]);
    // Ready, failed and downloading tasks count as unfinished, giving 3. The one KDownloading task
    // makes IsDownloading true.
    EXPECT_EQ(manager.UnfinishedTasksCount(), 3);
    EXPECT_TRUE(manager.IsDownloading());
    // ClearCompleted drops only the two finished tasks. ClearInCompleted then drops the remaining
    // three, the running one included.
    manager.DownloadList().ClearCompleted();
    ASSERT_EQ(manager.DownloadList().ItemCount(), 3);
    manager.DownloadList().ClearInCompleted();
    EXPECT_EQ(manager.DownloadList().ItemCount(), 0);
}

TEST(DownloadList, ProgressRoutingAndPercent)
{
    TMultiDownloader manager;
    QList<quint32> progress; // the index of each report
    QObject::connect(&manager, &TMultiDownloader::OnProgress, &manager,
                     [&progress](quint32 index, quint32, quint32) { progress.append(index); });
    TDownloadItem *a = ItemWithState(manager, QStringLiteral("a"), KDownloading);
    TDownloadItem *b = ItemWithState(manager, QStringLiteral("b"), KDownloading);

    // The arguments are total then done, so 60000000 of 100000000 gives 60. The total times 100
    // does not fit in 32 bits, so this also checks that the percentage does not wrap.
    a->OnProgress(a, a->URL(), 100000000u, 60000000u);
    EXPECT_EQ(a->ProgressPercent, 60);
    ASSERT_EQ(progress.size(), 1);
    // The report carries the item's list index, which is 0 for a.
    EXPECT_EQ(progress.at(0), 0u);

    // A task in its redirect step updates its percentage but reports no progress.
    b->RedirectOptions.YesINeedRedirect = true;
    // 5 of 10 still sets 50 percent, but no OnProgress is emitted while YesINeedRedirect is set.
    b->OnProgress(b, b->URL(), 10u, 5u);
    EXPECT_EQ(b->ProgressPercent, 50);
    EXPECT_EQ(progress.size(), 1);
    b->RedirectOptions.YesINeedRedirect = false;

    // A total of 0 is passed on and divides nothing.
    b->OnProgress(b, b->URL(), 0u, 7u);
    // A total of 0 still emits a report, now with b's index 1, and the percentage keeps its
    // earlier 50 instead of dividing by zero.
    ASSERT_EQ(progress.size(), 2);
    EXPECT_EQ(progress.at(1), 1u);
    EXPECT_EQ(b->ProgressPercent, 50);

    // Two tasks with the same current address are reported with the first one's index.
    b->SetURL(a->URL());
    // Reports are routed by address, so b with a's address is reported as index 0. A distinct
    // address gives back 1.
    b->OnProgress(b, b->URL(), 10u, 1u);
    EXPECT_EQ(progress.at(2), 0u);
    b->SetURL(QStringLiteral("http://127.0.0.1:1/elsewhere"));
    b->OnProgress(b, b->URL(), 10u, 1u);
    EXPECT_EQ(progress.at(3), 1u);
}

// --- the list file ---------------------------------------------------------------------

class TaskListFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString File() const { return dir.filePath(QStringLiteral("downloadlist.sav")); }
};

TEST_F(TaskListFile, RoundTripKeepsEveryValue)
{
    // The values hold commas, double quotes, non-ASCII text, an empty quoted pair, and leading and
    // trailing spaces. The list file must keep all of these to read them back unchanged.
    const QStringList comment{
        QStringLiteral("Action=2"),
        QStringLiteral("Title=My Song, \"live\" – Café ☕"),
        QStringLiteral("Long=185"),
        QStringLiteral("SavePath=/music/My Song.mp3"),
        QStringLiteral("Artist=a,b"),
        QStringLiteral("Album=\"\""),
        QStringLiteral("Note= lead and trail "),
    };
    {
        TMultiDownloader manager;
        // The address is padded with spaces and the task asks for a redirect with theme KYouTube.
        // The second task has no redirect but a custom theme and redirect address.
        ASSERT_TRUE(manager.Append(QStringLiteral("  http://127.0.0.1:1/get?id=x  "), QStringLiteral("/tmp/a.mtd"),
                                   true, KYouTube, QString()));
        ASSERT_TRUE(manager.Append(QStringLiteral("http://127.0.0.1:1/y"), QStringLiteral("/tmp/b.mtd"), false,
                                   KCustom, QStringLiteral("http://r/")));
        // The limit is set to 0 so that marking task 1 finished starts nothing before the save.
        manager.SetMaxTasks(0);
        TDownloadList &list = manager.DownloadList();
        list.Items(0)->Comment.Lines() = comment;
        list.Items(0)->Caption = QStringLiteral("cap");
        list.Items(1)->SetDownloadState(KFinished);
        ASSERT_TRUE(list.SaveToFile(File()));
    }
    TMultiDownloader manager;
    manager.DownloadList().LoadFromFile(File());
    TDownloadList &list = manager.DownloadList();
    ASSERT_EQ(list.ItemCount(), 2);
    TDownloadItem *a = list.Items(0);
    EXPECT_EQ(a->URL(), QStringLiteral("http://127.0.0.1:1/get?id=x")) << "the key is the trimmed address";
    EXPECT_EQ(a->Comment.Lines(), comment);
    EXPECT_EQ(a->Caption, QStringLiteral("cap"));
    // A queued task comes back queued, and a finished one comes back finished with its percentage
    // set to 100.
    EXPECT_EQ(a->DownloadState(), KReady);
    EXPECT_EQ(a->OrgRedirectOptions, (TRedirOptions{true, KYouTube, QString()}));
    EXPECT_EQ(a->RedirectOptions, a->OrgRedirectOptions);
    // The address before any redirect is not stored, so it loads empty.
    EXPECT_TRUE(a->URLOrg().isEmpty());
    TDownloadItem *b = list.Items(1);
    EXPECT_EQ(b->DownloadState(), KFinished);
    EXPECT_EQ(b->ProgressPercent, 100);
    EXPECT_EQ(b->OrgRedirectOptions, (TRedirOptions{false, KCustom, QStringLiteral("http://r/")}));
}

TEST_F(TaskListFile, WritesTheKeysInOrderAndLeavesStaleSections)
{
    {
        TMultiDownloader manager;
        for (int i = 0; i < 5; ++i)
            ItemWithState(manager, QString::number(i), KReady);
        // This save writes five sections. The next one writes only three over the same file.
        ASSERT_TRUE(manager.DownloadList().SaveToFile(File()));
    }
    {
        TMultiDownloader manager;
        for (int i = 0; i < 3; ++i)
            ItemWithState(manager, QStringLiteral("n") + QString::number(i), KReady);
        manager.DownloadList().Items(0)->Comment.Lines() = {QStringLiteral("Action=2"),
                                                            QStringLiteral("Title=My Song"),
                                                            QStringLiteral("Long=185")};
        ASSERT_TRUE(manager.DownloadList().SaveToFile(File()));
    }
    const QString text = ReadFile(File());
    // Saving three tasks over a file of five leaves section [4] in place, but ItemCount says 3, so
    // loading reads only three tasks.
    EXPECT_TRUE(text.contains(QStringLiteral("[4]"))) << "sections of the longer list stay";
    // Comment lines are joined with commas. A line holding a space is quoted, and one without is
    // written bare.
    EXPECT_TRUE(text.contains(QStringLiteral("Comment=Action=2,\"Title=My Song\",Long=185")));
    const QStringList keys{QStringLiteral("URL="),      QStringLiteral("FileName="), QStringLiteral("Caption="),
                           QStringLiteral("Comment="),  QStringLiteral("State="),    QStringLiteral("INeedRedirect="),
                           QStringLiteral("RedirectTheme="), QStringLiteral("RedirectURL=")};
    // Each key is searched from the [0] header on and must be found after the one before it, which
    // fixes the key order within a section.
    const qsizetype section = text.indexOf(QStringLiteral("[0]"));
    qsizetype last = section;
    for (const QString &key : keys) {
        const qsizetype at = text.indexOf(key, section);
        EXPECT_GT(at, last) << key.toStdString();
        last = at;
    }
    TMultiDownloader manager;
    manager.DownloadList().LoadFromFile(File());
    EXPECT_EQ(manager.DownloadList().ItemCount(), 3);
}

TEST_F(TaskListFile, DefaultsStatesAndHandEditedValues)
{
    QFile file(File());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Section 4 has an unreadable State, and section 5 has State=0 and theme 0. ItemCount 6 names
    // all six sections.
    file.write("[Global]\nItemCount=6\n"
               "[0]\nURL=http://h/0\nFileName=/t/0\n"          // every other key missing
               "[1]\nURL=http://h/1\nFileName=/t/1\nState=4\n"  // downloading when saved
               "[2]\nURL=http://h/2\nFileName=/t/2\nState=5\nINeedRedirect=7\nRedirectTheme=9\n"
               "[3]\nURL=http://h/3\nFileName=/T/2\n"           // file taken by task 2: dropped
               "[4]\nURL=http://h/4\nFileName=/t/4\nState=x\nRedirectTheme=-1\n"
               "[5]\nURL=http://h/5\nFileName=/t/5\nState=0\nRedirectTheme=0\n");
    file.close();
    TMultiDownloader manager;
    TDownloadList &list = manager.DownloadList();
    list.LoadFromFile(File());
    ASSERT_EQ(list.ItemCount(), 5);
    EXPECT_EQ(list.Items(0)->DownloadState(), KReady);
    EXPECT_EQ(list.Items(0)->OrgRedirectOptions, (TRedirOptions{false, KYouTube, QString()}));
    // State 4, a task that was downloading when saved, comes back as KReady, and State 5 as
    // KFinished.
    EXPECT_EQ(list.Items(1)->DownloadState(), KReady);
    EXPECT_EQ(list.Items(2)->DownloadState(), KFinished);
    // INeedRedirect=7 reads as true.
    EXPECT_TRUE(list.Items(2)->OrgRedirectOptions.YesINeedRedirect);
    EXPECT_EQ(list.Items(2)->OrgRedirectOptions.RedirectTheme, KYouTube) << "theme 9 is corrected";
    // Section 3 names /T/2, the same file as section 2 in another letter case, so it is dropped
    // and Items(3) is section 4.
    EXPECT_EQ(list.Items(3)->URL(), QStringLiteral("http://h/4"));
    // A RedirectTheme of -1 gives KYouTube, the same as a missing theme in section 0. A theme of 0
    // gives KDirect.
    EXPECT_EQ(list.Items(3)->OrgRedirectOptions.RedirectTheme, KYouTube);
    EXPECT_EQ(list.Items(4)->OrgRedirectOptions.RedirectTheme, KDirect);

    // A damaged count far beyond the sections in the file loads what is there, quickly (the
    // empty tasks of the missing sections are refused like any task without an address).
    QFile huge(dir.filePath(QStringLiteral("huge.sav")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("[Global]\nItemCount=2000000000\n[0]\nURL=http://h/x\nFileName=/t/x\n");
    huge.close();
    TMultiDownloader other;
    other.DownloadList().LoadFromFile(huge.fileName());
    EXPECT_EQ(other.DownloadList().ItemCount(), 1);

    // Loading appends after the tasks already there; a missing file adds nothing.
    list.LoadFromFile(dir.filePath(QStringLiteral("missing.sav")));
    // The list still holds the 5 tasks loaded above.
    EXPECT_EQ(list.ItemCount(), 5);
}

TEST_F(TaskListFile, StopAllThenSaveStoresUnfinishedTasksAsQueued)
{
    {
        TMultiDownloader manager;
        const std::vector<EDownloadState> states{KDownloading, KFailed, KFinished, KBeforeConnecting};
        for (size_t i = 0; i < states.size(); ++i)
            ItemWithState(manager, QString::number(i), states[i]);
        // StopAll stops the downloading and connecting tasks without finishing them, and
        // afterwards nothing counts as downloading.
        manager.StopAll();
        EXPECT_FALSE(manager.IsDownloading());
        ASSERT_TRUE(manager.DownloadList().SaveToFile(File()));
    }
    const QString text = ReadFile(File());
    // Three unfinished tasks, the failed one included, are written with State=1. Only the finished
    // task keeps State=5.
    EXPECT_EQ(text.count(QStringLiteral("State=1")), 3);
    EXPECT_EQ(text.count(QStringLiteral("State=5")), 1);
}

TEST_F(TaskListFile, AnUnwritableFileIsReportedAndLeftAlone)
{
    TMultiDownloader manager;
    ItemWithState(manager, QStringLiteral("a"), KReady);
    // A path under folders that do not exist cannot be opened for writing, so SaveToFile returns
    // false.
    EXPECT_FALSE(manager.DownloadList().SaveToFile(dir.filePath(QStringLiteral("no/such/folder/list.sav"))));
}
