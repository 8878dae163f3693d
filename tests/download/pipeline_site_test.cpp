// Tasks against the stand-in site: scheduling, event order, the resolver's ways of asking,
// its fallback and failures, site faults, stopping and removing tasks.
#include "SiteTasks.h"

#include "core/download/YoutubeFLVGet.h"

#include "QtPrinters.h"

#include <QFileInfo>
#include <QSet>

using namespace velmaro;
using namespace velmaro::test;

namespace {

// A task counts as fetching while it is connecting or downloading; the scheduling test also counts
// tasks still resolving, so the limit is checked against every task the manager has started.
bool Fetching(EDownloadState state) { return state == KBeforeConnecting || state == KDownloading; }

// The states an intake task reports, in order, when everything goes well.
const QList<EDownloadState> KGoodRun{KBeforeConnecting, KDownloading, KBeforeConnecting, KDownloading, KFinished};

// Keeps only the state of each recorded event, so a whole run can be compared in one EXPECT_EQ,
// for example against KGoodRun.
QList<EDownloadState> States(const QList<TStateEvent> &events)
{
    QList<EDownloadState> states;
    for (const TStateEvent &event : events)
        states.append(event.state);
    return states;
}

} // namespace

// Adds nothing to SiteTasks and only gives these tests their own suite name; the site, the
// manager, the settings and the event records come from the fixture.
class PipelineSite : public SiteTasks {};

// Ten tasks under a limit of three. The test checks four things: the limit caps concurrency, some
// tasks really run together, reordering the list mid-run keeps each event tied to its task, and
// every task runs the whole good sequence.
TEST_F(PipelineSite, TenTasksUnderALimitOfThree)
{
    FManager.SetMaxTasks(3);
    QList<TDownloadItem *> items;
    for (int i = 0; i < 10; ++i)
        items.append(AddSong(FIds.at(i)));
    // Stops here if any task could not be added, so the per-task checks below never read through a
    // null pointer.
    ASSERT_FALSE(items.contains(nullptr));

    int maxFetching = 0;
    bool bMoved = false;
    // Samples concurrency on every state change by walking the whole list, so the peak is measured
    // at each moment a task starts, ends or changes phase.
    QObject::connect(&FManager, &TMultiDownloader::OnStateChanged, &FManager, [&](int, EDownloadState) {
        int fetching = 0;
        TDownloadList &list = FManager.DownloadList();
        for (int i = 0; i < list.ItemCount(); ++i)
            fetching += Fetching(list.Items(i)->DownloadState()) || list.Items(i)->IsResolving() ? 1 : 0;
        maxFetching = std::max(maxFetching, fetching);
        // Rearrange the queued tail once while tasks run: later events must carry the new indexes.
        if (!bMoved && list.Items(0)->DownloadState() == KFinished) {
            bMoved = true;
            // Swaps the last two tasks and lifts index 7 by one, so the tail no longer matches the
            // order the tasks were added in.
            list.Exchange(8, 9);
            list.MoveUp(7);
            list.MoveDown(0); // a finished task moves behind a running one
        }
    });
    // The finished event comes before the task's KFinished state.
    int finishedAfterState = 0;
    // Reads the task through the event's own index; after the reordering above, a stale index
    // would name another task and fail the count.
    QObject::connect(&FManager, &TMultiDownloader::OnFinishedEvent, &FManager, [&](int index, const QString &, const QString &, quint32) {
        if (FManager.DownloadList().Items(index)->DownloadState() == KFinished)
            ++finishedAfterState;
    });
    // The limit and both observers are in place before Resume, so the very first state change is
    // already counted.
    FManager.Resume();
    // ASSERT rather than EXPECT: if the run never ends, every check below would read tasks still
    // in flight.
    ASSERT_TRUE(WaitFor([this] { return AllEnded(); }, 20000));
    EXPECT_EQ(finishedAfterState, 0);
    EXPECT_TRUE(bMoved);
    EXPECT_LE(maxFetching, 3);
    // The lower bound catches a scheduler that keeps under the limit by running one task at a
    // time.
    EXPECT_GE(maxFetching, 2) << "tasks ran side by side";

    for (TDownloadItem *item : items) {
        EXPECT_EQ(item->DownloadState(), KFinished) << item->URL().toStdString();
        const QList<TStateEvent> events = EventsOf(item);
        EXPECT_EQ(States(events), KGoodRun) << item->URLOrg().toStdString();
        // Every event was reported with the index the task had at that moment.
        for (const TStateEvent &event : events)
            EXPECT_EQ(event.item, item);
        EXPECT_EQ(item->ProgressPercent, 100);
        // A size above 1000 bytes rules out an empty file.
        EXPECT_GT(QFileInfo(item->FileName).size(), 1000);
    }
    // Progress came only for the media fetch.
    EXPECT_EQ(FFinished.size(), 10);
    for (const auto &[item, file] : FFinished)
        EXPECT_EQ(file, item->FileName);
    // Only which tasks reported progress is compared, not how many reports each sent; the number
    // of reports depends on how the data arrives.
    QSet<TDownloadItem *> progressed;
    for (const auto &[item, readed] : FProgress)
        progressed.insert(item);
    EXPECT_EQ(progressed.size(), 10);
}

