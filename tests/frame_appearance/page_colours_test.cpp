// The colours a skin gives the program's pages: read from the skin's "/* page" comment, over
// the built-in ones, and only as colour literals, since they end up in a style sheet.
#include "TestEnv.h"
#include "core/frame/CLSkinLanguage.h"
#include "core/frame/PageColours.h"

#include <QDir>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

struct PageColourCase {
    const char *label;
    const char *skin;
    const char *name;
    const char *expected;
};

class PageColourRead : public ::testing::TestWithParam<PageColourCase> {};

TEST_P(PageColourRead, TakesTheSkinsLiteralElseTheBuiltIn)
{
    const PageColourCase &c = GetParam();
    EXPECT_EQ(PageColourValue(S(c.skin), S(c.name)), S(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Skins, PageColourRead,
    ::testing::Values(
        PageColourCase{"DefaultSkin", "", "Background", "#f5f6fa"},
        PageColourCase{"NoPageComment", "/* palette\nWindow=#000000\n*/\nQWidget { color: red; }", "Text", "#1f2430"},
        PageColourCase{"AfterThePalette", "/* palette\nWindow=#000000\n*/\n/* page\nBackground=#101418\n*/\nQWidget {}",
                       "Background", "#101418"},
        PageColourCase{"FirstComment", "  /* page\r\n  Text = #ABC\r\n*/", "Text", "#ABC"},
        PageColourCase{"NameWithoutRegardToCase", "/* page\nbackground=#101418\n*/", "BACKGROUND", "#101418"},
        PageColourCase{"LastLineCounts", "/* page\nLink=#111111\nLink=#222222\n*/", "Link", "#222222"},
        PageColourCase{"WithAlpha", "/* page\nLine=#11223344\n*/", "Line", "#11223344"},
        PageColourCase{"UnsetKeepsBuiltIn", "/* page\nBackground=#101418\n*/", "Accent", "#e0402f"},
        // Anything but a literal would let a skin add rules or load things in every page.
        PageColourCase{"NamedColour", "/* page\nBackground=black\n*/", "Background", "#f5f6fa"},
        PageColourCase{"FiveDigits", "/* page\nBackground=#12345\n*/", "Background", "#f5f6fa"},
        PageColourCase{"EndsTheRule", "/* page\nBackground=#000; } body { background: url(http://x/) \n*/",
                       "Background", "#f5f6fa"},
        PageColourCase{"Function", "/* page\nBackground=url(http://127.0.0.1/x)\n*/", "Background", "#f5f6fa"},
        // Only the comments the skin starts with are its settings; one inside the rules is a
        // comment like any other.
        PageColourCase{"CommentAfterRules", "QWidget {}\n/* page\nBackground=#101418\n*/", "Background", "#f5f6fa"},
        PageColourCase{"OtherComment", "/* pages of notes\nBackground=#101418\n*/", "Background", "#f5f6fa"},
        PageColourCase{"UnknownName", "/* page\nSparkle=#101418\n*/", "Sparkle", ""},
        PageColourCase{"UnclosedComment", "/* page\nBackground=#101418\n", "Background", "#f5f6fa"}),
    [](const ::testing::TestParamInfo<PageColourCase> &info) { return std::string(info.param.label); });

TEST(PageSkinStyleSheet, ListsEveryColourAndTheSchemeOfTheBackground)
{
    const struct {
        const char *skin;
        const char *background;
        const char *scheme;
    } cases[] = {
        {"", "--bg: #f5f6fa;", "color-scheme: light;"},
        {"/* page\nBackground=#1b1f24\n*/", "--bg: #1b1f24;", "color-scheme: dark;"},
        {"/* page\nBackground=#222\n*/", "--bg: #222;", "color-scheme: dark;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.skin);
        const QString css = PageSkinStyleSheet(S(c.skin));
        EXPECT_TRUE(css.startsWith(S(":root {\n")));
        EXPECT_TRUE(css.endsWith(S("}\n")));
        EXPECT_TRUE(css.contains(S(c.background)));
        EXPECT_TRUE(css.contains(S(c.scheme)));
        for (const TPageColour &colour : PageColours())
            EXPECT_TRUE(css.contains(QLatin1StringView(colour.Variable) + S(": #"))) << colour.Name;
        // One rule: a value cannot open another.
        EXPECT_EQ(css.count(u'{'), 1);
        EXPECT_EQ(css.count(u'}'), 1);
    }
}

// A skin that ships sets every page colour with a literal the pages take: a misspelt name
// would leave a light patch in a dark skin.
TEST(PageSkinStyleSheet, ShippedSkinsSetEveryPageColour)
{
    const QString folder = QDir(test::BinDir()).filePath(S("skins"));
    const QStringList skins = ListSkins(folder);
    ASSERT_GT(skins.size(), 1);
    for (const QString &name : skins.mid(1)) {
        SCOPED_TRACE(name.toStdString());
        QString text;
        ASSERT_EQ(ReadSkinFile(FindSkinFile(folder, name), text), EDataFileProblem::KNone);
        QStringList names;
        for (const QString &line : SkinPageLines(text)) {
            const QString key = line.section(u'=', 0, 0);
            EXPECT_TRUE(IsPageColourLiteral(line.section(u'=', 1))) << line.toStdString();
            EXPECT_FALSE(PageColourValue(QString(), key).isEmpty()) << "unknown page colour " << key.toStdString();
            names.append(key);
        }
        for (const TPageColour &colour : PageColours())
            EXPECT_TRUE(names.contains(QLatin1StringView(colour.Name))) << colour.Name;
    }
}

} // namespace
} // namespace velmaro
