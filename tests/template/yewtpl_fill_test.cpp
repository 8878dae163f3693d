// Filling a page template: block instance paths, value lookup and loading template files.
#include "core/template/YewTpl.h"
#include "QtPrinters.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

using velmaro::TYewTpl;

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Each step is "+name" (BeginBlock), "-" (EndBlock); after each step the current path is
// compared with the expected one.
struct TPathCase {
    const char *Name;
    // Steps and Paths must have the same length; the test asserts this before looping.
    std::vector<const char *> Steps;
    std::vector<const char *> Paths;
};

// Makes GoogleTest failure messages show the case name instead of a byte dump.
void PrintTo(const TPathCase &c, std::ostream *os)
{
    *os << c.Name;
}

// A path joins "@name[n]" for each open level, from outermost inward. In the second case, the
// second i inside the first o gives "@o[0]@i[1]", and the next o starts i again at 0. The last
// case shows that ends with no open block leave the path empty.
const TPathCase kPathCases[] = {
    {"ConsecutiveInstancesCount", {"+r", "-", "+r", "-", "+r"}, {"@r[0]", "", "@r[1]", "", "@r[2]"}},
    {"InnerCountRestartsPerOuterInstance",
     {"+o", "+i", "-", "+i", "-", "-", "+o", "+i"},
     {"@o[0]", "@o[0]@i[0]", "@o[0]", "@o[0]@i[1]", "@o[0]", "", "@o[1]", "@o[1]@i[0]"}},
    {"SiblingStartsAtZero", {"+a", "-", "+a", "-", "+b"}, {"@a[0]", "", "@a[1]", "", "@b[0]"}},
    // A name that is the start of the previous sibling's name continues its count.
    {"PrefixSiblingContinuesCount", {"+ab", "-", "+a"}, {"@ab[0]", "", "@a[1]"}},
    {"EndAtTopLevelIsHarmless", {"-", "-", "+r"}, {"", "", "@r[0]"}},
};

class YewTplPaths : public ::testing::TestWithParam<TPathCase> {};

TEST_P(YewTplPaths, BlockInstancePaths)
{
    const TPathCase &c = GetParam();
    // Guards the loop below against reading past the end of Paths.
    ASSERT_EQ(c.Steps.size(), c.Paths.size());
    TYewTpl tpl;
    for (size_t i = 0; i < c.Steps.size(); ++i) {
        const QString step = S(c.Steps[i]);
        if (step.startsWith(u'+'))
            tpl.BeginBlock(step.mid(1));
        else
            tpl.EndBlock();
        EXPECT_EQ(tpl.CurrentBlock(), S(c.Paths[i])) << "after step " << i;
    }
}

// Names each instance after its case, e.g.
// Cases/YewTplPaths.BlockInstancePaths/SiblingStartsAtZero.
INSTANTIATE_TEST_SUITE_P(Cases, YewTplPaths, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<TPathCase> &info) {
                             return std::string(info.param.Name);
                         });

TEST(YewTplValues, GetVarByPathAndNameWithoutCase)
{
    TYewTpl tpl;
    // Set at top level, so only a lookup with an empty path finds it.
    tpl.SetVar(S("SC_KEY"), S("top"));
    tpl.BeginBlock(S("YouTube"));
    tpl.SetVar(S("YT_ID"), S("id0"));
    tpl.EndBlock();
    tpl.BeginBlock(S("YouTube"));
    tpl.SetVar(S("YT_ID"), S("id1"));
    // The same name in other case; the lookup of id1 below shows that the earlier value stays.
    tpl.SetVar(S("yt_id"), S("ignored"));
    tpl.EndBlock();

    // Block paths and names both match regardless of case. Instance 2 was never begun, and YT_ID
    // was never set at top level, so both of those lookups give empty strings.
    EXPECT_EQ(tpl.GetVar(QString(), S("sc_key")), S("top"));
    EXPECT_EQ(tpl.GetVar(S("@youtube[0]"), S("YT_ID")), S("id0"));
    EXPECT_EQ(tpl.GetVar(S("@YOUTUBE[1]"), S("yt_id")), S("id1"));
    EXPECT_EQ(tpl.GetVar(S("@youtube[2]"), S("YT_ID")), QString());
    EXPECT_EQ(tpl.GetVar(QString(), S("YT_ID")), QString());
}

