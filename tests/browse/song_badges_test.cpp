// The marks of the result page for songs already here: which one an entry gets, how it reads
// (escaped as every site text, readable by a screen reader), where it sits in the shipped
// page, and the link of a "Downloaded" badge through the link routing.
#include "QtPrinters.h"
#include "TagTestFiles.h"
#include "TestEnv.h"

#include "core/browse/ActionLink.h"
#include "core/browse/ResultPage.h"
#include "core/browse/SongBadges.h"
#include "core/song/CurrentInfo.h"
#include "core/song/SongLibrary.h"
#include "core/media/SongTags.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro;
using namespace velmaro::test;

namespace {

// Stands in for the language text lookup. The three badge keys get fixed English labels, and any
// other key comes back unchanged, so a label that was never looked up would appear in the output
// as its own key.
QString Texts(const QString &strKey)
{
    if (strKey == QLatin1StringView("Badge.InList"))
        return QStringLiteral("In the list");
    if (strKey == QLatin1StringView("Badge.Downloaded"))
        return QStringLiteral("Downloaded");
    if (strKey == QLatin1StringView("Badge.MaybeDownloaded"))
        return QStringLiteral("Maybe downloaded");
    return strKey;
}

// Each test gets a fresh temporary folder. The library is built in SetUp so that its index file
// can sit inside that folder, which already exists by then.
class SongBadges : public ::testing::Test {
protected:
    void SetUp() override { m_library = std::make_unique<TSongLibrary>(m_dir.filePath(QStringLiteral("library.idx"))); }

