// The category list, cutting a chart page into keywords and the keyword list page.
#include "QtPrinters.h"

#include "core/browse/CategoryPages.h"
#include "core/browse/PatternSettings.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro;

namespace {

// Test templates with one plain line per item, so a whole page can be compared as text. As the
// expected pages show, rendered lines end in CRLF.
const char KCategoryTemplate[] =
    "<!-- begin block categories -->{ID}={CATEGORY_NAME}@{APP_PATH}\n<!-- end block categories -->";
const char KKeywordTemplate[] =
    "{TITLE}\n<!-- begin block keywords -->{KEYWORD}|{KEYWORDTITLE}\n<!-- end block keywords -->"
    "<!-- begin block pages -->{PAGE}\n<!-- end block pages -->";

class Categories : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the temporary folder every template write would fail, so the test stops here.
        ASSERT_TRUE(FDir.isValid());
        Write(QStringLiteral("c.html"), KCategoryTemplate);
        Write(QStringLiteral("k.html"), KKeywordTemplate);
        // Patterns that pick an entry, then its title and artist inside it. c_pagetitle is
        // appended to the category name in the keyword page's title.
        FSettings = {
            {QStringLiteral("c_pattern_entry"), QStringLiteral("<li>(.*)</li>")},
            {QStringLiteral("c_pattern_title"), QStringLiteral("<t>(.*)</t>")},
            {QStringLiteral("c_pattern_artist"), QStringLiteral("<a>(.*)</a>")},
            {QStringLiteral("c_pagetitle"), QStringLiteral(" - top songs")},
        };
    }

    void Write(const QString &name, const char *text)
    {
        QFile file(FDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file closes when it leaves scope, so the template is on disk before a page is built.
        file.write(text);
    }

    // Writes categories_count and, for each index, c_<i>_name and c_<i>_url; the URL's c parameter
    // is the index.
    void SetCategories(const QStringList &names)
    {
        FSettings.insert(QStringLiteral("categories_count"), QString::number(names.size()));
        for (int i = 0; i < names.size(); ++i) {
            FSettings.insert(QStringLiteral("c_%1_name").arg(i), names.at(i));
            FSettings.insert(QStringLiteral("c_%1_url").arg(i), QStringLiteral("http://127.0.0.1:1/chart?c=%1").arg(i));
        }
    }

    TSettingLookup Lookup()
    {
        // Captures this rather than a copy, so settings changed after a browser was built are
        // still seen.
        return [this](const QString &name) { return FSettings.value(name); };
    }

    QString CategoryPage(TCategoryBrowser &browser)
    {
        QString error;
        // On failure the error text is returned in place of a page, so a failed EXPECT_EQ on the
        // page prints the reason.
        return browser.BuildCategoryPage(FDir.filePath(QStringLiteral("c.html")), QStringLiteral("/p/"), error)
            .value_or(error);
    }

    QString KeywordPage(const TCategoryBrowser &browser)
    {
        QString error;
        return browser.BuildKeywordListPage(FDir.filePath(QStringLiteral("k.html")), error).value_or(error);
    }

    // FDir is removed with the fixture, and the template files go with it.
    QTemporaryDir FDir;
    QHash<QString, QString> FSettings;
};

