// Rendering the result page, and the links it carries back through the link routing.
#include "QtPrinters.h"

#include "BrowseFixture.h"
#include "FileFixtures.h"

#include "core/browse/ActionLink.h"
#include "core/browse/ResultPage.h"
#include "core/browse/SearchResult.h"
#include "core/common/Regex.h"
#include "core/common/StringUtils.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro;
using velmaro::test::AttributeText;
using velmaro::test::WriteBytes;

namespace {

// One line per entry and per page link, so the test reads the values back field by field.
const char KTemplate[] =
    "key={SC_KEY} app={APP_PATH}\n"
    "<!-- begin block youtube -->"
    "row {ID}|{DOWNLOADTAB_CLASS}|{YT_TITLE}|{RUN_TIME}|{YT_LONG}|{POPULARITY}|{APP_PATH}|"
    "<a href=\"zoz:ACTION=Download&ID={YT_ID}&TITLE={YT_TITLE_URL}&LONG={YT_LONG}&PID={ID}\">d</a>\n"
    "<!-- end block youtube -->"
    "<!-- begin block pages -->"
    "page [{PAGE}] [{PAGE_ID}] [{CURRENTPAGE}]\n"
    "<!-- end block pages -->"
    "end";

// Each test writes the template to a fresh temporary directory, which is removed together with the
// fixture.
class ResultPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FTemplate = FDir.filePath(QStringLiteral("result.html"));
        ASSERT_TRUE(WriteBytes(FTemplate, KTemplate));
    }

    // Renders with the application path "/opt/v/" and returns the page cut at CR LF, so index 0 is
    // the first line of output.
    QStringList Render(TSearchResult &result, int iCurrentPage)
    {
        QString error;
        const std::optional<QString> html =
            BuildResultPage(result, FTemplate, QStringLiteral("/opt/v/"), iCurrentPage, error);
        EXPECT_TRUE(html.has_value()) << error.toStdString();
        // Every template line ends in CR LF, the last one too.
        QString text = html.value_or(QString());
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        // Drops the final CR LF so that the split gives no empty last element.
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }

    // Entries are given in the order id, title, playing time, popularity.
    static TSearchEntry Entry(const QString &id, const QString &title, const QString &duration,
                              const QString &popularity)
    {
        return TSearchEntry{id, title, duration, popularity};
    }

    QTemporaryDir FDir;
    QString FTemplate;
};

// The keyword holds markup characters so that escaping into {SC_KEY} can be checked.
TEST_F(ResultPage, RowsStopAtTheFirstEntryWithoutId)
{
    TSearchResult result;
    result.StartRequest({}, QStringLiteral("a <b> & \"c\""), 2);
    // The fourth entry has no id, so no rows follow it: "hidden" never appears, and only three
    // rows are counted.
    result.Entries() = {
        Entry(QStringLiteral("v1"), QStringLiteral("Say \"Hi\" <i>now</i>"), QStringLiteral("3:45"), QStringLiteral("59")),
        Entry(QStringLiteral("v2"), QStringLiteral("It's"), QStringLiteral("<b>1:02:03</b>"), QStringLiteral("4.3")),
        TSearchEntry{QStringLiteral("v3"), {}, {}, {}},
        TSearchEntry{},
        Entry(QStringLiteral("v5"), QStringLiteral("hidden"), QStringLiteral("1:00"), QStringLiteral("10")),
    };
    // The third page link holds a quote so that both of its forms can be checked.
    result.PageLinks() = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("x\"y")};
    const QStringList lines = Render(result, 2);

    // The keyword is HTML-escaped, while the application path is inserted as it is.
    EXPECT_EQ(lines.value(0), QStringLiteral("key=a &lt;b&gt; &amp; &quot;c&quot; app=/opt/v/"));
    // Row classes alternate starting with white. The title is escaped, and 3:45 gives 225 seconds.
    EXPECT_EQ(lines.value(1).section(u'|', 0, 6),
              QStringLiteral("row 0|downloadtab_white|Say &quot;Hi&quot; &lt;i&gt;now&lt;/i&gt;|3:45|225|59|/opt/v/"));
    // The tagged playing time is shown escaped, but its seconds are counted from the text without
    // tags: 1 × 3600 + 2 × 60 + 3 = 3723. The popularity "4.3" is shown as 43.
    EXPECT_EQ(lines.value(2).section(u'|', 0, 6),
              QStringLiteral("row 1|downloadtab_gray|It&#39;s|&lt;b&gt;1:02:03&lt;/b&gt;|3723|43|/opt/v/"));
    // An entry with an id but nothing else shows empty values.
    EXPECT_EQ(lines.value(3).section(u'|', 0, 6), QStringLiteral("row 2|downloadtab_white|||||/opt/v/"));
    // A page that is not the current one fills {PAGE} and {PAGE_ID}; the current page (2 here)
    // fills only {CURRENTPAGE}.
    EXPECT_EQ(lines.value(4), QStringLiteral("page [1] [1] []"));
    EXPECT_EQ(lines.value(5), QStringLiteral("page [] [] [2]"));
    // The link's page number is form-encoded: a page link cannot add parameters.
    EXPECT_EQ(lines.value(6), QStringLiteral("page [x&quot;y] [x%22y] []"));
    EXPECT_EQ(lines.value(7), QStringLiteral("end"));
    // Rendering records the number of rows it showed, both as VCount and as a closing "VCOUNT=3"
    // line.
    EXPECT_EQ(result.VCount(), 3);
    EXPECT_EQ(result.Value(QStringLiteral("VCOUNT")), QStringLiteral("3"));
    EXPECT_EQ(result.Lines().last(), QStringLiteral("VCOUNT=3"));
}