// All five tasks are downloading when the limit drops from five to two. The first two must go on,
// and the other three must be reset at once.
TEST_F(PipelineSite, LoweringTheLimitStopsTheSurplus)
{
    // Slow media keep the tasks running while the limit changes.
    MakeSettings({{QStringLiteral("FLVGetVideoURI"), FSite->Url(QStringLiteral("/fault/slow-32768/get_video?asv=3&video_id="))}});
    FManager.SetMaxTasks(5);
    QList<TDownloadItem *> items;
    for (int i = 0; i < 5; ++i)
        items.append(AddSong(FIds.at(i)));
    FManager.Resume();
    // Waits until every task has a transfer open, so the stop below hits real fetches and not
    // tasks still resolving.
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(items.begin(), items.end(), [](TDownloadItem *it) { return it->DownloadState() == KDownloading && it->IsFetching(); });
    }, 20000));
    // Cleared so that only the events caused by the lower limit are compared below.
    FEvents.clear();
    FManager.SetMaxTasks(2);
    // The checks that follow run without pumping events, so the surplus tasks must be stopped
    // inside this call.
    FManager.Resume();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items[i]->DownloadState(), i < 2 ? KDownloading : KReady) << i;
    // Reset goes straight to KReady, and the stopped tasks start again from their service address.
    EXPECT_EQ(States(FEvents), (QList<EDownloadState>{KReady, KReady, KReady}));
    // Index 3 is one of the stopped tasks. Its resolved address is dropped for the original one,
    // and its redirect step is armed again.
    EXPECT_EQ(items[3]->URL(), items[3]->URLOrg());
    EXPECT_TRUE(items[3]->RedirectOptions.YesINeedRedirect);
    // Taken before pumping, so only the reports sent after the stop are scanned.
    const qsizetype progressBefore = FProgress.size();
    PumpEvents(300);
    for (qsizetype i = progressBefore; i < FProgress.size(); ++i)
        EXPECT_TRUE(FProgress.at(i).first == items[0] || FProgress.at(i).first == items[1]) << "a stopped task reported";

    // StopAll, then the file: every unfinished task is stored queued.
    FManager.StopAll();
    EXPECT_FALSE(FManager.IsDownloading());
    const QString file = FDir.filePath(QStringLiteral("downloadlist.sav"));
    ASSERT_TRUE(FManager.DownloadList().SaveToFile(file));
    // A fresh manager reads the saved list, so the states checked below come only from the file.
    TMultiDownloader loaded;
    loaded.DownloadList().LoadFromFile(file);
    ASSERT_EQ(loaded.DownloadList().ItemCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(loaded.DownloadList().Items(i)->DownloadState(), KReady);
}

// One way of resolving. name becomes the test name, and method is the GetMethod setting as text.
struct TMethodCase {
    const char *name;
    const char *method;
    const char *watchPath; // the watch page address without the site; the id is appended
};

class PipelineMethods : public SiteTasks, public ::testing::WithParamInterface<TMethodCase> {};

