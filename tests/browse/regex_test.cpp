// The PCRE2 wrapper that every pattern setting goes through.
#include "QtPrinters.h"

#include "core/common/Regex.h"

#include <gtest/gtest.h>

using velmaro::TRegex;

namespace {

struct TGroupCase {
    const char *Name;
    const char *Pattern;
    int Options;
    const char *Subject;
    QStringList Expected;
};

class RegexGroups : public ::testing::TestWithParam<TGroupCase> {};

TEST_P(RegexGroups, SuccessiveGroup1)
{
    const TGroupCase &c = GetParam();
    TRegex regex(QString::fromUtf8(c.Pattern), c.Options);
    ASSERT_TRUE(regex.IsValid()) << regex.ErrorText().toStdString();
    EXPECT_EQ(regex.AllGroup1(QString::fromUtf8(c.Subject)), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegexGroups,
    ::testing::Values(
        TGroupCase{"Greedy", "<b>(.*)</b>", TRegex::KNone, "<b>x</b><b>y</b>", {QStringLiteral("x</b><b>y")}},
        TGroupCase{"Ungreedy", "<b>(.*)</b>", TRegex::KUngreedy, "<b>x</b><b>y</b>",
                   {QStringLiteral("x"), QStringLiteral("y")}},
        // Without DOTALL a dot stops at any line end, CR alone included.
        TGroupCase{"DotStopsAtCr", "a(.*)", TRegex::KNone, "a1\r2", {QStringLiteral("1")}},
        TGroupCase{"DotAllCrossesLines", "<i>(.*)</i>", TRegex::KDotAll | TRegex::KUngreedy,
                   "<i>1\r\n2</i><i>3</i>", {QStringLiteral("1\r\n2"), QStringLiteral("3")}},
        // Any line-end sequence ends a line for "$" in multi-line mode.
        TGroupCase{"NewlineAny", "(?m)(\\w+)$", TRegex::KNone, "ab\rcd\r\nef\x0b",
                   {QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("ef")}},
        // UTF mode: a dot is one character, not one byte.
        TGroupCase{"Utf8Characters", "(.)", TRegex::KNone, "é€😀",
                   {QStringLiteral("é"), QStringLiteral("€"), QString::fromUtf8("😀")}},
        // Empty matches advance by one whole character and end.
        TGroupCase{"EmptyMatches", "(x*)", TRegex::KNone, "éx",
                   {QString(), QStringLiteral("x"), QString()}},
        TGroupCase{"UnsetGroupIsEmpty", "(a)|b", TRegex::KNone, "ba", {QString(), QStringLiteral("a")}},
        TGroupCase{"Caseless", "(abc)", TRegex::KCaseless, "ABC", {QStringLiteral("ABC")}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(Regex, CompileErrorsSayWhere)
{
    TRegex regex;
    EXPECT_FALSE(regex.Compile(QStringLiteral("ab(c"), TRegex::KNone));
    EXPECT_FALSE(regex.IsValid());
    EXPECT_TRUE(regex.ErrorText().contains(QStringLiteral("offset 4"))) << regex.ErrorText().toStdString();
    EXPECT_FALSE(regex.FirstGroup1(QStringLiteral("abc")).has_value());
    // A failed compile leaves a usable object that can compile again.
    EXPECT_TRUE(regex.Compile(QStringLiteral("(b)"), TRegex::KNone));
    EXPECT_EQ(regex.FirstGroup1(QStringLiteral("abc")), QStringLiteral("b"));
    EXPECT_EQ(regex.CaptureCount(), 1);
}

TEST(Regex, RemoveAllDropsEveryMatch)
{
    const TRegex tags(QStringLiteral("<(\\S*?)[^>]*>"), TRegex::KNone);
    EXPECT_EQ(tags.RemoveAll(QStringLiteral("<b class=\"x\">Rock</b> & <i>Roll</i>")),
              QStringLiteral("Rock & Roll"));
    EXPECT_EQ(tags.RemoveAll(QStringLiteral("no tags é")), QStringLiteral("no tags é"));
    EXPECT_EQ(tags.RemoveAll(QStringLiteral("a < b")), QStringLiteral("a < b"));
}

// Raw bytes that are not UTF-8 never match (and never crash the matcher); text given as a
// QString always reaches it as valid UTF-8, lone surrogates included.
TEST(Regex, InvalidUtf8)
{
    const TRegex any(QStringLiteral("(.+)"), TRegex::KNone);
    EXPECT_FALSE(any.FirstGroup1Utf8(QByteArray("ab\xff\xfe")).has_value());
    EXPECT_TRUE(any.AllGroup1Utf8(QByteArray("\xc3")).isEmpty());
    QString lone = QStringLiteral("a");
    lone += QChar(0xD800);
    EXPECT_EQ(any.FirstGroup1(lone), QStringLiteral("a?"));
}

// A lazy, dot-all pattern over a large page needs more than the default JIT stack; it must
// still find every entry rather than give up silently.
TEST(Regex, LargeLazyPageFindsEveryEntry)
{
    QString page;
    for (int i = 0; i < 2000; ++i)
        page += QStringLiteral("<li>") + QString(400, u'x') + QStringLiteral("\r\n%1</li>\n").arg(i);
    const TRegex entry(QStringLiteral("<li>(.*)</li>"), TRegex::KDotAll | TRegex::KUngreedy);
    const QList<QString> found = entry.AllGroup1(page);
    ASSERT_EQ(found.size(), 2000);
    EXPECT_TRUE(found.last().endsWith(QStringLiteral("1999")));
}

// Pathological backtracking hits the library's limit and counts as no match, not a hang.
TEST(Regex, CatastrophicPatternEndsAsNoMatch)
{
    const TRegex evil(QStringLiteral("^(a+)+$"), TRegex::KNone);
    const QString subject = QString(40, u'a') + u'b';
    EXPECT_FALSE(evil.FirstGroup1(subject).has_value());
}

} // namespace
