// What happens to a keyword before its search starts, the history of the keyword box, and the
// page that replaces one that could not be fetched.
#include "QtPrinters.h"

#include "BrowseFixture.h"
#include "TestEnv.h"

#include "core/browse/KeywordHistory.h"
#include "core/browse/MessagePage.h"
#include "core/browse/SearchKeyword.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace velmaro;
using namespace velmaro::test;

namespace {

// A keyword counts as blank only when empty or exactly equal to the hint, case included. A lone
// space is not blank.
TEST(KeywordRules, BlankKeywordsAndTheAdvancePrefix)
{
    const QString hint = QStringLiteral("Title/Artist/Album");
    EXPECT_TRUE(IsBlankKeyword(QString(), hint));
    EXPECT_TRUE(IsBlankKeyword(hint, hint));
    EXPECT_FALSE(IsBlankKeyword(QStringLiteral("title/artist/album"), hint));
    EXPECT_FALSE(IsBlankKeyword(QStringLiteral(" "), hint));

    // Every occurrence of the prefix, case-sensitive, is removed and the rest kept as it is.
    // "Advance Search:a Advance Search:b" becomes "a b", while a leading space after the prefix
    // stays.
    const QString prefix = QStringLiteral("Advance Search:");
    EXPECT_EQ(SearchKeywordOf(QStringLiteral("Advance Search: abc"), prefix), QStringLiteral(" abc"));
    EXPECT_EQ(SearchKeywordOf(QStringLiteral("advance search:abc"), prefix), QStringLiteral("advance search:abc"));
    EXPECT_EQ(SearchKeywordOf(QStringLiteral("Advance Search:a Advance Search:b"), prefix), QStringLiteral("a b"));
}

// One set of advanced-search boxes and the keyword expected from them.
struct AdvancedCase {
    const char *Artist, *Title, *Album;
    int Edition;
    const char *Expected;  // nullptr: refused
};

class AdvancedSearch : public ::testing::TestWithParam<AdvancedCase> {};

TEST_P(AdvancedSearch, TextOfTheBoxes)
{
    const AdvancedCase &c = GetParam();
    const std::optional<QString> text =
        AdvancedSearchText(QStringLiteral("Advance Search:"), QString::fromUtf8(c.Artist), QString::fromUtf8(c.Title),
                           QString::fromUtf8(c.Album), c.Edition, QStringLiteral("live edtion"));
    if (!c.Expected) {
        EXPECT_FALSE(text.has_value());
        return;
    }
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, QString::fromUtf8(c.Expected));
}

// Non-empty boxes are joined after the prefix, each followed by a space, and empty ones are
// skipped. Edition 1 appends the edition text. With all boxes empty, edition 0 and edition -1 are
// both refused.
INSTANTIATE_TEST_SUITE_P(
    Boxes, AdvancedSearch,
    ::testing::Values(AdvancedCase{"", "", "", 0, nullptr}, AdvancedCase{"", "", "", -1, nullptr},
                      AdvancedCase{"", "", "", 1, "Advance Search:live edtion "},
                      AdvancedCase{"Mira Lane", "", "Moon", 0, "Advance Search:Mira Lane Moon "},
                      AdvancedCase{"A", "B", "C", 1, "Advance Search:A B C live edtion "}));

// The harness has no page and no settings of its own; the history is read from and written to its
// Settings.
class KeywordHistoryTest : public ::testing::Test {
protected:
    // The user's settings file is shared by the tests of this program: start empty.
    void SetUp() override { TKeywordHistory(*H.Settings).ClearKeyword(); }
    TBrowseHarness H{nullptr, {}};
};

// Eleven saves leave ten entries, newest first: k11 down to k2, with k1 dropped.
TEST_F(KeywordHistoryTest, KeepsTheLastTenNewestFirst)
{
    TKeywordHistory history(*H.Settings);
    for (int i = 1; i <= 11; ++i)
        history.SaveKeyword(QStringLiteral("k%1").arg(i));
    const QStringList shown = history.LoadKeywords();
    ASSERT_EQ(shown.size(), 10);
    EXPECT_EQ(shown.first(), QStringLiteral("k11"));
    EXPECT_EQ(shown.last(), QStringLiteral("k2"));
    // A repeated keyword keeps its place; case makes another keyword.
    history.SaveKeyword(QStringLiteral("k5"));
    // Saving k5 again changes nothing in the list, so a repeated keyword is not moved to the
    // front.
    EXPECT_EQ(history.LoadKeywords(), shown);
    // It lives in the settings, not in the object.
    EXPECT_EQ(H.Settings->GetSettingInteger(QStringLiteral("keywordCount")), 10);
    // A new history object over the same settings reads the same list back.
    EXPECT_EQ(TKeywordHistory(*H.Settings).LoadKeywords(), shown);
}

// "Mira" and "mira" are kept as two keywords, while the empty keyword is not saved at all.
TEST_F(KeywordHistoryTest, ClearEmptiesAndTheNextSearchIsFirstAgain)
{
    TKeywordHistory history(*H.Settings);
    history.SaveKeyword(QStringLiteral("Mira"));
    history.SaveKeyword(QStringLiteral("mira"));
    history.SaveKeyword(QString());
    EXPECT_EQ(history.LoadKeywords(), QStringList({QStringLiteral("mira"), QStringLiteral("Mira")}));
    history.ClearKeyword();
    EXPECT_TRUE(history.LoadKeywords().isEmpty());
    // After clearing, the next keyword is stored under keyword0 again, not after the old count.
    history.SaveKeyword(QStringLiteral("next"));
    EXPECT_EQ(H.Settings->GetSettingString(QStringLiteral("keyword0")), QStringLiteral("next"));
    EXPECT_EQ(history.LoadKeywords(), QStringList{QStringLiteral("next")});
}

// Text lookup holding only the three keys FetchFailedText uses; any other key gives an empty
// string.
TEST(MessagePageTest, NamesAddressAndReasonAsText)
{
    const TTextLookup text = [](const QString &key) {
        if (key == QStringLiteral("Text.FetchFailed"))
            return QStringLiteral("The page {1} could not be loaded: {2}.");
        if (key == QStringLiteral("Text.FetchStatus"))
            return QStringLiteral("error {1}");
        if (key == QStringLiteral("Text.FetchNoAnswer"))
            return QStringLiteral("no answer");
        return QString();
    };
    // {1} takes the address and {2} the reason: status 503 gives "error 503", and 0 gives "no
    // answer". The "{2}" inside the address stays as it is, so text that has been filled in is not
    // filled in again.
    EXPECT_EQ(FetchFailedText(text, QStringLiteral("http://h/r?q={2}"), 503),
              QStringLiteral("The page http://h/r?q={2} could not be loaded: error 503."));
    EXPECT_EQ(FetchFailedText(text, QStringLiteral("http://h/"), 0),
              QStringLiteral("The page http://h/ could not be loaded: no answer."));

    // The message goes into the page with <, >, & and " written as entities, so no tag of it
    // appears in the page.
    const QString page = BuildMessagePage(QDir(BinDir()).filePath(QStringLiteral("res/message.html")),
                                          QStringLiteral("T"), QStringLiteral("<script>x</script> & \"q\""));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;x&lt;/script&gt; &amp; &quot;q&quot;")));
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    // Without its template the message still shows.
    const QString bare = BuildMessagePage(QStringLiteral("/nonexistent/message.html"), QStringLiteral("T"),
                                          QStringLiteral("<b>m</b>"));
    EXPECT_TRUE(bare.contains(QStringLiteral("&lt;b&gt;m&lt;/b&gt;")));
}

} // namespace
