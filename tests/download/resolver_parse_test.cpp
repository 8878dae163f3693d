// The resolver's reading of answers, without a site: tokens, stream maps and the template.
#include "core/download/YoutubeFLVGet.h"

#include "core/common/StringUtils.h"

#include "EventWait.h"
#include "QtPrinters.h"
#include "SiteSuite.h"

#include <QCoreApplication>
#include <QMap>

#include <gtest/gtest.h>

using namespace velmaro;
using velmaro::test::WaitFor;

namespace {

// Records what a resolver reports: each media address with the best format number it came with,
// and each bad-response message.
struct TAnswers {
    QStringList uris;
    QStringList bad;
    int bestFmt = 0;

    // Replaces both resolver callbacks; the lambdas capture this, so the record must outlive every
    // report the resolver can still send.
    void Attach(TYoutubeFLVGet &resolver)
    {
        resolver.OnURIGot = [this](const QString &aURL, int aBestFMT) {
            uris << aURL;
            bestFmt = aBestFMT;
        };
        resolver.OnBadResponse = [this](const QString &aMsg) { bad << aMsg; };
    }
    // Reports come from the event loop.
    void Wait()
    {
        // Ends at the first report of either kind or after two seconds; the wait's result is not
        // checked, so each test asserts the counts itself.
        WaitFor([this] { return !uris.isEmpty() || !bad.isEmpty(); }, 2000);
    }
};

} // namespace

// An information answer with a token gives one address and best format -1; an answer without a
// token gives one bad report.
TEST(ResolverParse, InformationAnswerGivesTheTokenAddress)
{
    TYoutubeFLVGet resolver;
    TAnswers answers;
    answers.Attach(resolver);
    resolver.Method = KFromGetInfo;
    resolver.YoutubeID = QStringLiteral("v");
    // The address is built as this template, then the id, then &t= and the token, as the expected
    // string shows.
    resolver.SetYoutubeGetVideoURI(QStringLiteral("http://p/get_video?video_id="));
    resolver.AnswerArrived(QStringLiteral("token=abc&status=ok"));
    answers.Wait();
    ASSERT_EQ(answers.uris.size(), 1);
    EXPECT_EQ(answers.uris.first(), QStringLiteral("http://p/get_video?video_id=v&t=abc"));
    EXPECT_EQ(answers.bestFmt, -1);

    // Clears the records, and the same resolver then gets an answer with no token.
    answers = {};
    answers.Attach(resolver);
    resolver.AnswerArrived(QStringLiteral("status=fail&reason=gone"));
    answers.Wait();
    EXPECT_TRUE(answers.uris.isEmpty());
    ASSERT_EQ(answers.bad.size(), 1) << "one report for a missing token";
    // The report quotes the answer text, so reason=gone appears in it.
    EXPECT_TRUE(answers.bad.first().contains(QStringLiteral("reason=gone")));
}

// needDecode sets NeedURLDecode, and expected is the token text after &t=.
struct TWatchCase {
    bool needDecode;
    const char *expected;
};

class ResolverWatchToken : public ::testing::TestWithParam<TWatchCase> {};

