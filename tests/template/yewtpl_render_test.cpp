// Rendering of page templates: tag syntax, blocks, nesting and malformed templates.
#include "core/template/YewTpl.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using velmaro::TYewTpl;

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds a block tag in the form the parser accepts: a single space on each side of the words, and
// a name.
QString Begin(const char *name)
{
    return S("<!-- begin block ") + S(name) + S(" -->");
}

QString End(const char *name)
{
    return S("<!-- end block ") + S(name) + S(" -->");
}

// The template is loaded, Fill sets the values, and Expected is the whole rendered page.
struct TRenderCase {
    const char *Name;
    QString Template;
    std::function<void(TYewTpl &)> Fill;
    QString Expected;
};

void PrintTo(const TRenderCase &c, std::ostream *os)
{
    *os << c.Name;
}

// Two instances of r: X=1, X=2.
void TwoRows(TYewTpl &t)
{
    // Each instance is ended with a name; the TagsInAnyCaseEndNameIgnored case shows that an end
    // tag's name in the template is not checked.
    t.BeginBlock(S("r"));
    t.SetVar(S("X"), S("1"));
    t.EndBlock(S("r"));
    t.BeginBlock(S("r"));
    t.SetVar(S("X"), S("2"));
    t.EndBlock(S("r"));
}

void Nothing(TYewTpl &) {}

// Text around a single block r: renders A, then each instance's row, then B, all on one line.
const QString kRowTpl = S("A") + Begin("r") + S("[{X}]") + End("r") + S("B");

// A lone CR counts as a line break. An unset name renders empty, so script text like try{foo}
// loses {foo}, while "{ bar }" with spaces is no tag. An open block runs to the end of the text:
// with instances, each ends with CRLF; with none, even the final CRLF is missing. A stray end tag
// stays as text.
const TRenderCase kCases[] = {
    {"EmptyTemplate", QString(), Nothing, QString()},
    {"PlainLinesEndWithCrLf", S("a\nb\r\nc"), Nothing, S("a\r\nb\r\nc\r\n")},
    {"LoneCrIsALineBreak", S("a\rb\r"), Nothing, S("a\r\nb\r\n")},
    {"VariableInAnyCase", S("<{sc_key}|{SC_KEY}|{Sc_Key}>"),
     [](TYewTpl &t) { t.SetVar(S("SC_KEY"), S("v")); }, S("<v|v|v>\r\n")},
    {"BracesThatAreNoTag", S("{sc key}{1ab}{a-b}{a:b}{}{ a}{a }{_a}"),
     [](TYewTpl &t) {
         // Both a and ab have values, so the text survives unchanged only because none of these
         // braces forms a valid tag: a space, a leading digit or underscore, '-' or ':', or empty
         // braces.
         t.SetVar(S("a"), S("X"));
         t.SetVar(S("ab"), S("X"));
     },
     S("{sc key}{1ab}{a-b}{a:b}{}{ a}{a }{_a}\r\n")},
    {"NameWithDigitsAndUnderscore", S("{a1_b2}"), [](TYewTpl &t) { t.SetVar(S("A1_B2"), S("ok")); },
     S("ok\r\n")},
    {"DoubleBracesKeepOuterPair", S("{{a}}"), [](TYewTpl &t) { t.SetVar(S("a"), S("v")); },
     S("{v}\r\n")},
    {"NonAsciiLetterIsNoName", S("{\u00e9t\u00e9}"), [](TYewTpl &t) { t.SetVar(S("\u00e9t\u00e9"), S("v")); },
     S("{\u00e9t\u00e9}\r\n")},
    {"UnsetVariableIsEmpty", S("[{missing}]"), Nothing, S("[]\r\n")},
    {"FirstValueWins", S("{a}"),
     [](TYewTpl &t) {
         // The second value, set under another case of the same name, is dropped and the first
         // stays.
         t.SetVar(S("a"), S("first"));
         t.SetVar(S("A"), S("second"));
     },
     S("first\r\n")},
    {"ValuesAreNotEscaped", S("{a}"), [](TYewTpl &t) { t.SetVar(S("a"), S("<b>it\\'s</b> \\\"")); },
     S("<b>it's</b> \\\"\r\n")},
    {"ScriptBracesWithAWordRenderEmpty", S("try{foo}catch(e){ bar }if(x){y=1;}"), Nothing,
     S("trycatch(e){ bar }if(x){y=1;}\r\n")},
    {"BlockWithTwoInstances", kRowTpl, TwoRows, S("A[1][2]B\r\n")},
    {"BlockWithoutInstances", kRowTpl, Nothing, S("AB\r\n")},
    {"TopLevelValueNotVisibleInBlock", S("{Y}") + Begin("r") + S("[{Y}{X}]") + End("r"),
     [](TYewTpl &t) {
         // Y is set only at top level, so {Y} inside r renders empty.
         t.SetVar(S("Y"), S("top"));
         TwoRows(t);
     },
     S("top[1][2]\r\n")},
    {"BlockValueNotVisibleAtTopLevel", Begin("r") + End("r") + S("{X}"), TwoRows, S("\r\n")},
    {"TagsInAnyCaseEndNameIgnored",
     S("A<!-- BEGIN BLOCK R -->[{x}]<!-- End Block whatever -->B"), TwoRows, S("A[1][2]B\r\n")},
    {"BlockOverSeveralLines", Begin("r") + S("\nline {X}\n") + End("r"), TwoRows,
     S("\r\nline 1\r\n\r\nline 2\r\n\r\n")},
    {"SiblingBlocksInTemplateOrder",
     S("<") + Begin("b") + S("{v}") + End("b") + S("|") + Begin("a") + S("{v}") + End("a") + S(">"),
     [](TYewTpl &t) {
         // Instances are begun in the order a, a, b, b, yet the output follows the template's
         // order of blocks, b before a.
         for (const char *v : {"a0", "a1", "b0", "b1"}) {
             // left(1) takes the block name, a or b, from the value's first letter.
             t.BeginBlock(S(v).left(1));
             t.SetVar(S("v"), S(v));
             t.EndBlock();
         }
     },
     S("<b0b1|a0a1>\r\n")},
    {"NestedBlocksRestartInnerCount",
     Begin("o") + S("(") + Begin("i") + S("[{V}]") + End("i") + S("{W})") + End("o"),
     [](TYewTpl &t) {
         // Three instances of o: the first holds two i, the second one, the third none. The inner
         // count restarts at 0 for each o.
         t.BeginBlock(S("o"));
         t.SetVar(S("W"), S("w0"));
         for (const char *v : {"a", "b"}) {
             t.BeginBlock(S("i"));
             t.SetVar(S("V"), S(v));
             t.EndBlock();
         }
         t.EndBlock();
         t.BeginBlock(S("o"));
         t.SetVar(S("W"), S("w1"));
         t.BeginBlock(S("i"));
         t.SetVar(S("V"), S("c"));
         t.EndBlock();
         t.EndBlock();
         // An o with no i renders only its own text around the empty inner block.
         t.BeginBlock(S("o"));
         t.SetVar(S("W"), S("w2"));
         t.EndBlock();
     },
     S("([a][b]w0)([c]w1)(w2)\r\n")},
    {"EmptyBlockSkipsNestedBlocks",
     S("x") + Begin("o") + S("(") + Begin("i") + S("{V}") + End("i") + S(")") + End("o") + S("y"),
     Nothing, S("xy\r\n")},
    {"MalformedBlockTagsAreText",
     S("<!-- begin block -->|<!--begin block a -->|<!-- begin block a-b -->|<!-- begin block a-->"),
     Nothing,
     S("<!-- begin block -->|<!--begin block a -->|<!-- begin block a-b -->|<!-- begin block a-->\r\n")},
    // Malformed templates: whatever can be rendered is, nothing hangs.
    {"OpenBlockClosesAtEndOfText", S("A") + Begin("r") + S("[{X}]"), TwoRows,
     S("A[1]\r\n[2]\r\n")},
    {"OpenBlockWithoutInstances", S("A") + Begin("r") + S("[{X}]"), Nothing, S("A")},
    {"StrayEndTagIsText", S("A") + End("r") + S("B{X}"), [](TYewTpl &t) { t.SetVar(S("X"), S("x")); },
     S("A") + End("r") + S("Bx\r\n")},
    {"StrayEndTagAfterBlock", kRowTpl + End("r") + S("C"), TwoRows,
     S("A[1][2]B") + End("r") + S("C\r\n")},
};

