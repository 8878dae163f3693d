// Splitting and routing of the program's zoz: links.
#include "QtPrinters.h"

#include "core/browse/ActionLink.h"
#include "core/song/CurrentInfo.h"

#include <gtest/gtest.h>

using namespace velmaro;

namespace {

// Name becomes the test's name suffix through the name generator of the instantiation below.
struct TLinkCase {
    const char *Name;
    QString Url;
    EActionRoute Route;
    TUrlInfo Expected;   // compared for KRecord; SC_Key from the current keyword "old"
};

// Builds the record a link should split into. Fields the link leaves out stay empty or 0, and the
// keyword defaults to the "old" passed to SplitActionLink.
TUrlInfo Record(EURLACTION action, QString id, QString title, int iLong, int iPage, int iPid,
                QString scKey = QStringLiteral("old"))
{
    TUrlInfo info;
    info.Action = action;
    info.Id = std::move(id);
    info.Title = std::move(title);
    info.Long = iLong;
    info.Page = iPage;
    info.PId = iPid;
    info.SC_Key = std::move(scKey);
    return info;
}

class ActionLinks : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(ActionLinks, SplitIntoRecord)
{
    const TLinkCase &c = GetParam();
    // Every case splits with "old" as the current keyword, which is why records of links other
    // than searches expect SC_Key "old".
    const TActionLink link = SplitActionLink(c.Url, QStringLiteral("old"));
    EXPECT_EQ(link.Route, c.Route);
    // Category and non-action routes carry no record to compare, so for them only the route is
    // checked.
    if (c.Route == EActionRoute::KRecord) {
        EXPECT_EQ(link.Info, c.Expected);
    }
}

// The cases show the splitting rules. Scheme and piece names match in any case. The title is
// percent-decoded twice ("%2526" gives "%26", then "&"), while the keyword is decoded once as
// UTF-8. Numbers that do not parse become 0, and a later piece of the same name wins. Control and
// direction-override characters are dropped. Only a zoz: scheme at the very start makes an action
// link.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActionLinks,
    ::testing::Values(
        TLinkCase{"Download",
                  QStringLiteral("zoz:ACTION=Download&ID=abc_-1&TITLE=Rock+%2526+Roll+100%2525&LONG=225&PID=3"),
                  EActionRoute::KRecord,
                  Record(UA_DOWNLOAD, QStringLiteral("abc_-1"), QStringLiteral("Rock & Roll 100%"), 225, 0, 3)},
        TLinkCase{"UpperSchemeLowerNames", QStringLiteral("ZOZ:action=download&id=abc"),
                  EActionRoute::KRecord, Record(UA_DOWNLOAD, QStringLiteral("abc"), QString(), 0, 0, 0)},
        TLinkCase{"PlayKeepsPid", QStringLiteral("zoz:ACTION=Play&ID=x&PID=7"), EActionRoute::KRecord,
                  Record(UA_PLAY, QStringLiteral("x"), QString(), 0, 0, 7)},
        TLinkCase{"FlipPage", QStringLiteral("zoz:ACTION=FlipPage&PAGE=2"), EActionRoute::KRecord,
                  Record(UA_FLIPPAGE, QString(), QString(), 0, 2, 0)},
        TLinkCase{"SearchKeywordIsUtf8", QStringLiteral("zoz:ACTION=Search&KEYWORD=caf%c3%a9"),
                  EActionRoute::KRecord,
                  Record(UA_SEARCH, QString(), QString(), 0, 0, 0, QStringLiteral("café"))},
        TLinkCase{"SearchWithoutKeyword", QStringLiteral("zoz:ACTION=Search"), EActionRoute::KRecord,
                  Record(UA_SEARCH, QString(), QString(), 0, 0, 0, QString())},
        // Entities in a title come back as characters after the second decoding.
        TLinkCase{"TitleEntities", QStringLiteral("zoz:ACTION=Play&TITLE=Tom+%2526amp%253b+Jerry"),
                  EActionRoute::KRecord, Record(UA_PLAY, QString(), QStringLiteral("Tom & Jerry"), 0, 0, 0)},
        // Unreadable numbers become 0; an undecodable value is left out.
        TLinkCase{"BadNumbers", QStringLiteral("zoz:ACTION=Download&LONG=x&PAGE=&PID=-&ID=%zz"),
                  EActionRoute::KRecord, Record(UA_DOWNLOAD, QString(), QString(), 0, 0, 0)},
        // A later piece replaces an earlier one of the same name.
        TLinkCase{"LaterPieceWins", QStringLiteral("zoz:ACTION=Play&ID=a&id=b"), EActionRoute::KRecord,
                  Record(UA_PLAY, QStringLiteral("b"), QString(), 0, 0, 0)},
        // A title that decodes only once stays as the first decoding gave it.
        TLinkCase{"TitleDecodedOnce", QStringLiteral("zoz:ACTION=Play&TITLE=100%25"), EActionRoute::KRecord,
                  Record(UA_PLAY, QString(), QStringLiteral("100%"), 0, 0, 0)},
        // A link of a site's page: what three decodings made a NUL is decoded twice and stays
        // text; control characters and direction overrides never come through.
        TLinkCase{"EncodedNulStaysText", QStringLiteral("zoz:ACTION=Download&ID=v&TITLE=notes.txt%252500+x"),
                  EActionRoute::KRecord, Record(UA_DOWNLOAD, QStringLiteral("v"), QStringLiteral("notes.txt%00 x"), 0, 0, 0)},
        TLinkCase{"ControlsInTitle",
                  QStringLiteral("zoz:ACTION=Download&ID=v&TITLE=notes.txt%2500+x%251b%255b2J%250a%25e2%2580%25ae!"),
                  EActionRoute::KRecord, Record(UA_DOWNLOAD, QStringLiteral("v"), QStringLiteral("notes.txt x[2J !"), 0, 0, 0)},
        TLinkCase{"ControlsInKeyword", QStringLiteral("zoz:ACTION=Search&KEYWORD=a%1b%5d0%3bx%07%0ab%e2%80%aec"),
                  EActionRoute::KRecord, Record(UA_SEARCH, QString(), QString(), 0, 0, 0, QStringLiteral("a]0;x bc"))},
        TLinkCase{"UnknownAction", QStringLiteral("zoz:ACTION=Nothing&ID=q"), EActionRoute::KRecord,
                  Record(UA_NONE, QStringLiteral("q"), QString(), 0, 0, 0)},
        TLinkCase{"NoAction", QStringLiteral("zoz:"), EActionRoute::KRecord,
                  Record(UA_NONE, QString(), QString(), 0, 0, 0)},
        TLinkCase{"Categories", QStringLiteral("zoz:ACTION=Categories&CATEGORYID=3&CATEGORYPAGE=1"),
                  EActionRoute::KCategories, {}},
        TLinkCase{"CategoryList", QStringLiteral("zoz:action=CATEGORY"), EActionRoute::KCategory, {}},
        TLinkCase{"WebAddress", QStringLiteral("http://127.0.0.1/zoz:ACTION=Play"), EActionRoute::KNotAction, {}},
        TLinkCase{"Empty", QString(), EActionRoute::KNotAction, {}}),
    [](const auto &info) { return std::string(info.param.Name); });