// For each way, two tasks must run the good sequence and end with a non-empty media file at an
// address on the local site.
TEST_P(PipelineMethods, EveryWayOfAskingGetsTheMedia)
{
    const TMethodCase &c = GetParam();
    MakeSettings({{QStringLiteral("GetMethod"), QString::fromUtf8(c.method)},
                  {QStringLiteral("WatchURL"), FSite->Url(QString::fromUtf8(c.watchPath))}});
    FManager.SetMaxTasks(2);
    TDownloadItem *a = AddSong(FIds.at(0));
    TDownloadItem *b = AddSong(FIds.at(1));
    FManager.Resume();
    ASSERT_TRUE(WaitFor([this] { return AllEnded(); }, 20000));
    for (TDownloadItem *item : {a, b}) {
        EXPECT_EQ(item->DownloadState(), KFinished);
        EXPECT_EQ(States(EventsOf(item)), KGoodRun);
        // The final address begins with the site's base address, so resolution ended on the site
        // itself.
        EXPECT_TRUE(item->URL().startsWith(FSite->BaseUrl())) << item->URL().toStdString();
        EXPECT_GT(QFileInfo(item->FileName).size(), 1000);
    }
}

// The error and nowhere watch paths check that method 1 still finishes when its page fails or has
// no token; the map parameter picks which stream list the page carries.
INSTANTIATE_TEST_SUITE_P(
    Ways, PipelineMethods,
    ::testing::Values(TMethodCase{"InformationQuery", "0", "/watch?v="},
                      TMethodCase{"WatchPage", "1", "/watch?v="},
                      TMethodCase{"WatchPageFailsThenInformation", "1", "/fault/error/watch?v="},
                      TMethodCase{"WatchPageWithoutTokenThenInformation", "1", "/nowhere?v="},
                      TMethodCase{"PlayerConfigUrlMap", "2", "/watch?map=url&v="},
                      TMethodCase{"PlayerConfigStreamMap", "2", "/watch?map=stream&v="},
                      TMethodCase{"PlayerConfigEncodedMap", "2", "/watch?map=encoded&v="}),
    [](const auto &info) { return std::string(info.param.name); });

// With every address unreachable, the task must fail once, leave its resolver, and go back to its
// start on a restart.
TEST_F(PipelineSite, ASiteThatOnlyFailsEndsTheTaskFailed)
{
    // Every address of the video site points at a port nobody listens on.
    const QString dead = QStringLiteral("http://127.0.0.1:9/");
    MakeSettings({{QStringLiteral("DownloadURL"), dead + QStringLiteral("download?v=")},
                  {QStringLiteral("WatchURL"), dead + QStringLiteral("watch?v=")},
                  {QStringLiteral("GetInfoURL"), dead + QStringLiteral("get_video_info?&video_id=")},
                  {QStringLiteral("GetMethod"), QStringLiteral("1")}});
    TDownloadItem *item = AddSong(FIds.at(0));
    FManager.Resume();
    ASSERT_TRUE(WaitFor([item] { return item->DownloadState() == KFailed; }, 15000));
    // The resolver must be done as well, not just the task's state.
    EXPECT_FALSE(item->IsResolving());
    // Failed once, and nothing starts after the failure.
    PumpEvents(600);
    // Whatever tries the resolver makes inside, they raise no state of their own: only one connect
    // and then the failure.
    EXPECT_EQ(States(EventsOf(item)), (QList<EDownloadState>{KBeforeConnecting, KFailed}));

    // A restart brings back the service address and its redirect step.
    item->ReDownload();
    // ReDownload resets at once. The state is KReady on return, and the address is rebuilt from
    // DownloadURL plus the id.
    EXPECT_EQ(item->DownloadState(), KReady);
    EXPECT_EQ(item->URL(), dead + QStringLiteral("download?v=") + FIds.at(0));
    EXPECT_TRUE(item->RedirectOptions.YesINeedRedirect);
}