TEST_F(Categories, CatchAllIsAlwaysLast)
{
    const struct {
        QStringList Names;
        const char *Page;
    } cases[] = {
        {{QStringLiteral("Pop"), QStringLiteral("Rock"), QStringLiteral("More/Other"), QStringLiteral("Jazz")},
         "0=Pop@/p/\r\n1=Rock@/p/\r\n3=Jazz@/p/\r\n2=More &amp; Other@/p/\r\n\r\n"},
        {{QStringLiteral("Pop"), QStringLiteral("Hip-Hop/Rap")},
         "0=Pop@/p/\r\n1=Hip-Hop &amp; Rap@/p/\r\n0=More &amp; Other@/p/\r\n\r\n"},
        {{QStringLiteral("Rock+%26+Roll"), QStringLiteral("caf%c3%a9"), QStringLiteral("100%")},
         "0=Rock &amp; Roll@/p/\r\n1=café@/p/\r\n2=100%@/p/\r\n0=More &amp; Other@/p/\r\n\r\n"},
        {{}, "0=More &amp; Other@/p/\r\n\r\n"},
    };
    // Each case starts from empty settings. A category named More/Other keeps its index as its ID
    // but moves to the end, and a missing one is added with ID 0. A slash in a name is shown as "
    // & ". Names are form-decoded ("Rock+%26+Roll" gives "Rock & Roll"), while a lone "100%"
    // stays. Every list ends with an extra empty line.
    for (const auto &c : cases) {
        FSettings.clear();
        SetCategories(c.Names);
        TCategoryBrowser browser(Lookup());
        browser.ShowCategory();
        EXPECT_EQ(CategoryPage(browser), QString::fromUtf8(c.Page)) << c.Names.join(u',').toStdString();
    }
}

TEST_F(Categories, ChartPagesGiveKeywords)
{
    // R&B/Soul is category 1, whose name the keyword page's title shows. c_pages gives the page
    // count for the page block.
    SetCategories({QStringLiteral("Pop"), QStringLiteral("R&B/Soul")});
    FSettings.insert(QStringLiteral("c_pages"), QStringLiteral("3"));
    TCategoryBrowser browser(Lookup());

    // Without a category list there is nowhere to put keywords.
    EXPECT_FALSE(browser.ParseCategoryPage(QStringLiteral("<li><t>x</t><a>y</a></li>")));
    EXPECT_TRUE(browser.Keywords().isEmpty());

    browser.ShowCategory();
    // The chart URL is the category's c_<i>_url with the page appended as p.
    EXPECT_EQ(browser.StartCategoryPage(QStringLiteral("1"), QStringLiteral("2")),
              QStringLiteral("http://127.0.0.1:1/chart?c=1&p=2"));
    // Entries whose title is missing or empty are skipped, and a blank artist leaves the title
    // alone. Entities in title and artist are decoded once, so "&amp;amp;" ends as "&amp;".
    const QString page2 = QStringLiteral(
        "<ol><li><t>Tom &amp;amp; Jerry &quot;X&quot;</t> <a>Band &#39;A&#39;</a></li>\n"
        "<li><t>Solo</t> <a> </a></li>\n"
        "<li><t></t> <a>Nobody</a></li>\n"
        "<li><t>No artist</t></li>\n"
        "<li><t>Caf\u00e9 & co</t> <a>Z</a></li></ol>");
    // An empty optional means the page was parsed without error.
    EXPECT_FALSE(browser.ParseCategoryPage(page2));
    EXPECT_EQ(browser.Keywords(),
              QStringList({QStringLiteral("Tom &amp; Jerry \"X\" - Band 'A'"), QStringLiteral("Solo"),
                           QStringLiteral("Café & co - Z")}));
    // Each keyword line holds the form-encoded keyword (UTF-8, lower-case hex, spaces as +) and
    // the escaped title. The page block links every page except the current one, which is shown in
    // bold.
    EXPECT_EQ(KeywordPage(browser),
              QStringLiteral("R&amp;B/Soul - top songs\r\n"
                             "Tom+%26amp%3b+Jerry+%22X%22+-+Band+'A'|Tom &amp;amp; Jerry &quot;X&quot; - Band &#39;A&#39;\r\n"
                             "Solo|Solo\r\n"
                             "Caf%c3%a9+%26+co+-+Z|Café &amp; co - Z\r\n"
                             "<a href=\"zoz:ACTION=Categories&CATEGORYID=1&CATEGORYPAGE=1\">1</a>\r\n"
                             "<b>2</b>\r\n"
                             "<a href=\"zoz:ACTION=Categories&CATEGORYID=1&CATEGORYPAGE=3\">3</a>\r\n\r\n"));

    // The next page replaces the keywords of the one before.
    browser.StartCategoryPage(QStringLiteral("1"), QStringLiteral("3"));
    EXPECT_FALSE(browser.ParseCategoryPage(QStringLiteral("<li><t>Only</t><a>One</a></li>")));
    EXPECT_EQ(browser.Keywords(), QStringList({QStringLiteral("Only - One")}));
    // KEYWORD_1 is gone too, so the result is cleared before the new page rather than overwritten
    // from the start.
    EXPECT_EQ(browser.CategoryResult().Value(QStringLiteral("KEYWORD_COUNT")), QStringLiteral("1"));
    EXPECT_EQ(browser.CategoryResult().IndexOfName(QStringLiteral("KEYWORD_1")), -1);
}