// The token sits in the swfHTML script. With decoding on, %2F becomes a slash; with it off, the
// token stays as sent.
TEST_P(ResolverWatchToken, TakesTheTokenOfTheMatchedScript)
{
    TYoutubeFLVGet resolver;
    TAnswers answers;
    answers.Attach(resolver);
    resolver.Method = KFromWatch;
    resolver.NeedURLDecode = GetParam().needDecode;
    resolver.YoutubeID = QStringLiteral("id1");
    resolver.SetYoutubeGetVideoURI(QStringLiteral("P"));
    // The "t" field is the token; the "k" field beside it must not be taken.
    resolver.AnswerArrived(QStringLiteral("<html>var swfHTML = \"x\"&\"t\": \"a%2Fb\"&\"k\": \"1\" embed>\";</html>"));
    answers.Wait();
    ASSERT_EQ(answers.uris.size(), 1);
    EXPECT_EQ(answers.uris.first(), QStringLiteral("Pid1&t=") + QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Decode, ResolverWatchToken,
                         ::testing::Values(TWatchCase{true, "a/b"}, TWatchCase{false, "a%2Fb"}));

// map is the raw stream map, and expected is the address the resolver must pick.
struct TMapCase {
    const char *map;
    const char *expected;
};

class ResolverStreamMap : public ::testing::TestWithParam<TMapCase> {};

// From the table: in 5|A,34|B,18|C both 34 and 18 are above five, so the later one, C, wins.
// 34|B,5|A gives B. With nothing above five, as in 5|A or x|A,y|B, the first address is kept. An
// entry without | or an empty map gives no address.
TEST_P(ResolverStreamMap, LastEntryAboveFormatFiveWins)
{
    TYoutubeFLVGet resolver;
    resolver.ParseStreamMap(QString::fromUtf8(GetParam().map));
    EXPECT_EQ(resolver.FLVURI(), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, ResolverStreamMap,
                         ::testing::Values(TMapCase{"5|A,34|B,18|C", "C"}, TMapCase{"34|B,5|A", "B"},
                                           TMapCase{"5|A", "A"}, TMapCase{"34", ""}, TMapCase{"", ""},
                                           TMapCase{"x|A,y|B", "A"}));

namespace {
// One record of an encoded map: its own fields plain, the address form-encoded inside.
QString EncodedEntry(const QString &strAddress, const QString &strType, int iTag)
{
    return QStringLiteral("url=") + FormEncode(strAddress) + QStringLiteral("&type=") + strType
        + QStringLiteral("&itag=") + QString::number(iTag);
}
} // namespace

TEST(ResolverEncodedMap, RebuildsTheFlvAddressFromTheTemplate)
{
    TYoutubeFLVGet resolver;
    // Twenty %s slots. The expected start shows that the first slot takes the address up to its
    // query, and the rest take the named values.
    resolver.FLVURLFormat = QStringLiteral("%s?algorithm=%s&burst=%s&cp=%s&expire=%s&factor=%s&fexp=%s&gcr=%s&id=%s"
                                           "&ip=%s&ipbits=%s&itag=%s&key=%s&ms=%s&mt=%s&mv=%s&sig=%s&sparams=%s"
                                           "&sver=%s&upn=%s");
    // The map holds three records: an x-flv with itag 34, an x-flv with itag 5 carrying sig and a
    // comma in fexp, and an mp4. The checks expect the itag 5 record to be the one rebuilt.
    const QString map =
        EncodedEntry(QStringLiteral("http://h/videoplayback?id=v0"), QStringLiteral("video/x-flv"), 34) + u','
        + EncodedEntry(QStringLiteral("http://h/videoplayback?id=v1&sig=S&fexp=1,2"), QStringLiteral("video/x-flv"), 5)
        + u',' + EncodedEntry(QStringLiteral("http://h/other?id=v2"), QStringLiteral("video/mp4"), 5); // no x-flv
    resolver.ParseEncodedStreamMap(map);
    const QString uri = resolver.FLVURI();
    // The chosen address has no algorithm value, so that slot stays empty.
    EXPECT_TRUE(uri.startsWith(QStringLiteral("http://h/videoplayback?algorithm=&"))) << uri.toStdString();
    EXPECT_TRUE(uri.contains(QStringLiteral("&id=v1&"))) << uri.toStdString();
    EXPECT_TRUE(uri.contains(QStringLiteral("&itag=5&"))) << uri.toStdString();
    EXPECT_TRUE(uri.contains(QStringLiteral("&sig=S&"))) << uri.toStdString();
    // The comma comes back encoded, in lower-case hex.
    EXPECT_TRUE(uri.contains(QStringLiteral("&fexp=1%2c2&"))) << "fexp is form-encoded: " << uri.toStdString();

    // A template asking for more than the twenty values gives no address.
    TYoutubeFLVGet greedy;
    // One slot more than there are values; the test expects no address at all, not a partial one.
    greedy.FLVURLFormat = resolver.FLVURLFormat + QStringLiteral("&extra=%s");
    greedy.ParseEncodedStreamMap(map);
    EXPECT_TRUE(greedy.FLVURI().isEmpty());

    TYoutubeFLVGet none;
    // A lone mp4 record has no x-flv entry to rebuild.
    none.ParseEncodedStreamMap(EncodedEntry(QStringLiteral("http://h/x"), QStringLiteral("video/mp4"), 5));
    EXPECT_TRUE(none.FLVURI().isEmpty());
}

// Each property comes from its own key; GetMethod 2 reads as KFromWatch2, and FLVNeedDecode 0
// reads as false.
TEST(ResolverSettings, TheHookLoadsEveryPropertyFromItsOwnKey)
{
    const QMap<QString, QString> values{
        {QStringLiteral("WatchPattern"), QStringLiteral("wp1")},   {QStringLiteral("WatchPattern2"), QStringLiteral("wp2")},
        {QStringLiteral("FLVSplitStr"), QStringLiteral(",")},      {QStringLiteral("FLVNeedDecode"), QStringLiteral("0")},
        {QStringLiteral("FLVGetVideoURI"), QStringLiteral("gv")},  {QStringLiteral("WatchURL"), QStringLiteral("wu")},
        {QStringLiteral("GetInfoURL"), QStringLiteral("gi")},      {QStringLiteral("GetMethod"), QStringLiteral("2")},
        {QStringLiteral("FLVURLFormat"), QStringLiteral("%s!")}};
    TYoutubeFLVGet resolver;
    LoadFLVGetSettings(resolver, [&values](const QString &strName) { return values.value(strName); });
    EXPECT_EQ(resolver.YoutubeWatchPattern, QStringLiteral("wp1"));
    EXPECT_EQ(resolver.YoutubeWatchPattern2, QStringLiteral("wp2"));
    EXPECT_EQ(resolver.SplitStr, QStringLiteral(","));
    EXPECT_FALSE(resolver.NeedURLDecode);
    EXPECT_EQ(resolver.YoutubeGetVideoURI(), QStringLiteral("gv"));
    EXPECT_EQ(resolver.YoutubeWatchURI, QStringLiteral("wu"));
    EXPECT_EQ(resolver.YoutubeGetInfoURI, QStringLiteral("gi"));
    EXPECT_EQ(resolver.Method, KFromWatch2);
    EXPECT_EQ(resolver.FLVURLFormat, QStringLiteral("%s!"));

    // Missing keys read as empty, 0 and false.
    LoadFLVGetSettings(resolver, [](const QString &) { return QString(); });
    EXPECT_TRUE(resolver.SplitStr.isEmpty());
    EXPECT_TRUE(resolver.YoutubeWatchURI.isEmpty());
    EXPECT_FALSE(resolver.NeedURLDecode);
    EXPECT_EQ(resolver.Method, KFromGetInfo);
}

// With no YoutubeID set, Get runs OnBeforeGet once and returns idle; processEvents gives any
// queued report a chance to appear before the record is checked.
TEST(ResolverGet, AnEmptyIdRaisesTheHookAndNothingElse)
{
    TYoutubeFLVGet resolver;
    TAnswers answers;
    answers.Attach(resolver);
    int hooks = 0;
    resolver.OnBeforeGet = [&hooks](TYoutubeFLVGet *) { ++hooks; };
    resolver.Get();
    EXPECT_EQ(hooks, 1);
    EXPECT_FALSE(resolver.IsBusy());
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.uris.isEmpty());
    EXPECT_TRUE(answers.bad.isEmpty());
}

TEST(ResolverParse, PlayerConfigStreamMaps)
{
    TYoutubeFLVGet resolver;
    TAnswers answers;
    answers.Attach(resolver);
    resolver.Method = KFromWatch2;
    const QString urlMap = FormEncode(QStringLiteral("5|http://h/a,34|http://h/b"));
    // The other two maps are present but empty, so only fmt_url_map can supply the address.
    resolver.AnswerArrived(QStringLiteral("<script>'PLAYER_CONFIG': {fmt_stream_map=&fmt_url_map=") + urlMap
                           + QStringLiteral("&url_encoded_fmt_stream_map=}</script>"));
    answers.Wait();
    ASSERT_EQ(answers.uris.size(), 1);
    EXPECT_EQ(answers.uris.first(), QStringLiteral("http://h/b"));

    // No stream list at all: the resolution fails instead of never answering.
    answers = {};
    answers.Attach(resolver);
    resolver.AnswerArrived(QStringLiteral("<html>nothing here</html>"));
    answers.Wait();
    EXPECT_TRUE(answers.uris.isEmpty());
    EXPECT_EQ(answers.bad.size(), 1);
}

// A failing information query is asked again a bounded number of times with pauses, then the
// resolution fails instead of asking forever.
TEST(ResolverRetries, AFailingInformationQueryEndsInABadResponse)
{
    // The site logs each request to its error output, and that log is how the tries are counted at
    // the end.
    velmaro::test::SiteProcess site({QStringLiteral("--log")});
    ASSERT_TRUE(velmaro::test::Started(site));
    TYoutubeFLVGet resolver;
    TAnswers answers;
    answers.Attach(resolver);
    resolver.Method = KFromGetInfo;
    resolver.YoutubeID = QStringLiteral("anyid");
    // Every answer breaks off half way.
    resolver.YoutubeGetInfoURI = site.Url(QStringLiteral("/fault/drop/get_video_info?&video_id="));
    resolver.Get();
    // Ten seconds leaves room for every try and its pause.
    WaitFor([&] { return !answers.uris.isEmpty() || !answers.bad.isEmpty(); }, 10000);
    EXPECT_TRUE(answers.uris.isEmpty());
    ASSERT_EQ(answers.bad.size(), 1);
    EXPECT_FALSE(resolver.IsBusy());
    // Each try shows as one get_video_info line in the site's log, so the count must equal
    // KInfoTries exactly.
    EXPECT_EQ(site.ErrorOutput().count(QStringLiteral("get_video_info")), TYoutubeFLVGet::KInfoTries);
}