// With no entries and no page links, both blocks vanish and only the fixed text is left.
TEST_F(ResultPage, EmptyResultShowsOnlyTheFixedText)
{
    TSearchResult result;
    result.StartRequest({}, QStringLiteral("k"), 1);
    EXPECT_EQ(Render(result, 1), QStringList({QStringLiteral("key=k app=/opt/v/"), QStringLiteral("end")}));
    EXPECT_EQ(result.VCount(), 0);
}

TEST_F(ResultPage, MissingTemplateIsAnError)
{
    TSearchResult result;
    QString error;
    // A missing template gives no page, and the error message names the file.
    EXPECT_FALSE(BuildResultPage(result, FDir.filePath(QStringLiteral("none.html")), QString(), 1, error));
    EXPECT_TRUE(error.contains(QStringLiteral("none.html")));
}

// The download link of every row, split again by the routing, gives the record the
// download dialog is filled from.
TEST_F(ResultPage, DownloadLinksGiveBackTheRecord)
{
    // The titles cover "&", "%", quotes, an apostrophe, "+", non-ASCII text, URL-reserved
    // characters and tags.
    const QStringList titles = {
        QStringLiteral("Rock & Roll 100%"), QStringLiteral("Say \"Hello\" Again"),
        QStringLiteral("Don't Stop Now"),   QStringLiteral("1+1=2"),
        QStringLiteral("Café del Mar"),     QStringLiteral("夜明けの歌"),
        QStringLiteral("a?b#c/d\\e:f"),     QStringLiteral("50% Off <b>My</b> Heart"),
    };
    TSearchResult result;
    result.StartRequest({}, QStringLiteral("k"), 1);
    // Entry i gets the id "id-i_x" and a playing time of "i:0i"; for example, i = 3 gives "3:03",
    // which is 183 = 61 × 3 seconds.
    for (int i = 0; i < titles.size(); ++i)
        result.Entries().append(Entry(QStringLiteral("id-%1_x").arg(i), titles.at(i),
                                      QStringLiteral("%1:0%1").arg(i), QStringLiteral("10")));
    QString error;
    const QString html = BuildResultPage(result, FTemplate, QString(), 1, error).value_or(QString());
    // Collects the href of every download link, one per row.
    const TRegex href(QStringLiteral("href=\"([^\"]*)\""), TRegex::KNone);
    const QList<QString> links = href.AllGroup1(html);
    ASSERT_EQ(links.size(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        // AttributeText undoes the attribute escaping before the link is split the way a clicked
        // link would be.
        const TActionLink link = SplitActionLink(AttributeText(links.at(i)), QStringLiteral("k"));
        ASSERT_EQ(link.Route, EActionRoute::KRecord);
        EXPECT_EQ(link.Info.Action, UA_DOWNLOAD);
        EXPECT_EQ(link.Info.Id, QStringLiteral("id-%1_x").arg(i));
        // Tags are left out of the link form; everything else comes back.
        QString expected = titles.at(i);
        expected.remove(QStringLiteral("<b>")).remove(QStringLiteral("</b>"));
        EXPECT_EQ(link.Info.Title, expected);
        EXPECT_EQ(link.Info.Long, 61 * i);
        EXPECT_EQ(link.Info.PId, i);
        EXPECT_EQ(link.Info.SC_Key, QStringLiteral("k"));
    }
}

// An entry with a picture shows it (its address escaped for the attribute); an entry without
// one shows no image at all.
TEST(ResultPageThumbnails, OnlyEntriesWithAPictureShowOne)
{
    // The thumb block sits inside the row block and is shown once for each entry that has a
    // picture.
    QTemporaryDir dir;
    const QString tplFile = dir.filePath(QStringLiteral("t.html"));
    QFile file(tplFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<!-- begin block youtube -->[{ID}<!-- begin block thumb --><img src=\"{YT_THUMB}\"><!-- end block thumb -->]"
               "<!-- end block youtube -->");
    file.close();
    TSearchResult result;
    result.StartRequest({}, QStringLiteral("k"), 1);
    // The middle entry has no picture address. The last one holds an apostrophe and an already
    // encoded quote.
    const QString shown[] = {QStringLiteral("http://127.0.0.1:9/a.jpg?x=1&y=2"), QString(),
                             QStringLiteral("http://127.0.0.1:9/q'%22.jpg")};
    for (const QString &thumb : shown) {
        TSearchEntry entry{QStringLiteral("i"), QStringLiteral("t"), QStringLiteral("1:00"), QStringLiteral("10")};
        entry.Thumbnail = thumb;
        result.Entries().append(entry);
    }
    QString error;
    // "&" is written as "&amp;" and the apostrophe as "&#39;", "%22" is left alone, and row 1
    // shows no img tag.
    EXPECT_EQ(BuildResultPage(result, tplFile, QString(), 1, error).value_or(QString()).trimmed(),
              QStringLiteral("[0<img src=\"http://127.0.0.1:9/a.jpg?x=1&amp;y=2\">][1]"
                             "[2<img src=\"http://127.0.0.1:9/q&#39;%22.jpg\">]"));
}

} // namespace