// Only the service address is dead; the task is still expected to finish through the resolver
// using the id.
TEST_F(PipelineSite, TheServiceAddressMayFailTheIdStillResolves)
{
    MakeSettings({{QStringLiteral("DownloadURL"), QStringLiteral("http://127.0.0.1:9/download?v=")}});
    TDownloadItem *item = AddSong(FIds.at(2));
    FManager.Resume();
    ASSERT_TRUE(WaitFor([this] { return AllEnded(); }, 20000));
    EXPECT_EQ(item->DownloadState(), KFinished);
}

// fault is the path part after /fault/ on the media address; name becomes the test name.
struct TFaultCase {
    const char *name;
    const char *fault;
};

class PipelineFaults : public SiteTasks, public ::testing::WithParamInterface<TFaultCase> {};

// Two tasks run, and one gets broken media. That one must fail and the other must still finish.
TEST_P(PipelineFaults, ABrokenMediaAnswerFailsOnlyItsTask)
{
    MakeSettings();
    FManager.SetMaxTasks(2);
    // Only the second task's media come from the misbehaving address.
    const QString fault = QString::fromUtf8(GetParam().fault);
    TDownloadItem *bad = nullptr;
    // The hook runs for every resolver. It loads the usual settings first, then points only the
    // bad task's resolver at the faulty media address.
    FManager.OnBeforeFlvGet = [this, &bad, fault](TYoutubeFLVGet *resolver) {
        LoadFLVGetSettings(*resolver, [this](const QString &strName) { return FSettings->GetSettingString(strName); });
        // bad is read when the hook runs, not when it is set; it is assigned before Resume, so no
        // resolver runs this while it is still null.
        if (resolver == &bad->FLVGet())
            resolver->SetYoutubeGetVideoURI(FSite->Url(QStringLiteral("/fault/") + fault + QStringLiteral("/get_video?asv=3&video_id=")));
    };
    TDownloadItem *good = AddSong(FIds.at(3));
    bad = AddSong(FIds.at(4));
    // Each failure triggers another Resume, so the run goes on past the failed task.
    QObject::connect(&FManager, &TMultiDownloader::OnStateChanged, &FManager, [this](int, EDownloadState state) {
        if (state == KFailed)
            FManager.Resume();
    });
    FManager.Resume();
    ASSERT_TRUE(WaitFor([this] { return AllEnded(); }, 20000));
    // States are compared as int so that a failure prints plain numbers; the event count of the
    // good task shows how far it got.
    EXPECT_EQ(int(good->DownloadState()), int(KFinished)) << States(EventsOf(good)).size();
    EXPECT_EQ(int(bad->DownloadState()), int(KFailed)) << bad->URL().toStdString();
    // Only the good task may report a finished file.
    EXPECT_EQ(FFinished.size(), 1);
    EXPECT_EQ(States(EventsOf(bad)).last(), KFailed);
}