class YewTplRender : public ::testing::TestWithParam<TRenderCase> {};

// Each case renders twice, to check that MakeHtml does not use up the values.
TEST_P(YewTplRender, RendersExpectedPage)
{
    const TRenderCase &c = GetParam();
    TYewTpl tpl;
    tpl.LoadTplFromString(c.Template);
    c.Fill(tpl);
    tpl.MakeHtml();
    EXPECT_EQ(tpl.Html(), c.Expected);
    tpl.MakeHtml(); // rendering leaves the values alone
    EXPECT_EQ(tpl.Html(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, YewTplRender, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TRenderCase> &info) {
                             return std::string(info.param.Name);
                         });

// Blocks nested deeper than the limit render nothing and never hang; the levels within the
// limit still render.
TEST(YewTplRenderDepth, TooDeepNestingRendersOuterLevels)
{
    // Nests three levels past the limit, each with {v} and the value d; only levels 1 through
    // KMaxBlockDepth are expected, concatenated in order.
    const int kDepth = TYewTpl::KMaxBlockDepth + 3;
    QString text;
    QString expected;
    for (int d = 1; d <= kDepth; ++d)
        text += Begin("b") + S("{v}");
    for (int d = 1; d <= kDepth; ++d)
        text += End("b");
    TYewTpl tpl;
    tpl.LoadTplFromString(text);
    for (int d = 1; d <= kDepth; ++d) {
        tpl.BeginBlock(S("b"));
        tpl.SetVar(S("v"), QString::number(d));
        // Values set past the limit are dropped by SetVar, so those levels have nothing to render.
        if (d <= TYewTpl::KMaxBlockDepth)
            expected += QString::number(d);
    }
    // kDepth EndBlock calls, counting those for ignored begins, bring the level back to 0.
    for (int d = 1; d <= kDepth; ++d)
        tpl.EndBlock();
    EXPECT_EQ(tpl.BlockLevel(), 0);
    EXPECT_EQ(tpl.CurrentBlock(), QString());
    tpl.MakeHtml();
    EXPECT_EQ(tpl.Html(), expected + S("\r\n"));
}

TEST(YewTplRenderDepth, ManyUnclosedBeginTagsFinish)
{
    QString text;
    // 5000 begin tags that are never closed; rendering must still end in bounded time.
    for (int i = 0; i < 5000; ++i)
        text += Begin("b") + S("x");
    TYewTpl tpl;
    tpl.LoadTplFromString(text);
    // Only two instances, each nested in the one before, so the third level and deeper have no
    // instance.
    tpl.BeginBlock(S("b"));
    tpl.BeginBlock(S("b"));
    tpl.MakeHtml();
    // The two begun levels render their "x"; deeper levels have no instance.
    EXPECT_EQ(tpl.Html(), S("xx"));
}

} // namespace
