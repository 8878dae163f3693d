// The online player's rules: which page commands count, which entry plays next, the record a
// played entry gives, and the deferred handling that serves only the last of a burst.
#include "EventWait.h"
#include "QtPrinters.h"

#include "core/browse/PlayerCommands.h"
#include "core/browse/SearchResult.h"
#include "core/common/NameValueList.h"

#include <gtest/gtest.h>

using namespace velmaro;

namespace {

// One row of the parse table: the raw command and argument as the page sends them, and the kind
// and repeat mode the parse must give back.
struct ParseCase {
    const char *command;
    const char *args;
    EPlayerCommand kind;
    int repeatMode;
};

class PlayerCommandParse : public ::testing::TestWithParam<ParseCase> {};

// Each row goes through ParsePlayerCommand and both fields are compared, so an ignored command
// must also leave RepeatMode at 0.
TEST_P(PlayerCommandParse, ReadsExactly)
{
    const ParseCase &c = GetParam();
    const TPlayerCommand parsed =
        ParsePlayerCommand(QString::fromUtf8(c.command), QString::fromUtf8(c.args));
    EXPECT_EQ(parsed.Kind, c.kind);
    EXPECT_EQ(parsed.RepeatMode, c.repeatMode);
}

// Matching is case-sensitive on both parts ("current", "download" and "Next" are all ignored).
// Repeat mode takes "1" and "3" but refuses "4" and the zero-padded "02". DOWNLOADLIST accepts any
// argument, and an empty command is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayerCommandParse,
    ::testing::Values(ParseCase{"DOWNLOAD", "CURRENT", EPlayerCommand::KDownloadCurrent, 0},
                      ParseCase{"DOWNLOAD", "current", EPlayerCommand::KIgnored, 0},
                      ParseCase{"download", "CURRENT", EPlayerCommand::KIgnored, 0},
                      ParseCase{"REPEATMODE", "1", EPlayerCommand::KRepeatMode, 1},
                      ParseCase{"REPEATMODE", "3", EPlayerCommand::KRepeatMode, 3},
                      ParseCase{"REPEATMODE", "4", EPlayerCommand::KIgnored, 0},
                      ParseCase{"REPEATMODE", "02", EPlayerCommand::KIgnored, 0},
                      ParseCase{"PLAY", "NEXT", EPlayerCommand::KPlayNext, 0},
                      ParseCase{"PLAY", "NEXTTOEND", EPlayerCommand::KPlayNextToEnd, 0},
                      ParseCase{"PLAY", "PREV", EPlayerCommand::KPlayPrev, 0},
                      ParseCase{"PLAY", "PLAYNOW", EPlayerCommand::KPlayNow, 0},
                      ParseCase{"PLAY", "Next", EPlayerCommand::KIgnored, 0},
                      ParseCase{"DOWNLOADLIST", "", EPlayerCommand::KDownloadList, 0},
                      ParseCase{"DOWNLOADLIST", "whatever", EPlayerCommand::KDownloadList, 0},
                      ParseCase{"", "", EPlayerCommand::KIgnored, 0}));

// One step row: a name streamed on failure, the command, the entry now playing (-1 when none is),
// the list as the player sees it, and the step expected back.
struct StepCase {
    const char *name;
    EPlayerCommand kind;
    int pid;
    TPlayList list;
    TPlayStep step;
};

class PlayerStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(PlayerStep, FollowsTheList)
{
    const StepCase &c = GetParam();
    // The name follows the assertion so that a failing row is identified in the output.
    EXPECT_EQ(PlayStepFor(c.kind, c.pid, c.list), c.step) << c.name;
}

// A list that exists and holds five entries; kNone stands for no search having been made yet.
constexpr TPlayList kFive{true, 5};
constexpr TPlayList kNone{false, 0};
constexpr TPlayStep kNothing{EPlayStep::KNothing, 0};
constexpr TPlayStep kStop{EPlayStep::KStop, 0};
// Builds the expected step that plays entry n.
constexpr TPlayStep Play(int n) { return {EPlayStep::KPlay, n}; }