// Records what the routing asks for.
class TRecorder : public IActionHandler {
public:
    // Each handler call is logged as one line, so a test can check both which method ran and that
    // no other did.
    void ShowCategoryPage(const QString &strId, const QString &strPage) override
    {
        Calls.append(QStringLiteral("page ") + strId + u' ' + strPage);
    }
    void ShowCategoryList() override { Calls.append(QStringLiteral("list")); }
    // Logs the action as its number; the tests below expect UA_NONE to be 0 and UA_DOWNLOAD to be
    // 2. The return value says whether the link was handled: true for any known action, or for
    // everything when TakeEverything is set.
    bool DoUrlAction(const TUrlInfo &info) override
    {
        Calls.append(QStringLiteral("action %1").arg(int(info.Action)));
        Last = info;
        return TakeEverything || info.Action != UA_NONE;
    }
    QStringList Calls;
    TUrlInfo Last;
    bool TakeEverything = false;
};

TEST(RouteActionLink, CancelsWhatItHandles)
{
    // Empty lookups and no second argument are enough here, because the tests check only Keyword
    // and PID.
    TCurrentInfo current({}, nullptr, {});
    current.Keyword = QStringLiteral("old");
    current.PID = -1;
    const struct {
        QString Url;
        bool Cancel;
        const char *Call;
    } cases[] = {
        {QStringLiteral("zoz:ACTION=Categories&CATEGORYID=3&CATEGORYPAGE=x"), true, "page 3 x"},
        {QStringLiteral("zoz:ACTION=Category"), true, "list"},
        {QStringLiteral("zoz:ACTION=Download&ID=a"), true, "action 2"},
        {QStringLiteral("zoz:ACTION=Nothing"), false, "action 0"},
        {QStringLiteral("https://127.0.0.1/page.html"), false, nullptr},
    };
    // A fresh recorder per case keeps one link's calls out of the next. Category pages, category
    // lists and known actions are cancelled, while an unknown action and a web address are not.
    // The web address reaches no handler at all, and the unreadable category page "x" is passed on
    // as it stands.
    for (const auto &c : cases) {
        TRecorder recorder;
        EXPECT_EQ(RouteActionLink(c.Url, current, recorder), c.Cancel) << c.Url.toStdString();
        EXPECT_EQ(recorder.Calls, c.Call ? QStringList{QString::fromLatin1(c.Call)} : QStringList{});
    }
    // Neither a download nor a category link changes the current PID or keyword.
    EXPECT_EQ(current.PID, -1);
    EXPECT_EQ(current.Keyword, QStringLiteral("old"));
}