// Per their names, the modes cut the connection, send a longer content length or none, answer with
// a server error, or answer 404.
INSTANTIATE_TEST_SUITE_P(Modes, PipelineFaults,
                         ::testing::Values(TFaultCase{"DroppedConnection", "drop"},
                                           TFaultCase{"LongerContentLength", "length-long"},
                                           TFaultCase{"NoContentLength", "length-none"},
                                           TFaultCase{"ServerError", "error"},
                                           TFaultCase{"NotFound", "status-404"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Both tasks are stopped while they wait for the page. Abort passes through KAbort to KReady,
// Reset goes straight to KReady, and the page that arrives later must start nothing.
TEST_F(PipelineSite, StoppingATaskThatWaitsForItsResolverStartsNoFetch)
{
    // The watch page trickles in, so the task sits in its resolver for a while.
    MakeSettings({{QStringLiteral("WatchURL"), FSite->Url(QStringLiteral("/fault/slow-2000/watch?v="))},
                  {QStringLiteral("GetMethod"), QStringLiteral("1")}});
    TDownloadItem *a = AddSong(FIds.at(5));
    TDownloadItem *b = AddSong(FIds.at(6));
    FManager.Resume();
    // Both tasks must be resolving, so the stop lands before any fetch exists.
    ASSERT_TRUE(WaitFor([&] { return a->IsResolving() && b->IsResolving(); }, 20000));
    FEvents.clear();
    a->Abort();
    b->Reset();
    EXPECT_EQ(States(EventsOf(a)), (QList<EDownloadState>{KAbort, KReady}));
    EXPECT_EQ(States(EventsOf(b)), (QList<EDownloadState>{KReady}));
    EXPECT_EQ(a->URL(), a->URLOrg());
    EXPECT_TRUE(a->RedirectOptions.YesINeedRedirect);
    // The resolver itself is idle after Abort, not only the task.
    EXPECT_FALSE(a->FLVGet().IsBusy());
    // The page would have arrived by now; nothing may start.
    PumpEvents(3000);
    // Three is exactly the events the two stops raised; any more would mean the late page started
    // something.
    EXPECT_EQ(FEvents.size(), 3);
    EXPECT_FALSE(a->IsFetching());
    EXPECT_FALSE(b->IsFetching());
    EXPECT_EQ(a->DownloadState(), KReady);
}

// A downloading task and a second task in whatever phase are removed mid-run. The third must
// finish alone, and no event may carry a removed task's index.
TEST_F(PipelineSite, RemovingRunningTasksLeavesNothingBehind)
{
    MakeSettings({{QStringLiteral("FLVGetVideoURI"), FSite->Url(QStringLiteral("/fault/slow-65536/get_video?asv=3&video_id="))}});
    FManager.SetMaxTasks(4);
    TDownloadItem *fetching = AddSong(FIds.at(7));
    TDownloadItem *resolving = AddSong(FIds.at(8));
    AddSong(FIds.at(9));
    FManager.Resume();
    ASSERT_TRUE(WaitFor([&] { return fetching->DownloadState() == KDownloading && fetching->IsFetching(); }, 20000));
    // Whatever the second task is doing now, it goes too.
    FManager.DownloadList().Remove(fetching);
    FManager.DownloadList().Remove(resolving);
    // Remove acts at once: the count is already one before any event is pumped.
    ASSERT_EQ(FManager.DownloadList().ItemCount(), 1);
    FEvents.clear();
    ASSERT_TRUE(WaitFor([this] { return AllEnded(); }, 20000));
    // The survivor sits at index 0, so any other index would be a report from a removed task.
    for (const TStateEvent &event : FEvents)
        EXPECT_EQ(event.index, 0);
    EXPECT_EQ(FManager.DownloadList().Items(0)->DownloadState(), KFinished);
}

TEST_F(PipelineSite, ATaskRemovedFromWithinItsOwnEventsIsLetGo)
{
    // The owner removes tasks from inside the events they raise: in a progress report (the
    // worker waits for it) and in the finished event. Nothing may reach the freed tasks.
    MakeSettings({{QStringLiteral("FLVGetVideoURI"), FSite->Url(QStringLiteral("/fault/slow-65536/get_video?asv=3&video_id="))}});
    FManager.SetMaxTasks(3);
    TDownloadItem *inProgress = AddSong(FIds.at(0));
    TDownloadItem *whenFetched = AddSong(FIds.at(1));
    TDownloadItem *kept = AddSong(FIds.at(2));
    // The progress index arrives unsigned and is cast back to the int that Items and RemoveByIndex
    // take.
    QObject::connect(&FManager, &TMultiDownloader::OnProgress, &FManager, [&](quint32 index, quint32, quint32) {
        // Compared by pointer on every report, because after the removal the same index names
        // another task.
        if (FManager.DownloadList().Items(int(index)) == inProgress)
            FManager.DownloadList().RemoveByIndex(int(index));
    });
    QObject::connect(&FManager, &TMultiDownloader::OnFinishedEvent, &FManager, [&](int index, const QString &, const QString &, quint32) {
        if (FManager.DownloadList().Items(index) == whenFetched)
            FManager.DownloadList().RemoveByIndex(index);
    });
    FManager.Resume();
    // Waits for both conditions, since the two removals and the finish of kept may happen in any
    // order.
    ASSERT_TRUE(WaitFor([&] { return FManager.DownloadList().ItemCount() == 1 && AllEnded(); }, 20000));
    // The survivor must be the third task, now at index 0.
    EXPECT_EQ(FManager.DownloadList().Items(0), kept);
    EXPECT_EQ(kept->DownloadState(), KFinished);
}