// "Next" on entry 4 of 5 yields Play(5), one past the end, and wrapping turns that into entry 0.
// "Next-to-end" stops there instead. "Prev" does not wrap: on entry 0, or with nothing playing, it
// does nothing. "Play-now" replays the current entry rather than advancing.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayerStep,
    ::testing::Values(
        StepCase{"next from nothing plays the first", EPlayerCommand::KPlayNext, -1, kFive, Play(0)},
        StepCase{"next without a list does nothing", EPlayerCommand::KPlayNext, -1, kNone, kNothing},
        StepCase{"next moves on", EPlayerCommand::KPlayNext, 2, kFive, Play(3)},
        // Play wraps 5 to entry 0.
        StepCase{"next on the last goes past it", EPlayerCommand::KPlayNext, 4, kFive, Play(5)},
        StepCase{"next-to-end on the last stops", EPlayerCommand::KPlayNextToEnd, 4, kFive, kStop},
        StepCase{"next-to-end moves on", EPlayerCommand::KPlayNextToEnd, 3, kFive, Play(4)},
        StepCase{"next-to-end without a list stops", EPlayerCommand::KPlayNextToEnd, -1, kNone, kStop},
        StepCase{"next-to-end from nothing plays the first", EPlayerCommand::KPlayNextToEnd, -1, kFive,
                 Play(0)},
        StepCase{"next-to-end on an empty list stops", EPlayerCommand::KPlayNextToEnd, -1,
                 TPlayList{true, 0}, kStop},
        StepCase{"prev on the first does nothing", EPlayerCommand::KPlayPrev, 0, kFive, kNothing},
        StepCase{"prev from nothing does nothing", EPlayerCommand::KPlayPrev, -1, kFive, kNothing},
        StepCase{"prev moves back", EPlayerCommand::KPlayPrev, 3, kFive, Play(2)},
        StepCase{"play-now from nothing plays the first", EPlayerCommand::KPlayNow, -1, kFive, Play(0)},
        // The page asks only when it has nothing to play: the song that failed is tried again.
        StepCase{"play-now after a failed song plays it again", EPlayerCommand::KPlayNow, 1, kFive, Play(1)},
        StepCase{"play-now without a list does nothing", EPlayerCommand::KPlayNow, -1, kNone, kNothing},
        StepCase{"other commands do nothing", EPlayerCommand::KDownloadList, 1, kFive, kNothing}));

// An index outside 0..count-1 (5 or -1 with five entries) becomes 0, one inside is kept, and a
// count of 0 still gives 0.
TEST(PlayerList, PlayWrapsOutsideTheList)
{
    EXPECT_EQ(WrapPlayEntry(5, 5), 0);
    EXPECT_EQ(WrapPlayEntry(-1, 5), 0);
    EXPECT_EQ(WrapPlayEntry(4, 5), 4);
    EXPECT_EQ(WrapPlayEntry(0, 0), 0);
}

// A list of three entries, the second titled as the site writes a title with references.
TSearchResult ThreeEntries()
{
    // Built through StartRequest and Entries() so that the list looks like one a search has
    // produced.
    TSearchResult list;
    TNameValueList md;
    // StartRequest takes the search address from this setting.
    md.SetValue(QStringLiteral("SearchKeyURL"), QStringLiteral("http://127.0.0.1:1/results?q="));
    list.StartRequest(md, QStringLiteral("key"), 1);
    list.Entries().append({QStringLiteral("id0"), QStringLiteral("First"), QStringLiteral("1:00"),
                           QStringLiteral("10")});
    // The title is escaped twice: one unescape turns "&amp;amp;" into "&amp;", and a second one
    // turns it into "&".
    list.Entries().append({QStringLiteral("id1"), QStringLiteral("Tom &amp;amp; Jerry&amp;#39;s 1+1=2 100%"),
                           QStringLiteral("4:05"), QStringLiteral("50")});
    list.Entries().append({QStringLiteral("id2"), QStringLiteral("Third"), QStringLiteral("??"),
                           QStringLiteral("20")});
    // PlayListOf reads its count from VCount, so three entries are reported only because this is
    // set.
    list.SetVCount(3);
    return list;
}

// Neither a null pointer nor a default-constructed result counts as a list; one started by
// StartRequest does.
TEST(PlayerList, ListExistsFromTheFirstSearch)
{
    EXPECT_FALSE(PlayListOf(nullptr).Exists);
    TSearchResult empty;
    EXPECT_FALSE(PlayListOf(&empty).Exists);
    const TSearchResult list = ThreeEntries();
    const TPlayList seen = PlayListOf(&list);
    EXPECT_TRUE(seen.Exists);
    EXPECT_EQ(seen.VCount, 3);
}