// Many values in one instance (past the point where lookups switch to an index).
TEST(YewTplValues, ManyValuesFirstOneWins)
{
    TYewTpl tpl;
    QString text;
    QString expected;
    // Each name is set first in upper case, then in lower case. The template names them in reverse
    // order with lower-case tags, so both lookup and rendering must return the first value, e.g.
    // {v39} gives a39.
    for (int i = 0; i < 40; ++i) {
        tpl.SetVar(QStringLiteral("V%1").arg(i), QStringLiteral("a%1").arg(i));
        tpl.SetVar(QStringLiteral("v%1").arg(i), QStringLiteral("b%1").arg(i));
        text += QStringLiteral("{v%1},").arg(39 - i);
        expected += QStringLiteral("a%1,").arg(39 - i);
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(tpl.GetVar(QString(), QStringLiteral("V%1").arg(i)), QStringLiteral("a%1").arg(i));
    tpl.LoadTplFromString(text);
    tpl.MakeHtml();
    // Rendering ends the last line with CRLF.
    EXPECT_EQ(tpl.Html(), expected + S("\r\n"));
}

TEST(YewTplValues, TooDeepFillCallsAreIgnoredButBalanced)
{
    TYewTpl tpl;
    // Fills the nesting exactly up to the limit, so the next BeginBlock goes past it.
    for (int d = 0; d < TYewTpl::KMaxBlockDepth; ++d)
        tpl.BeginBlock(S("b"));
    const QString deepest = tpl.CurrentBlock();
    // Past the limit, the path stays the same and the value set there is not stored at deepest.
    tpl.BeginBlock(S("b"));
    tpl.SetVar(S("v"), S("lost"));
    EXPECT_EQ(tpl.CurrentBlock(), deepest);
    // This EndBlock matches the ignored begin, so the following SetVar lands at deepest again.
    tpl.EndBlock();
    tpl.SetVar(S("v"), S("kept"));
    EXPECT_EQ(tpl.GetVar(deepest, S("v")), S("kept"));
    // These calls close the levels within the limit and return to top level.
    for (int d = 0; d < TYewTpl::KMaxBlockDepth; ++d)
        tpl.EndBlock();
    EXPECT_EQ(tpl.BlockLevel(), 0);
    EXPECT_EQ(tpl.CurrentBlock(), QString());
}

TEST(YewTplValues, InStrRev)
{
    // InStrRev gives the index of the last match, e.g. 5 for the second @ in "@a[0]@b[1]". It
    // gives -1 when there is no match, for empty text, or for an empty search string.
    struct {
        const char *Org;
        const char *Find;
        qsizetype Expected;
    } const cases[] = {
        {"@a[0]@b[1]", "@", 5}, {"@a[0]", "@", 0}, {"abc", "@", -1},
        {"", "@", -1},          {"abab", "ab", 2}, {"abc", "", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TYewTpl::InStrRev(S(c.Org), S(c.Find)), c.Expected) << c.Org << " / " << c.Find;
}

struct TFileCase {
    const char *Name;
    QByteArray Bytes;
};

void PrintTo(const TFileCase &c, std::ostream *os)
{
    *os << c.Name;
}

QByteArray Encode(QStringConverter::Encoding enc, const QString &text)
{
    // WriteBom makes the encoder emit a byte-order mark first, so each Unicode case carries one.
    QStringEncoder encoder(enc, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// The non-ASCII letter makes any wrong decoding change the output. The Latin1Bytes case has no
// mark, and its Ä byte is not valid UTF-8, so it exercises the fallback decoding.
const QString kFileText = S("<p>\u00c4{v}</p>\r\nzweite Zeile");

class YewTplLoad : public ::testing::TestWithParam<TFileCase> {};

TEST_P(YewTplLoad, DecodesByteOrderMark)
{
    // Lives in the isolated root, so IsolateEnvironment must have run; every instance overwrites
    // the same file.
    const QString path = QDir(velmaro::test::IsolatedRoot()).filePath(S("tpl.html"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(GetParam().Bytes), GetParam().Bytes.size());
    file.close();

    TYewTpl tpl;
    ASSERT_TRUE(tpl.LoadTpl(path));
    tpl.SetVar(S("v"), S("!"));
    tpl.MakeHtml();
    // The embedded CRLF comes through unchanged; rendering adds the final CRLF.
    EXPECT_EQ(tpl.Html(), S("<p>\u00c4!</p>\r\nzweite Zeile\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, YewTplLoad,
    ::testing::Values(TFileCase{"Utf8NoBom", kFileText.toUtf8()},
                      TFileCase{"Utf8Bom", Encode(QStringConverter::Utf8, kFileText)},
                      TFileCase{"Utf16LE", Encode(QStringConverter::Utf16LE, kFileText)},
                      TFileCase{"Utf16BE", Encode(QStringConverter::Utf16BE, kFileText)},
                      TFileCase{"Latin1Bytes", kFileText.toLatin1()}),
    [](const ::testing::TestParamInfo<TFileCase> &info) { return std::string(info.param.Name); });

TEST(YewTplLoadFailure, MissingFileKeepsTemplate)
{
    TYewTpl tpl;
    // Loaded first so the test can show that the failing loads leave it in place.
    tpl.LoadTplFromString(S("kept"));
    EXPECT_FALSE(tpl.LoadTpl(QDir(velmaro::test::IsolatedRoot()).filePath(S("missing.html"))));
    EXPECT_FALSE(tpl.LoadTpl(velmaro::test::IsolatedRoot())); // a folder, not a file
    tpl.MakeHtml();
    EXPECT_EQ(tpl.Html(), S("kept\r\n"));
}

} // namespace