    // A song we made from the video, in the library.
    QString Made(const QString &strName, const QString &strId, const QString &strArtist, const QString &strTitle)
    {
        // Writes fake audio, tags it with the title, the artist and a source naming the video id,
        // then adds the file to the library. Each step uses EXPECT, so a failure is reported but
        // the path is still returned for the test to use.
        const QString path = m_dir.filePath(strName);
        EXPECT_TRUE(WriteBytes(path, FakeAudio()));
        const TSongSource source{strId, QString()};
        EXPECT_TRUE(WriteSongTags(path, strTitle, strArtist, QString(), &source));
        EXPECT_TRUE(m_library->AddFile(path));
        return path;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TSongLibrary> m_library;
};

// A name that becomes the test's suffix, the id and site title a search entry would carry, and the
// badge kind Lookup should give for them.
struct BadgeCase {
    const char *name;
    const char *id;
    const char *title;
    ESongBadge kind;
};

// Reuses the library fixture and adds the parameter, so each BadgeCase runs against the same two
// made songs.
class SongBadgeKinds : public SongBadges, public ::testing::WithParamInterface<BadgeCase> {};

TEST_P(SongBadgeKinds, EachEntryGetsTheBadgeOfWhatIsHere)
{
    Made(QStringLiteral("made.mp3"), QStringLiteral("made"), QStringLiteral("Mira Lane"), QStringLiteral("Don't Stop Now"));
    Made(QStringLiteral("solo.mp3"), QStringLiteral("solo"), QString(), QStringLiteral("Lonely Moon"));
    // The library holds "made" with an artist and "solo" without one. The list holds "queued" and
    // "made", so the case for "made" shows a finished song outranking its own list entry.
    TSongBadges badges(*m_library, {QStringLiteral("queued"), QStringLiteral("made")}, Texts);
    const BadgeCase &c = GetParam();
    EXPECT_EQ(badges.Lookup(QString::fromUtf8(c.id), QString::fromUtf8(c.title)).Kind, c.kind);
}

// The lambda names each instance after BadgeCase::name; the names must stay unique and valid as
// test names.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SongBadgeKinds,
    ::testing::Values(
        // Made from this video wins over a task of the list for it.
        BadgeCase{"Made", "made", "Mira Lane - Don't Stop Now", ESongBadge::KDownloaded},
        BadgeCase{"Queued", "queued", "Mira Lane - Lonely Moon", ESongBadge::KInList},
        BadgeCase{"QueuedTwin", "queued", "MIRA LANE - dont stop now", ESongBadge::KInList},
        // Only " - " splits artist from title, as the download dialog splits them.
        BadgeCase{"EnDashIsNoSplit", "twin", "Mira Lane \xe2\x80\x93 Don't Stop Now!", ESongBadge::KNone},
        BadgeCase{"TwinSpelledOtherwise", "twin", "mira  lane - DON'T STOP NOW", ESongBadge::KMaybeDownloaded},
        BadgeCase{"OtherSong", "other", "Mira Lane - Lonely Moon", ESongBadge::KNone},
        // A song whose tags name no artist matches a site title without one.
        BadgeCase{"NoArtistTwin", "twin", "lonely MOON!", ESongBadge::KMaybeDownloaded},
        BadgeCase{"NoId", "", "Mira Lane - Lonely Moon", ESongBadge::KNone}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SongBadges, TheBadgeIsEscapedTextWithALabelAndPointsAtTheVideoNotThePath)
{
    // A folder name may hold markup, quotes and an ampersand; a page must not run any of it.
    QDir().mkpath(m_dir.filePath(QStringLiteral("<b>\"x\"&'y'")));
    // The id holds "&" and "=", so the link must percent-encode it; the folder holds markup, so
    // the title attribute must escape it.
    const QString path = Made(QStringLiteral("<b>\"x\"&'y'/s.mp3"), QStringLiteral("a&b=c"), QStringLiteral("A"), QStringLiteral("T"));
    Made(QStringLiteral("twin.mp3"), QStringLiteral("t1"), QStringLiteral("Mira"), QStringLiteral("Song"));
    TSongBadges badges(*m_library, {QStringLiteral("q")}, Texts);

    // Escapes "&" first, so the ampersands of the entities added after it are not escaped a second
    // time.
    const QString escapedPath = QString(path).replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"))
                                    .replace(u'>', QStringLiteral("&gt;")).replace(u'"', QStringLiteral("&quot;"))
                                    .replace(u'\'', QStringLiteral("&#39;"));
    // The href carries only the percent-encoded video id, and its query separator is written as
    // &amp; inside the attribute. The escaped file path appears only in the title and in the
    // aria-label.
    EXPECT_EQ(badges.Html(QStringLiteral("a&b=c"), QStringLiteral("A - T")),
              QStringLiteral("<a class=\"badge badge-done\" href=\"zoz:ACTION=ShowSong&amp;ID=a%26b%3dc\" title=\"%1\" "
                             "aria-label=\"Downloaded: %1\">Downloaded</a>")
                  .arg(escapedPath));
    // A list badge is a span with role note and no link, because there is no file to show yet.
    EXPECT_EQ(badges.Html(QStringLiteral("q"), QStringLiteral("x")),
              QStringLiteral("<span class=\"badge badge-list\" role=\"note\" aria-label=\"In the list\">In the list</span>"));
    // "t2" is neither in the library nor in the list, but "Mira - Song" matches the song made from
    // "t1" by artist and title, so the badge is "maybe". Only the opening is checked, since the
    // content of its title attribute is left unpinned.
    EXPECT_TRUE(badges.Html(QStringLiteral("t2"), QStringLiteral("Mira - Song")).startsWith(QStringLiteral(
        "<span class=\"badge badge-maybe\" role=\"note\" title=\"")));
    // An unknown id with an unmatched title gives an empty string, so nothing is inserted into the
    // page.
    EXPECT_EQ(badges.Html(QStringLiteral("none"), QStringLiteral("x")), QString());

    // Texts of a language are escaped too.
    TSongBadges german(*m_library, {QStringLiteral("q")}, [](const QString &) { return QStringLiteral("<In & Liste>"); });
    // This lookup returns the same markup-laden text for every key, which shows the label is
    // escaped like any site text.
    EXPECT_TRUE(german.Html(QStringLiteral("q"), QString()).contains(QStringLiteral(">&lt;In &amp; Liste&gt;</span>")));
}

TEST_F(SongBadges, TheShippedPageShowsTheBadgeInItsEntryAndNoneElsewhere)
{
    Made(QStringLiteral("made.mp3"), QStringLiteral("v1"), QStringLiteral("Mira Lane"), QStringLiteral("Song"));
    // Both language templates must place the badge in the same way.
    for (const QString &name : {QStringLiteral("result_en.html"), QStringLiteral("result_de.html")}) {
        SCOPED_TRACE(name.toStdString());
        TSearchResult result;
        result.StartRequest({}, QStringLiteral("k"), 1);
        // "v0" matches nothing here, while "v1" is the made song, so only the second entry should
        // get a badge.
        result.Entries() = {TSearchEntry{QStringLiteral("v0"), QStringLiteral("Other"), QStringLiteral("1:00"), QStringLiteral("1")},
                            TSearchEntry{QStringLiteral("v1"), QStringLiteral("Mira Lane - Song"), QStringLiteral("1:00"), QStringLiteral("1")}};
        const QString file = QDir(BinDir()).filePath(QStringLiteral("res/") + name);
        QString error;
        const QString withBadges = BuildResultPage(result, file, QString(), 1, error,
                                                   MakeBadgeMaker(*m_library, {}, Texts)).value_or(QString());
        ASSERT_FALSE(withBadges.isEmpty()) << error.toStdString();
        // Splitting on the entry div's opening gives the text before the first entry plus one
        // piece per entry, so two entries yield three pieces.
        const QStringList entries = withBadges.split(QStringLiteral("<div class=\"entry "));
        ASSERT_EQ(entries.size(), 3);
        EXPECT_FALSE(entries.at(1).contains(QStringLiteral("class=\"badge")));
        EXPECT_TRUE(entries.at(2).contains(QStringLiteral("<div class=\"actions\"><a class=\"badge badge-done\"")));
        // Without a maker the place stays empty (no placeholder shows).
        const QString plain = BuildResultPage(result, file, QString(), 1, error).value_or(QString());
        EXPECT_FALSE(plain.contains(QStringLiteral("YT_BADGE")));
        EXPECT_FALSE(plain.contains(QStringLiteral("class=\"badge ")));
    }
}

// What a routed link asked for.
class TRecordingHandler : public IActionHandler {
public:
    // Each override only records what was asked for. DoUrlAction returns true so routing counts
    // the link as handled.
    void ShowCategoryPage(const QString &, const QString &) override { Calls << QStringLiteral("category page"); }
    void ShowCategoryList() override { Calls << QStringLiteral("category list"); }
    bool DoUrlAction(const TUrlInfo &) override
    {
        Calls << QStringLiteral("record");
        return true;
    }
    void ShowSongFolder(const QString &strVideoId) override { Calls << QStringLiteral("folder ") + strVideoId; }
    QStringList Calls;
};

TEST(SongBadgeLink, ShowSongRoutesToTheFolderOfThatVideo)
{
    struct {
        const char *url;
        const char *call;
    } const cases[] = {
        {"zoz:ACTION=ShowSong&ID=_tSJmhtlGsh", "folder _tSJmhtlGsh"},
        {"ZOZ:action=showsong&id=a%26b%3Dc", "folder a&b=c"},
        {"zoz:ACTION=ShowSong", "folder "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        // A fresh current info and handler for each case, so Calls holds only the call made by
        // that one link.
        TCurrentInfo current({}, nullptr, {});
        TRecordingHandler handler;
        EXPECT_TRUE(RouteActionLink(QString::fromUtf8(c.url), current, handler));
        EXPECT_EQ(handler.Calls, QStringList{QString::fromUtf8(c.call)});
    }
}

} // namespace