TEST(PlayerList, RecordOfAnEntryUnescapesTwiceAndKeepsTheRest)
{
    const TSearchResult list = ThreeEntries();
    TUrlInfo base;
    base.Artist = QStringLiteral("kept");
    base.SC_Key = QStringLiteral("key");
    base.Action = UA_DOWNLOAD;

    // The record starts from the base. Id, Title, Long, Action and PId come from entry 1, while
    // fields the entry has no value for, such as Artist and SC_Key, pass through unchanged.
    const TUrlInfo second = PlayEntryRecord(base, list, 1);
    EXPECT_EQ(second.Id, QStringLiteral("id1"));
    // "+" and "%" stay as they are: the title is never form-decoded on this road.
    EXPECT_EQ(second.Title, QStringLiteral("Tom & Jerry's 1+1=2 100%"));
    // The playing time "4:05" gives 4 × 60 + 5 = 245 seconds.
    EXPECT_EQ(second.Long, 245);
    // The action becomes UA_PLAY even though the base carried UA_DOWNLOAD.
    EXPECT_EQ(second.Action, UA_PLAY);
    EXPECT_EQ(second.PId, 1);
    EXPECT_EQ(second.Artist, QStringLiteral("kept"));
    EXPECT_EQ(second.SC_Key, QStringLiteral("key"));

    EXPECT_EQ(PlayEntryRecord(base, list, 2).Long, 0); // unreadable playing time
}

TEST(PlayerText, CommandsToThePage)
{
    // The title goes to the page as it is, with no encoding of "+" or "%".
    EXPECT_EQ(PlayerText::Title(QStringLiteral("a+b 5%")), QStringLiteral("Title,a+b 5%"));
    EXPECT_EQ(PlayerText::RepeatMode(2), QStringLiteral("RepeatMode,2"));
    // StopAtEnd and Stop differ only by the trailing comma.
    EXPECT_EQ(PlayerText::StopAtEnd(), QStringLiteral("Stop"));
    EXPECT_EQ(PlayerText::Stop(), QStringLiteral("Stop,"));
}

// One hand-over recorded by the handler.
struct Received {
    QString command, args;
};

TEST(PlayerQueue, BurstServesOnlyTheLastAfterTheDelay)
{
    QList<Received> handled;
    // The handler only records what it receives, so the count and order of hand-overs can be
    // checked.
    TPlayerCommandQueue queue([&](const QString &c, const QString &a) { handled.append({c, a}); });
    queue.Receive(QStringLiteral("PLAY"), QStringLiteral("NEXT"));
    queue.Receive(QStringLiteral("PLAY"), QStringLiteral("PREV"));
    EXPECT_TRUE(queue.IsPending());
    // Receive only queues the command; the handler runs later from the event loop.
    EXPECT_TRUE(handled.isEmpty()); // never inside the sender's call
    // Waits up to 5000 ms for the deferred hand-over.
    ASSERT_TRUE(test::WaitFor([&] { return !handled.isEmpty(); }, 5000));
    // Keeps the loop running a while longer, so that a second hand-over for the earlier NEXT would
    // show up in the size check.
    test::PumpEvents(250);
    ASSERT_EQ(handled.size(), 1);
    EXPECT_EQ(handled.first().command, QStringLiteral("PLAY"));
    EXPECT_EQ(handled.first().args, QStringLiteral("PREV"));
    // Once the command has been handed over, nothing is left pending.
    EXPECT_FALSE(queue.IsPending());

    // A command after the hand-over starts a new round.
    queue.Receive(QStringLiteral("DOWNLOAD"), QStringLiteral("CURRENT"));
    ASSERT_TRUE(test::WaitFor([&] { return handled.size() == 2; }, 5000));
    EXPECT_EQ(handled.last().args, QStringLiteral("CURRENT"));
}

TEST(PlayerQueue, CommandSentFromTheHandlerIsServedLater)
{
    QStringList handled;
    // The handler has to reach the queue it belongs to, but the queue does not exist yet when the
    // lambda is built, so the pointer is filled in after construction.
    TPlayerCommandQueue *self = nullptr;
    TPlayerCommandQueue queue([&](const QString &c, const QString &a) {
        handled.append(c + u' ' + a);
        // A Receive made from inside the handler must not be handled on the spot.
        if (a == QLatin1StringView("NEXT"))
            self->Receive(QStringLiteral("PLAY"), QStringLiteral("PREV"));
    });
    self = &queue;
    queue.Receive(QStringLiteral("PLAY"), QStringLiteral("NEXT"));
    // Both commands are served in order, the second in a round of its own, because only one
    // command is queued at any time.
    ASSERT_TRUE(test::WaitFor([&] { return handled.size() == 2; }, 5000));
    EXPECT_EQ(handled, (QStringList{QStringLiteral("PLAY NEXT"), QStringLiteral("PLAY PREV")}));
}

} // namespace