// Category names may come from the update reply, keywords from a chart page of the site:
// the pages show them as text, whatever they hold.
TEST_F(Categories, NamesAndKeywordsOfASiteAreShownAsText)
{
    // Markup is removed, also after form-decoding, and entities and form-encoding become
    // characters. NUL, control and direction characters are dropped, a slash becomes " & ", and a
    // name is cut to 1000 characters.
    const struct {
        const char *name;
        QString stored;   // as the settings (or the update reply) hold it
        QString shown;    // the category list's text
    } names[] = {
        {"Markup", QStringLiteral("<img src=x onerror=alert(1)>Pop"), QStringLiteral("Pop")},
        {"FormEncodedMarkup", QStringLiteral("%3Cb%3EJazz%3C%2Fb%3E%3Cscript%3Ex()%3C%2Fscript%3E"),
         QStringLiteral("Jazz")},
        {"EncodedText", QStringLiteral("%26lt%3Bscript%26gt%3B"), QStringLiteral("<script>")},
        {"Entity", QStringLiteral("R&amp;B/Soul"), QStringLiteral("R&B & Soul")},
        {"Nul", QStringLiteral("%00Blues%0d%0a"), QStringLiteral("Blues")},
        {"Escape", QStringLiteral("%1b%5b2JFolk"), QStringLiteral("[2JFolk")},
        {"RightToLeft", QStringLiteral("Latin\u202e\u2066o"), QStringLiteral("Latino")},
        {"Long", QString(5000, u'k'), QString(1000, u'k')},
    };
    QStringList stored;
    for (const auto &n : names)
        stored << n.stored;
    SetCategories(stored);
    TCategoryBrowser browser(Lookup());
    browser.ShowCategory();
    const QList<TCategoryBrowser::TCategoryItem> items = browser.CategoryItems();
    const QStringList lines = CategoryPage(browser).split(QStringLiteral("\r\n"));
    // There is one item more than there are names, because the catch-all is added at the end.
    ASSERT_EQ(items.size(), qsizetype(std::size(names)) + 1);
    for (int i = 0; i < int(std::size(names)); ++i) {
        SCOPED_TRACE(names[i].name);
        EXPECT_EQ(items.at(i).Name, names[i].shown);
        // The page shows the same text through EscapeHtmlText, so markup that survives as
        // characters, such as "<script>", is escaped on the page.
        EXPECT_EQ(lines.value(i), QString::number(i) + u'=' + EscapeHtmlText(names[i].shown) + QStringLiteral("@/p/"));
    }

    // The keyword page's title is the stored name, as text.
    browser.StartCategoryPage(QStringLiteral("0"), QStringLiteral("1"));
    // In the chart, entities stay text and tags are stripped. Control and direction characters are
    // dropped, including the escape before "]0;x" and the BEL after it. &#0; becomes U+FFFD, and
    // an entry whose title is only markup is left out.
    const QString chart = QStringLiteral(
        "<li><t>Song &lt;img src=x onerror=f()&gt;</t><a>The <script>steal()</script>Band\x1b]0;x\x07</a></li>\n"
        "<li><t>\u202eevil\u2069 &#8238;tune</t><a>A&#0;B</a></li>\n"
        "<li><t><b></b></t><a>Only markup in the title</a></li>");
    EXPECT_FALSE(browser.ParseCategoryPage(chart));
    EXPECT_EQ(browser.Keywords(), QStringList({QStringLiteral("Song <img src=x onerror=f()> - The Band]0;x"),
                                               QString::fromUtf8("evil tune - A\xef\xbf\xbd" "B")}));
    const QStringList page = KeywordPage(browser).split(QStringLiteral("\r\n"));
    EXPECT_EQ(page.value(0), QStringLiteral("Pop - top songs"));
    // The keyword title is HTML-escaped, and the keyword itself is form-encoded with "(" and ")"
    // kept.
    EXPECT_EQ(page.value(1).section(u'|', 1),
              QStringLiteral("Song &lt;img src=x onerror=f()&gt; - The Band]0;x"));
    EXPECT_EQ(page.value(1).section(u'|', 0, 0),
              QStringLiteral("Song+%3cimg+src%3dx+onerror%3df()%3e+-+The+Band%5d0%3bx"));
}

