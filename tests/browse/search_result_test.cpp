// Cutting a result page into entries, the popularity rule, playing times and link forms.
#include "QtPrinters.h"

#include "core/browse/SearchResult.h"
#include "core/common/NameValueList.h"
#include "core/common/StringUtils.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace velmaro;

namespace {

// The settings a small fixture page is cut with.
QHash<QString, QString> FixturePatterns()
{
    // Group 1 of each pattern captures one field; Pattern.entry cuts the page into entry texts.
    return {
        {QStringLiteral("Pattern.entry"), QStringLiteral("<div class=\"e\">(.*)</div>")},
        {QStringLiteral("Pattern.id"), QStringLiteral("data-id=\"([^\"]+)\"")},
        {QStringLiteral("Pattern.title"), QStringLiteral("<h3>(.*)</h3>")},
        {QStringLiteral("Pattern.duration"), QStringLiteral("<span class=\"t\">([^<]*)</span>")},
        {QStringLiteral("Pattern.popularity2"), QStringLiteral("([0-9][0-9, ]*) views")},
        {QStringLiteral("Pattern.pages"), QStringLiteral("<a class=\"p\"[^>]*>(.*)</a>")},
    };
}

// The table is captured by value, so the lookup stays valid after the caller's table is gone.
TSettingLookup Lookup(const QHash<QString, QString> &table)
{
    return [table](const QString &name) { return table.value(name); };
}

// A null argument leaves its line out, so that field is missing; an empty, non-null argument gives
// a line whose value is empty.
QString Entry(const QString &strId, const QString &strTitle, const QString &strTime,
              const QString &strViews)
{
    QString text = QStringLiteral("<div class=\"e\">\r\n");
    if (!strId.isNull())
        text += QStringLiteral("<a data-id=\"%1\">\n").arg(strId);
    if (!strTitle.isNull())
        text += QStringLiteral("<h3>%1</h3>\n").arg(strTitle);
    if (!strTime.isNull())
        text += QStringLiteral("<span class=\"t\">%1</span>\n").arg(strTime);
    if (!strViews.isNull())
        text += strViews + QStringLiteral(" views\n");
    return text + QStringLiteral("</div>\n");
}

// The rows fit three times the base-2 logarithm of the count, truncated, with 10 as the lowest
// value and 100 as the highest. For example, 1024 gives 3 × 10 = 30, 1,000,000 gives 59, and 5
// falls to 10. Commas and spaces inside the number are ignored, and any other non-digit text gives
// 10.
TEST(Popularity, FromViewCounts)
{
    const struct {
        const char *Views;
        const char *Expected;
    } cases[] = {
        {"1,000,000", "59"}, {"1000", "29"}, {"5", "10"}, {"0", "10"}, {"1", "10"},
        {"1024", "30"},      {"1 024", "30"}, {"", "10"}, {"abc", "10"}, {"12a", "10"},
        // Counts past two thousand million still count, and the top is 100.
        {"3,000,000,000", "94"}, {"99999999999999999", "100"}, {"-5", "10"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PopularityFromViews(QString::fromUtf8(c.Views)), QString::fromUtf8(c.Expected))
            << c.Views;
}

// Tags are stripped and spaces are trimmed. "m:s" and "h:m:s" are read, and a lone number counts
// as minutes (5 gives 300). A part that does not read, or that overflows, counts as 0, so "1:x:05"
// gives 3605 and a null text gives a null result.
TEST(RuntimeLong, SecondsOfPlayingTimes)
{
    const struct {
        QString Text;
        QString Expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("3:45"), QStringLiteral("225")},
        {QStringLiteral("1:02:03"), QStringLiteral("3723")},
        {QStringLiteral("<span class=\"d\">3:45</span>"), QStringLiteral("225")},
        {QStringLiteral("<b>4:05"), QStringLiteral("245")},
        {QStringLiteral("5"), QStringLiteral("300")},
        {QStringLiteral("x:y"), QStringLiteral("0")},
        {QStringLiteral(" 3 : 05 "), QStringLiteral("185")},
        {QStringLiteral("0:07"), QStringLiteral("7")},
        {QStringLiteral("99999999999999999999:1"), QStringLiteral("1")},
        {QStringLiteral("1:x:05"), QStringLiteral("3605")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetRuntimeLong(c.Text), c.Expected) << c.Text.toStdString();
}

// Tags are dropped and each special character is percent-encoded, with its "%" encoded once more
// as "%25". So one FormDecode turns "%2526" into "%26", and the second turns it into "&". Spaces
// appear as "+", and the hex digits are lowercase.
TEST(TitleUrl, LinkFormDecodesTwiceToTheTitle)
{
    const struct {
        QString Title;
        QString LinkForm;
        QString Decoded;   // what two decodings give (tags are gone)
    } cases[] = {
        {QStringLiteral("Rock & Roll 100%"), QStringLiteral("Rock+%2526+Roll+100%2525"),
         QStringLiteral("Rock & Roll 100%")},
        {QStringLiteral("<b>Rock</b> on"), QStringLiteral("Rock+on"), QStringLiteral("Rock on")},
        {QStringLiteral("café"), QStringLiteral("caf%25c3%25a9"), QStringLiteral("café")},
        {QStringLiteral("C++ \"live\""), QStringLiteral("C%252b%252b+%2522live%2522"),
         QStringLiteral("C++ \"live\"")},
        {QStringLiteral("a=b&c?d#e"), QStringLiteral("a%253db%2526c%253fd%2523e"),
         QStringLiteral("a=b&c?d#e")},
    };
    for (const auto &c : cases) {
        const QString link = GetTitleURL(c.Title);
        EXPECT_EQ(link, c.LinkForm) << c.Title.toStdString();
        // The first decode must succeed before the second one is tried.
        const std::optional<QString> once = FormDecode(link);
        ASSERT_TRUE(once.has_value());
        EXPECT_EQ(FormDecode(*once), c.Decoded);
    }
}

// StartRequest drops the old entries and raises page 0 to 1. It appends the keyword, encoded as
// UTF-8 with "+" for spaces, to the search address, and RequestUrl adds "&page=N". Lines keeps the
// other settings, then adds Page and the plain keyword.
TEST(SearchRequest, AddressKeywordAndPage)
{
    TNameValueList md;
    md.Add(QStringLiteral("SearchKeyURL=http://127.0.0.1:9/results?q="));
    md.Add(QStringLiteral("DownloadURL=http://127.0.0.1:9/get?v="));
    TSearchResult result;
    result.Entries().append(TSearchEntry{QStringLiteral("old"), {}, {}, {}});
    result.StartRequest(md, QStringLiteral("café au lait"), 0);
    EXPECT_TRUE(result.Entries().isEmpty());
    EXPECT_EQ(result.Page(), 1);
    EXPECT_EQ(result.RequestUrl(),
              QStringLiteral("http://127.0.0.1:9/results?q=caf%c3%a9+au+lait&page=1"));
    EXPECT_EQ(result.Lines(),
              QStringList({QStringLiteral("SearchKeyURL=http://127.0.0.1:9/results?q=caf%c3%a9+au+lait"),
                           QStringLiteral("DownloadURL=http://127.0.0.1:9/get?v="),
                           QStringLiteral("Page=1"), QStringLiteral("SearchKey=café au lait")}));
    result.StartRequest(md, QStringLiteral("x"), 3);
    EXPECT_EQ(result.RequestUrl(), QStringLiteral("http://127.0.0.1:9/results?q=x&page=3"));
}

TEST(Extraction, EntriesStopAtTheFirstMissingField)
{
    const QString page =
        QStringLiteral("<html>\n")
        + Entry(QStringLiteral("aaa"), QStringLiteral("Tom &amp; Jerry &quot;live&quot; &#39;99 &lt;b&gt;"),
                QStringLiteral("3:45"), QStringLiteral("1,000,000"))
        + Entry(QStringLiteral("bbb"), QStringLiteral("No views"), QStringLiteral("0:30"), QString())
        + Entry(QStringLiteral("ccc"), QStringLiteral("No time"), QString(), QStringLiteral("5"))
        + Entry(QStringLiteral("ddd"), QString(), QStringLiteral("1:00"), QStringLiteral("5"))
        + Entry(QString(), QStringLiteral("No id"), QStringLiteral("1:00"), QStringLiteral("5"))
        + Entry(QStringLiteral("fff"), QStringLiteral("After the gap"), QStringLiteral("2:00"), QStringLiteral("1000"))
        + QStringLiteral("<a class=\"p\" href=\"#\">1</a> <a class=\"p\">2</a>\r\n</html>");

    TSearchPatterns patterns(Lookup(FixturePatterns()));
    TSearchResult result;
    // The last argument supplies the random digit used when an entry has no view count.
    const auto error = ExtractSearchPage(page, patterns, result, [] { return 7; });
    ASSERT_FALSE(error.has_value()) << error->Message().toStdString();

    const QList<TSearchEntry> &e = result.Entries();
    // All six entry texts are kept, even those with missing fields.
    ASSERT_EQ(e.size(), 6);
    EXPECT_EQ(e[0].Id, QStringLiteral("aaa"));
    EXPECT_EQ(e[0].Title, QStringLiteral("Tom & Jerry \"live\" '99 <b>"));
    EXPECT_EQ(e[0].Duration, QStringLiteral("3:45"));
    EXPECT_EQ(e[0].Popularity, QStringLiteral("59"));
    // Without a view count the popularity is "4." followed by the random digit, here 7.
    EXPECT_EQ(e[1].Popularity, QStringLiteral("4.7"));     // no view count: 4. and a digit
    EXPECT_EQ(e[2].Title, QStringLiteral("No time"));
    EXPECT_FALSE(e[2].Duration.has_value());
    // Fields are read in order, and a miss stops the entry, so a missing playing time leaves the
    // popularity unread.
    EXPECT_FALSE(e[2].Popularity.has_value());              // not reached after a miss
    EXPECT_FALSE(e[3].Title.has_value());
    EXPECT_FALSE(e[4].Id.has_value());
    EXPECT_FALSE(e[4].Title.has_value());
    EXPECT_EQ(e[5].Id, QStringLiteral("fff"));
    // Only the four entries before the first one without an id count as shown.
    EXPECT_EQ(result.ShownCount(), 4);                      // the entry without id ends the list
    EXPECT_EQ(result.PageLinks(), QStringList({QStringLiteral("1"), QStringLiteral("2")}));

    // The list answers by name like the lines it stands for.
    EXPECT_EQ(result.Value(QStringLiteral("id0")), QStringLiteral("aaa"));
    EXPECT_EQ(result.Value(QStringLiteral("TITLE5")), QStringLiteral("After the gap"));
    // "Popularity5" is 29 from 1000 views.
    EXPECT_EQ(result.Value(QStringLiteral("Popularity5")), QStringLiteral("29"));
    EXPECT_EQ(result.Value(QStringLiteral("PAGE1")), QStringLiteral("2"));
    EXPECT_FALSE(result.HasValue(QStringLiteral("ID4")));
    EXPECT_FALSE(result.HasValue(QStringLiteral("ID01")));
    EXPECT_FALSE(result.HasValue(QStringLiteral("DURATION2")));
    EXPECT_FALSE(result.HasValue(QStringLiteral("PAGE2")));
    const QStringList lines = result.Lines();
    // Lines lists ID, TITLE, DURATION and POPULARITY for each entry, then the PAGEn lines last.
    EXPECT_EQ(lines.mid(0, 5),
              QStringList({QStringLiteral("ID0=aaa"), QStringLiteral("TITLE0=Tom & Jerry \"live\" '99 <b>"),
                           QStringLiteral("DURATION0=3:45"), QStringLiteral("POPULARITY0=59"),
                           QStringLiteral("ID1=bbb")}));
    EXPECT_EQ(lines.mid(lines.size() - 2), QStringList({QStringLiteral("PAGE0=1"), QStringLiteral("PAGE1=2")}));
}

// Without a supplied random function the popularity lies between 4.0 and 4.8; removing the dot
// gives a number from 40 to 48.
TEST(Extraction, RandomPopularityStaysWithinFortyToFortyEight)
{
    const QString page = Entry(QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("1:00"), QString());
    TSearchPatterns patterns(Lookup(FixturePatterns()));
    for (int i = 0; i < 50; ++i) {
        TSearchResult result;
        ExtractSearchPage(page, patterns, result);
        ASSERT_EQ(result.Entries().size(), 1);
        const QString shown = result.Entries()[0].Popularity->remove(u'.');
        const int value = shown.toInt();
        EXPECT_GE(value, 40);
        EXPECT_LE(value, 48);
    }
}

// A field whose pattern matches an empty text still counts as found.
TEST(Extraction, EmptyFieldsStillCount)
{
    TSearchPatterns patterns(Lookup(FixturePatterns()));
    TSearchResult result;
    // QString("") is empty but not null, so the helper still writes the title and time lines.
    ExtractSearchPage(Entry(QStringLiteral("a"), QString(QStringLiteral("")), QString(QStringLiteral("")), QStringLiteral("1")),
                      patterns, result);
    ASSERT_EQ(result.ShownCount(), 1);
    // A view count of 1 gives a popularity of 10.
    EXPECT_EQ(result.Lines(), QStringList({QStringLiteral("ID0=a"), QStringLiteral("TITLE0="),
                                           QStringLiteral("DURATION0="), QStringLiteral("POPULARITY0=10")}));
    EXPECT_TRUE(result.HasValue(QStringLiteral("TITLE0")));
}

TEST(Extraction, NothingMatchesGivesNoEntries)
{
    TSearchPatterns patterns(Lookup(FixturePatterns()));
    TSearchResult result;
    // A page where nothing matches is not an error: the result holds no error, and entries and
    // page links are empty. An empty page behaves the same.
    EXPECT_FALSE(ExtractSearchPage(QStringLiteral("<html>nothing here</html>"), patterns, result));
    EXPECT_TRUE(result.Entries().isEmpty());
    EXPECT_TRUE(result.PageLinks().isEmpty());
    EXPECT_FALSE(ExtractSearchPage(QString(), patterns, result));
}

// A broken or empty pattern setting is reported by name; the page-link pattern failing
// still leaves the entries found.
TEST(Extraction, BrokenPatternSettingsAreNamed)
{
    // Each of the six settings is tried with each of three faults: an empty value, a pattern that
    // does not compile, and a pattern without group 1.
    const char *settings[] = {"Pattern.entry", "Pattern.id", "Pattern.title",
                              "Pattern.duration", "Pattern.popularity2", "Pattern.pages"};
    const struct {
        const char *Kind;
        QString Value;
        const char *Detail;
    } faults[] = {
        {"empty", QString(), "empty"},
        {"unbalanced", QStringLiteral("(abc"), "offset"},
        {"no group", QStringLiteral("abc"), "group 1"},
    };
    const QString page = Entry(QStringLiteral("a"), QStringLiteral("t"), QStringLiteral("1:00"),
                               QStringLiteral("9"))
                         + QStringLiteral("<a class=\"p\">1</a>");
    for (const char *setting : settings) {
        for (const auto &fault : faults) {
            QHash<QString, QString> table = FixturePatterns();
            table.insert(QString::fromLatin1(setting), fault.Value);
            TSearchPatterns patterns(Lookup(table));
            TSearchResult result;
            const auto error = ExtractSearchPage(page, patterns, result);
            // The error carries the name of the setting, in its field and in its message, and a
            // detail naming the fault: "empty", the compile offset, or "group 1".
            ASSERT_TRUE(error.has_value()) << setting << " " << fault.Kind;
            EXPECT_EQ(error->Setting, QString::fromLatin1(setting));
            EXPECT_TRUE(error->Message().contains(QString::fromLatin1(setting)));
            EXPECT_TRUE(error->Detail.contains(QString::fromLatin1(fault.Detail)))
                << error->Detail.toStdString();
            const bool pagesOnly = QString::fromLatin1(setting) == QStringLiteral("Pattern.pages");
            // Only a fault in Pattern.pages keeps the one entry; any other fault leaves no
            // entries, and page links are empty in every case.
            EXPECT_EQ(result.Entries().size(), pagesOnly ? 1 : 0) << setting;
            EXPECT_TRUE(result.PageLinks().isEmpty());
        }
    }
}

// The thumbnail address is site text: resolved against the result page, only http(s) with a
// host, and fully encoded so that nothing in it can end an attribute of the page it goes into.
TEST(Extraction, ThumbnailAddressesAreResolvedAndChecked)
{
    // The page address the thumbnail texts are resolved against.
    const QString page = QStringLiteral("http://127.0.0.1:9/results?q=x&page=2");
    const struct {
        const char *Text;
        const char *Expected;
    } cases[] = {
        {"/thumbs/a.jpg", "http://127.0.0.1:9/thumbs/a.jpg"},
        {"b.jpg", "http://127.0.0.1:9/b.jpg"},
        {"//127.0.0.1:9/c.jpg", "http://127.0.0.1:9/c.jpg"},
        {"https://img.example/d.jpg?w=1&amp;h=2", "https://img.example/d.jpg?w=1&h=2"},
        {" /e f.jpg ", "http://127.0.0.1:9/e%20f.jpg"},
        {"/q\"uote'<x>.jpg", "http://127.0.0.1:9/q%22uote'.jpg"}, // markup is dropped
        {"javascript:alert(1)", ""},
        {"data:image/jpeg;base64,AAAA", ""},
        {"file:///etc/passwd", ""},
        {"ftp://127.0.0.1/a.jpg", ""},
        {"http://user:pw@127.0.0.1/a.jpg", ""},
        {"http:///a.jpg", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ResolveThumbnailUrl(QString::fromUtf8(c.Text), page), QString::fromUtf8(c.Expected));
    }
}

// With Pattern.thumbnail each entry carries its picture; without it, or with a broken one,
// the entries are cut as before and carry none.
TEST(Extraction, ThumbnailPatternIsOptional)
{
    TNameValueList md;
    // The search address lets the relative picture "/t/a.jpg" resolve to a full address.
    md.Add(QStringLiteral("SearchKeyURL=http://127.0.0.1:9/results?q="));
    // Only the first entry carries an img tag, so the second one must get no picture in every
    // case.
    const QString page = Entry(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("1:00"), QStringLiteral("5"))
                             .replace(QStringLiteral("<h3>"), QStringLiteral("<img src=\"/t/a.jpg\"><h3>"))
        + Entry(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("2:00"), QStringLiteral("6"));
    const struct {
        const char *Pattern;
        const char *First;
    } cases[] = {
        {"<img src=\"([^\"]+)\"", "http://127.0.0.1:9/t/a.jpg"},
        {nullptr, ""},
        {"<img src=\"([^\"]+\"", ""},   // does not compile
        {"<img src=\"[^\"]+\"", ""},    // no group
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Pattern ? c.Pattern : "(absent)");
        QHash<QString, QString> table = FixturePatterns();
        if (c.Pattern)
            table.insert(QStringLiteral("Pattern.thumbnail"), QString::fromUtf8(c.Pattern));
        const TSearchPatterns patterns(Lookup(table));
        TSearchResult result;
        result.StartRequest(md, QStringLiteral("k"), 1);
        // The random digit is fixed at 0. A bad thumbnail pattern must produce no error and must
        // not stop the entries from being cut.
        EXPECT_FALSE(ExtractSearchPage(page, patterns, result, [] { return 0; }).has_value());
        ASSERT_EQ(result.ShownCount(), 2);
        EXPECT_EQ(result.Entries().at(0).Thumbnail, QString::fromUtf8(c.First));
        EXPECT_EQ(result.Entries().at(1).Thumbnail, QString());
        EXPECT_EQ(result.Value(QStringLiteral("THUMB0")), QString::fromUtf8(c.First));
        // EntryThumbnail gives the picture only when the index is in range and the id matches the
        // entry at that index.
        EXPECT_EQ(EntryThumbnail(result, 0, QStringLiteral("a")), QString::fromUtf8(c.First));
        // A link that names the entry with another video gets no picture.
        EXPECT_EQ(EntryThumbnail(result, 0, QStringLiteral("b")), QString());
        EXPECT_EQ(EntryThumbnail(result, 7, QStringLiteral("a")), QString());
    }
}

} // namespace