// A link with an action the program does not know reaches the record path (the record is
// still kept) but its navigation goes ahead, even when the handler claims it.
TEST(RouteActionLink, UnknownActionsAreNeverCancelled)
{
    TCurrentInfo current({}, nullptr, {});
    // An action that is unknown, missing, empty, or only a longer word than a known one splits to
    // UA_NONE in each case.
    for (const char *url : {"zoz:ACTION=Nothing&ID=q", "zoz:", "ZOZ:id=q&action=", "zoz:ACTION=Downloads"}) {
        TRecorder recorder;
        recorder.TakeEverything = true;
        // The handler returns true here, yet the link is not cancelled: for UA_NONE the routing's
        // answer does not follow the handler's.
        EXPECT_FALSE(RouteActionLink(QString::fromLatin1(url), current, recorder)) << url;
        EXPECT_EQ(recorder.Calls, QStringList{QStringLiteral("action 0")}) << url;
    }
}

TEST(RouteActionLink, PlayAndSearchUpdateTheCurrentInfoFirst)
{
    TCurrentInfo current({}, nullptr, {});
    current.Keyword = QStringLiteral("old");
    TRecorder recorder;
    // Play stores the link's PID in the current info before the handler runs, and its record keeps
    // the current keyword.
    EXPECT_TRUE(RouteActionLink(QStringLiteral("zoz:ACTION=Play&PID=7&ID=v"), current, recorder));
    EXPECT_EQ(current.PID, 7);
    EXPECT_EQ(recorder.Last.SC_Key, QStringLiteral("old"));

    // A search sets the keyword first, reading + as a space and the percent bytes as UTF-8, so its
    // record already carries "café noir". The PID from the play link stays.
    EXPECT_TRUE(RouteActionLink(QStringLiteral("zoz:ACTION=Search&KEYWORD=caf%c3%a9+noir"), current, recorder));
    EXPECT_EQ(current.Keyword, QStringLiteral("café noir"));
    EXPECT_EQ(recorder.Last.SC_Key, QStringLiteral("café noir"));
    EXPECT_EQ(current.PID, 7);
}

// A link is split when it is caught and carried out a moment later: a search carried out in
// between has changed the keyword, and the record takes the keyword in force then.
TEST(CarryOutAction, RecordTakesTheKeywordInForceWhenCarriedOut)
{
    TCurrentInfo current({}, nullptr, {});
    current.Keyword = QStringLiteral("old");
    // Both links are split while the keyword is still "old".
    const TActionLink download = SplitActionLink(QStringLiteral("zoz:ACTION=Download&ID=a"), current.Keyword);
    const TActionLink search = SplitActionLink(QStringLiteral("zoz:ACTION=Search&KEYWORD=new"), current.Keyword);
    TRecorder recorder;
    EXPECT_TRUE(CarryOutAction(search, current, recorder));
    EXPECT_EQ(recorder.Last.SC_Key, QStringLiteral("new"));
    // The download was split before the search ran, yet its record gets "new", so SC_Key is taken
    // when the action is carried out, not when the link is split.
    EXPECT_TRUE(CarryOutAction(download, current, recorder));
    EXPECT_EQ(recorder.Last.Action, UA_DOWNLOAD);
    EXPECT_EQ(recorder.Last.SC_Key, QStringLiteral("new"));
    EXPECT_EQ(current.Keyword, QStringLiteral("new"));
}

} // namespace
