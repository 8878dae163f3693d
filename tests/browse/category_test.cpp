// The category list, cutting a chart page into keywords and the keyword list page.
#include "QtPrinters.h"

#include "browse/CategoryPages.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro;

namespace {

const char KCategoryTemplate[] =
    "<!-- begin block categories -->{ID}={CATEGORY_NAME}@{APP_PATH}\n<!-- end block categories -->";
const char KKeywordTemplate[] =
    "{TITLE}\n<!-- begin block keywords -->{KEYWORD}|{KEYWORDTITLE}\n<!-- end block keywords -->"
    "<!-- begin block pages -->{PAGE}\n<!-- end block pages -->";

class Categories : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Write(QStringLiteral("c.html"), KCategoryTemplate);
        Write(QStringLiteral("k.html"), KKeywordTemplate);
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
        file.write(text);
    }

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
        return [this](const QString &name) { return FSettings.value(name); };
    }

    QString CategoryPage(TCategoryBrowser &browser)
    {
        QString error;
        return browser.BuildCategoryPage(FDir.filePath(QStringLiteral("c.html")), QStringLiteral("/p/"), error)
            .value_or(error);
    }

    QString KeywordPage(const TCategoryBrowser &browser)
    {
        QString error;
        return browser.BuildKeywordListPage(FDir.filePath(QStringLiteral("k.html")), error).value_or(error);
    }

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
         "0=Pop@/p/\r\n1=Rock@/p/\r\n3=Jazz@/p/\r\n2=More & Other@/p/\r\n\r\n"},
        {{QStringLiteral("Pop"), QStringLiteral("Hip-Hop/Rap")},
         "0=Pop@/p/\r\n1=Hip-Hop & Rap@/p/\r\n0=More & Other@/p/\r\n\r\n"},
        {{QStringLiteral("Rock+%26+Roll"), QStringLiteral("caf%c3%a9"), QStringLiteral("100%")},
         "0=Rock & Roll@/p/\r\n1=café@/p/\r\n2=100%@/p/\r\n0=More & Other@/p/\r\n\r\n"},
        {{}, "0=More & Other@/p/\r\n\r\n"},
    };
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
    SetCategories({QStringLiteral("Pop"), QStringLiteral("R&B/Soul")});
    FSettings.insert(QStringLiteral("c_pages"), QStringLiteral("3"));
    TCategoryBrowser browser(Lookup());

    // Without a category list there is nowhere to put keywords.
    EXPECT_FALSE(browser.ParseCategoryPage(QStringLiteral("<li><t>x</t><a>y</a></li>")));
    EXPECT_TRUE(browser.Keywords().isEmpty());

    browser.ShowCategory();
    EXPECT_EQ(browser.StartCategoryPage(QStringLiteral("1"), QStringLiteral("2")),
              QStringLiteral("http://127.0.0.1:1/chart?c=1&p=2"));
    const QString page2 = QStringLiteral(
        "<ol><li><t>Tom &amp;amp; Jerry &quot;X&quot;</t> <a>Band &#39;A&#39;</a></li>\n"
        "<li><t>Solo</t> <a> </a></li>\n"
        "<li><t></t> <a>Nobody</a></li>\n"
        "<li><t>No artist</t></li>\n"
        "<li><t>Caf\u00e9 & co</t> <a>Z</a></li></ol>");
    EXPECT_FALSE(browser.ParseCategoryPage(page2));
    EXPECT_EQ(browser.Keywords(),
              QStringList({QStringLiteral("Tom &amp; Jerry \"X\" - Band 'A'"), QStringLiteral("Solo"),
                           QStringLiteral("Café & co - Z")}));
    EXPECT_EQ(KeywordPage(browser),
              QStringLiteral("R&B/Soul - top songs\r\n"
                             "Tom+%26amp%3b+Jerry+%22X%22+-+Band+'A'|Tom &amp; Jerry &quot;X&quot; - Band &#39;A&#39;\r\n"
                             "Solo|Solo\r\n"
                             "Caf%c3%a9+%26+co+-+Z|Café & co - Z\r\n"
                             "<a href=\"zoz:ACTION=Categories&CATEGORYID=1&CATEGORYPAGE=1\">1</a>\r\n"
                             "<b>2</b>\r\n"
                             "<a href=\"zoz:ACTION=Categories&CATEGORYID=1&CATEGORYPAGE=3\">3</a>\r\n\r\n"));

    // The next page replaces the keywords of the one before.
    browser.StartCategoryPage(QStringLiteral("1"), QStringLiteral("3"));
    EXPECT_FALSE(browser.ParseCategoryPage(QStringLiteral("<li><t>Only</t><a>One</a></li>")));
    EXPECT_EQ(browser.Keywords(), QStringList({QStringLiteral("Only - One")}));
    EXPECT_EQ(browser.CategoryResult().Value(QStringLiteral("KEYWORD_COUNT")), QStringLiteral("1"));
    EXPECT_EQ(browser.CategoryResult().IndexOfName(QStringLiteral("KEYWORD_1")), -1);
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
    for (const auto &c : cases) {
        EXPECT_EQ(browser.StartCategoryPage(QString::fromLatin1(c.Id), QString::fromLatin1(c.Page)),
                  QString::fromLatin1(c.Url));
        EXPECT_EQ(browser.CategoryID(), c.ExpectedId);
        EXPECT_EQ(browser.CategoryPage(), c.ExpectedPage);
    }
    // With fewer than two pages there is no page block.
    browser.StartCategoryPage(QStringLiteral("0"), QStringLiteral("1"));
    browser.ParseCategoryPage(QString());
    EXPECT_EQ(KeywordPage(browser), QStringLiteral("Pop - top songs\r\n\r\n"));
}

TEST_F(Categories, BrokenPatternSettingsAreNamed)
{
    SetCategories({QStringLiteral("Pop")});
    for (const char *name : {"c_pattern_entry", "c_pattern_title", "c_pattern_artist"}) {
        auto settings = FSettings;
        settings.insert(QString::fromLatin1(name), QStringLiteral("(["));
        TCategoryBrowser browser([settings](const QString &n) { return settings.value(n); });
        browser.ShowCategory();
        const auto error = browser.ParseCategoryPage(QStringLiteral("<li><t>x</t><a>y</a></li>"));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->Setting, QString::fromLatin1(name));
        EXPECT_TRUE(browser.Keywords().isEmpty());
    }
}

} // namespace