TEST_F(Categories, RequestNumbersAndPageBlock)
{
    SetCategories({QStringLiteral("Pop")});
    TCategoryBrowser browser(Lookup());
    browser.ShowCategory();
    const struct {
        const char *Id;
        const char *Page;
        int ExpectedId;
        int ExpectedPage;
        const char *Url;
    } cases[] = {
        {"0", "1", 0, 1, "http://127.0.0.1:1/chart?c=0&p=1"},
        {"0", "x", 0, 1, "http://127.0.0.1:1/chart?c=0&p=1"},
        {"x", "2", -1, 2, ""},
        {"7", "1", 7, 1, ""},
    };
    // An unreadable page number becomes 1 and an unreadable ID becomes -1. An ID that is not a
    // category, 7 here, is still stored, but no URL is returned for it, nor for -1.
    for (const auto &c : cases) {
        EXPECT_EQ(browser.StartCategoryPage(QString::fromLatin1(c.Id), QString::fromLatin1(c.Page)),
                  QString::fromLatin1(c.Url));
        EXPECT_EQ(browser.CategoryID(), c.ExpectedId);
        EXPECT_EQ(browser.CategoryPage(), c.ExpectedPage);
    }
    // With fewer than two pages there is no page block.
    browser.StartCategoryPage(QStringLiteral("0"), QStringLiteral("1"));
    // No c_pages is set in this test and the chart is empty, so the page holds only the title line
    // and the closing empty line.
    browser.ParseCategoryPage(QString());
    EXPECT_EQ(KeywordPage(browser), QStringLiteral("Pop - top songs\r\n\r\n"));
}

TEST_F(Categories, BrokenPatternSettingsAreNamed)
{
    SetCategories({QStringLiteral("Pop")});
    for (const char *name : {"c_pattern_entry", "c_pattern_title", "c_pattern_artist"}) {
        // Each pattern is broken in turn in a copy of the settings, captured by value, so the
        // fixture's settings stay whole for the next name. "([" is not a valid expression.
        auto settings = FSettings;
        settings.insert(QString::fromLatin1(name), QStringLiteral("(["));
        TCategoryBrowser browser([settings](const QString &n) { return settings.value(n); });
        browser.ShowCategory();
        const auto error = browser.ParseCategoryPage(QStringLiteral("<li><t>x</t><a>y</a></li>"));
        ASSERT_TRUE(error.has_value());
        // The error names the setting that failed, and no keywords are kept.
        EXPECT_EQ(error->Setting, QString::fromLatin1(name));
        EXPECT_TRUE(browser.Keywords().isEmpty());
    }
}

} // namespace
