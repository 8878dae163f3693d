// The shipped page templates: every tag names a value the page builders set in that scope,
// and the pages render with the template engine as the program fills them.
#include "core/template/YewTpl.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using velmaro::TYewTpl;
using velmaro::test::BinDir;

namespace {

// Templates are read from the res folder next to the test binaries.
QString TemplatePath(const QString &name) { return QDir(BinDir()).filePath(QStringLiteral("res/") + name); }

QString ReadTemplate(const QString &name)
{
    QFile file(TemplatePath(name));
    // A file that cannot be opened gives an empty string, which callers reject with
    // ASSERT_FALSE(isEmpty()).
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Variable names per scope ("" = top level, else the block name), found the way the engine
// recognises tags.
QMap<QString, QSet<QString>> TagsByScope(const QString &text, QStringList *pErrors)
{
    // The match ignores case and names are upper-cased, so {yt_id} and {YT_ID} count as one name.
    // A name must start with a letter.
    static const QRegularExpression tag(
        QStringLiteral("\\{([a-z]+[a-z0-9_]*)\\}|<!-- begin block ([A-Za-z0-9_]+) -->|<!-- end block ([A-Za-z0-9_]+) -->"),
        QRegularExpression::CaseInsensitiveOption);
    // A tag belongs to the innermost open block: "<!-- begin block pages -->{page}<!-- end block
    // pages -->" gives scope "pages" holding PAGE. Tags outside any block go to the empty scope.
    QMap<QString, QSet<QString>> scopes;
    QStringList stack;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // Capture 1 means a value tag, capture 2 a block start, and capture 3 a block end.
        if (!m.captured(1).isEmpty())
            scopes[stack.isEmpty() ? QString() : stack.last()].insert(m.captured(1).toUpper());
        else if (!m.captured(2).isEmpty())
            stack.append(m.captured(2));
        else if (stack.isEmpty())
            pErrors->append(QStringLiteral("end tag without a block"));
        else if (stack.takeLast() != m.captured(3))
            pErrors->append(QStringLiteral("end tag names another block: ") + m.captured(3));
    }
    // When several blocks stay open, only the innermost one is named in the error.
    if (!stack.isEmpty())
        pErrors->append(QStringLiteral("unclosed block ") + stack.last());
    return scopes;
}

struct TemplateCase {
    const char *file;
    QMap<QString, QSet<QString>> allowed; // scope -> names the page builder sets there
    QStringList required;                 // texts the template must hold
};

// Builds a set of names from Latin-1 literals.
QSet<QString> Names(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *n : names)
        set.insert(QLatin1String(n));
    return set;
}

} // namespace

TEST(Templates, TagsNameValuesOfTheirScope)
{
    // The result page's four scopes. APP_PATH is allowed both at the top level and inside the
    // youtube block.
    const QMap<QString, QSet<QString>> result{
        {QString(), Names({"SC_KEY", "APP_PATH"})},
        {QStringLiteral("youtube"), Names({"YT_TITLE", "YT_TITLE_URL", "RUN_TIME", "YT_ID", "YT_LONG", "APP_PATH",
                                           "POPULARITY", "ID", "DOWNLOADTAB_CLASS", "YT_BADGE"})},
        {QStringLiteral("thumb"), Names({"YT_THUMB"})},
        {QStringLiteral("pages"), Names({"PAGE", "PAGE_ID", "CURRENTPAGE"})}};
    const QStringList resultNeeds{QStringLiteral("<script src=\"res/result.js\"></script>"), QStringLiteral("ACTION=Download"),
                                  QStringLiteral("ACTION=Play"), QStringLiteral("ACTION=FlipPage&PAGE={PAGE_ID}")};
    const QMap<QString, QSet<QString>> categories{
        {QStringLiteral("categories"), Names({"APP_PATH", "CATEGORY_NAME", "ID"})}};
    const QStringList categoriesNeed{QStringLiteral("zoz:ACTION=Categories&CATEGORYID={ID}&CATEGORYPAGE=1")};
    const QMap<QString, QSet<QString>> keywords{
        {QString(), Names({"TITLE"})},
        {QStringLiteral("keywords"), Names({"KEYWORD", "KEYWORDTITLE"})},
        {QStringLiteral("pages"), Names({"PAGE"})}};
    const QStringList keywordsNeed{QStringLiteral("zoz:ACTION=Search&KEYWORD={KEYWORD}"), QStringLiteral("zoz:ACTION=Category\"")};
    // Pages listed with an empty scope map may hold no value tag at all, since any tag found would
    // be rejected.
    const TemplateCase cases[] = {
        {"result_en.html", result, resultNeeds},
        {"result_de.html", result, resultNeeds},
        {"categories_en.html", categories, categoriesNeed},
        {"categories_de.html", categories, categoriesNeed},
        {"keywordlist_en.html", keywords, keywordsNeed},
        {"keywordlist_de.html", keywords, keywordsNeed},
        {"welcome.html", {}, {QStringLiteral("<script src=\"res/welcome.js\" defer></script>")}},
        {"loading.html", {}, {}},
        {"message.html", {{QString(), Names({"TITLE", "MESSAGE"})}}, {}},
        {"player.html", {}, {}},
    };
    for (const TemplateCase &c : cases) {
        SCOPED_TRACE(c.file);
        const QString text = ReadTemplate(QLatin1String(c.file));
        ASSERT_FALSE(text.isEmpty());
        QStringList errors;
        const auto scopes = TagsByScope(text, &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        // Every tag found must be allowed in its own scope, and a scope the case does not list
        // counts as allowing nothing. Allowed names the page never uses are not an error.
        for (auto it = scopes.cbegin(); it != scopes.cend(); ++it)
            for (const QString &name : it.value())
                EXPECT_TRUE(c.allowed.value(it.key()).contains(name))
                    << "{" << name.toStdString() << "} is never set in scope '" << it.key().toStdString() << "'";
        for (const QString &needle : c.required)
            EXPECT_TRUE(text.contains(needle)) << needle.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("http://"))) << "pages need nothing from outside";
        // Every page of ours takes the skin's colours.
        EXPECT_TRUE(text.contains(QStringLiteral("<link rel=\"stylesheet\" href=\"skin.css\">")));
    }
}

TEST(Templates, ResultPageRendersEntriesAndPages)
{
    struct Entry {
        QString id, title, titleUrl, time, seconds, pop;
    };
    // The titles hold '&', '%' and quotes. The URL forms are passed in already double-encoded,
    // such as %2526 for '&', to see that they reach the links unchanged.
    const QList<Entry> entries = {
        {QStringLiteral("abc_-123XYZ"), QStringLiteral("Rock & Roll 100%"), QStringLiteral("Rock+%2526+Roll+100%2525"),
         QStringLiteral("3:45"), QStringLiteral("225"), QStringLiteral("59")},
        {QStringLiteral("q9"), QStringLiteral("Say \"Hello\""), QStringLiteral("Say+%2522Hello%2522"), QStringLiteral("1:02"),
         QStringLiteral("62"), QStringLiteral("43")},
    };
    // The page is built twice, once with rows and page links and once with both lists empty.
    for (const bool withEntries : {true, false}) {
        TYewTpl tpl;
        ASSERT_TRUE(tpl.LoadTpl(TemplatePath(QStringLiteral("result_en.html"))));
        tpl.SetVar(QStringLiteral("SC_KEY"), QStringLiteral("rock"));
        tpl.SetVar(QStringLiteral("APP_PATH"), BinDir() + u'/');
        // Each BeginBlock to EndBlock round adds one youtube row, and the values set in between
        // belong to that row. ID is the row index, and only row 0 gets the white tab class.
        for (qsizetype n = 0; withEntries && n < entries.size(); ++n) {
            const Entry &e = entries[n];
            tpl.BeginBlock(QStringLiteral("youtube"));
            tpl.SetVar(QStringLiteral("YT_TITLE"), e.title);
            tpl.SetVar(QStringLiteral("YT_TITLE_URL"), e.titleUrl);
            tpl.SetVar(QStringLiteral("RUN_TIME"), e.time);
            tpl.SetVar(QStringLiteral("YT_ID"), e.id);
            tpl.SetVar(QStringLiteral("YT_LONG"), e.seconds);
            tpl.SetVar(QStringLiteral("POPULARITY"), e.pop);
            tpl.SetVar(QStringLiteral("ID"), QString::number(n));
            tpl.SetVar(QStringLiteral("DOWNLOADTAB_CLASS"), n == 0 ? QStringLiteral("downloadtab_white") : QStringLiteral("downloadtab_gray"));
            tpl.EndBlock();
        }
        // Page 2 sets only CURRENTPAGE, while pages 1 and 3 set PAGE and PAGE_ID. Values left
        // unset render as empty text, as the expected link strings show.
        for (int p = 1; withEntries && p <= 3; ++p) {
            tpl.BeginBlock(QStringLiteral("pages"));
            if (p == 2) {
                tpl.SetVar(QStringLiteral("CURRENTPAGE"), QString::number(p));
            } else {
                tpl.SetVar(QStringLiteral("PAGE"), QString::number(p));
                tpl.SetVar(QStringLiteral("PAGE_ID"), QString::number(p));
            }
            tpl.EndBlock();
        }
        // MakeHtml must run before Html returns the finished page.
        tpl.MakeHtml();
        const QString html = tpl.Html();
        if (!withEntries) {
            // An empty list must be an empty element, so the page shows its "no songs" note.
            EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"list\" id=\"results\"></div>")));
            EXPECT_TRUE(html.contains(QStringLiteral("<nav class=\"pages\"></nav>")));
            continue;
        }
        EXPECT_TRUE(html.contains(QStringLiteral("Results for <span class=\"key\">rock</span>")));
        // The title form is inserted as given: YT_ID fills ID, YT_TITLE_URL fills TITLE, YT_LONG
        // fills LONG and the row index fills PID.
        EXPECT_TRUE(html.contains(QStringLiteral(
            "href=\"zoz:ACTION=Download&ID=abc_-123XYZ&TITLE=Rock+%2526+Roll+100%2525&LONG=225&PID=0\"")));
        EXPECT_TRUE(html.contains(QStringLiteral("href=\"zoz:ACTION=Play&ID=q9&TITLE=Say+%2522Hello%2522&LONG=62&PID=1\"")));
        // The title is inserted unescaped, quotes included.
        EXPECT_TRUE(html.contains(QStringLiteral(">Say \"Hello\"</a>")));
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"entry1\"")));
        EXPECT_TRUE(html.contains(QStringLiteral("class=\"entry downloadtab_gray\"")));
        // POPULARITY is used as a width percentage.
        EXPECT_TRUE(html.contains(QStringLiteral("width: 59%")));
        EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"zoz:ACTION=FlipPage&PAGE=3\">3</a><span></span>")));
        EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"zoz:ACTION=FlipPage&PAGE=\"></a><span>2</span>")));
    }
}

TEST(Templates, CategoryAndKeywordPagesRender)
{
    TYewTpl categories;
    // APP_PATH is set inside each row because the categories block uses it in that scope.
    ASSERT_TRUE(categories.LoadTpl(TemplatePath(QStringLiteral("categories_en.html"))));
    for (const auto &[id, name] : {std::pair{"0", "Pop"}, std::pair{"3", "R&B & Soul"}, std::pair{"other", "More & Other"}}) {
        categories.BeginBlock(QStringLiteral("categories"));
        categories.SetVar(QStringLiteral("APP_PATH"), BinDir() + u'/');
        categories.SetVar(QStringLiteral("CATEGORY_NAME"), QLatin1String(name));
        categories.SetVar(QStringLiteral("ID"), QLatin1String(id));
        categories.EndBlock();
    }
    categories.MakeHtml();
    EXPECT_TRUE(categories.Html().contains(QStringLiteral("zoz:ACTION=Categories&CATEGORYID=3&CATEGORYPAGE=1")));
    // The '&' of a category name appears unescaped in both the title attribute and the shown name.
    EXPECT_TRUE(categories.Html().contains(
        QStringLiteral("title=\"More & Other\"><i aria-hidden=\"true\">&#9835;</i><span class=\"name\">More & Other</span></a>")));

    TYewTpl keywords;
    ASSERT_TRUE(keywords.LoadTpl(TemplatePath(QStringLiteral("keywordlist_en.html"))));
    keywords.SetVar(QStringLiteral("TITLE"), QStringLiteral("Rock: Top Songs"));
    keywords.BeginBlock(QStringLiteral("keywords"));
    // KEYWORD is already percent-encoded and reaches the link unchanged. KEYWORDTITLE holds the
    // readable text.
    keywords.SetVar(QStringLiteral("KEYWORD"), QStringLiteral("Caf%c3%a9+-+Mar%c3%ada"));
    keywords.SetVar(QStringLiteral("KEYWORDTITLE"), QStringLiteral("Café - María"));
    keywords.EndBlock();
    for (const char *page : {"<a href=\"zoz:ACTION=Categories&CATEGORYID=1&CATEGORYPAGE=1\">1</a>", "<b>2</b>"}) {
        keywords.BeginBlock(QStringLiteral("pages"));
        keywords.SetVar(QStringLiteral("PAGE"), QLatin1String(page));
        keywords.EndBlock();
    }
    keywords.MakeHtml();
    const QString html = keywords.Html();
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Rock: Top Songs</h1>")));
    EXPECT_TRUE(html.contains(QStringLiteral(
        "<a href=\"zoz:ACTION=Search&KEYWORD=Caf%c3%a9+-+Mar%c3%ada\" title=\"Café - María\"><span class=\"name\">Café - María</span></a>")));
    EXPECT_TRUE(html.contains(QStringLiteral("CATEGORYPAGE=1\">1</a><b>2</b></nav>")));
}

// Pages run only scripts from files of the program (their policy refuses the rest): no inline
// script, no event handler attribute, and every script they name is there and holds the
// functions the program calls.
TEST(Templates, PagesRunOnlyScriptFiles)
{
    // The script pattern captures a tag's attributes and the body up to the next </script>. The
    // handler pattern finds any attribute starting with "on" inside a tag, such as onclick=.
    static const QRegularExpression scriptTag(QStringLiteral(R"(<script\b([^>]*)>([\s\S]*?)</script>)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression handler(QStringLiteral(R"(<[^>]*\son[a-z]+\s*=)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression source(QStringLiteral(R"re(\bsrc="(res/[a-z_]+\.js)")re"));
    QStringList scripts;
    // Every .html file in res is checked, and there must be at least ten.
    const QStringList pages = QDir(QDir(BinDir()).filePath(QStringLiteral("res"))).entryList({QStringLiteral("*.html")});
    ASSERT_GE(pages.size(), 10);
    for (const QString &page : pages) {
        SCOPED_TRACE(page.toStdString());
        const QString text = ReadTemplate(page);
        EXPECT_FALSE(handler.match(text).hasMatch()) << handler.match(text).captured(0).toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("javascript:"), Qt::CaseInsensitive));
        for (auto it = scriptTag.globalMatch(text); it.hasNext();) {
            const auto tag = it.next();
            EXPECT_TRUE(tag.captured(2).trimmed().isEmpty()) << "inline script";
            const auto file = source.match(tag.captured(1));
            // Each script tag must name a file as src="res/name.js", using lowercase letters and
            // underscores. ASSERT ends this test at the first tag that does not.
            ASSERT_TRUE(file.hasMatch()) << tag.captured(0).toStdString();
            scripts.append(file.captured(1));
        }
    }
    // Each of these scripts must be named by some page, hold the listed text and contain no eval(.
    const QMap<QString, QStringList> calledByProgram{
        {QStringLiteral("res/result.js"), {QStringLiteral("function ShowIcon("), QStringLiteral("function ShowDIcon(")}},
        {QStringLiteral("res/player.js"), {QStringLiteral("function SetFlashVar("), QStringLiteral("function SetTexts(")}},
        {QStringLiteral("res/welcome.js"), {QStringLiteral("setAttribute(\"sandbox\", \"\")")}},
    };
    for (auto it = calledByProgram.cbegin(); it != calledByProgram.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(scripts.contains(it.key()));
        QFile file(QDir(BinDir()).filePath(it.key()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const QString &needle : it.value())
            EXPECT_TRUE(text.contains(needle)) << needle.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("eval(")));
    }
}

// The German pages are the English ones with other words: the same elements with the same
// classes, links and template values, in the same order. Only texts differ (and the
// attributes that hold words), so a change to a row or its look cannot reach one language
// only.
TEST(Templates, LanguagesShareOneDesign)
{
    // The tag pattern takes an element name, with '/' for closing tags, and its attributes, either
    // bare or name="value". Text between tags is not captured, so differing words there do not
    // count.
    static const QRegularExpression tag(QStringLiteral(R"(<(/?[A-Za-z][A-Za-z0-9]*)((?:\s+[^\s=>]+(?:="[^"]*")?)*)\s*/?>)"));
    static const QRegularExpression attribute(QStringLiteral(R"re(([^\s=>]+)(?:="([^"]*)")?)re"));
    // Each tag becomes its lowercased element name followed by its attributes in order. The values
    // of lang, title, aria-label and alt become '*' unless they start with '{': <a href="x"
    // title="Play"> gives "a href=x title=*", and a closing tag gives "/a".
    const auto markup = [](const QString &text) {
        QStringList out;
        for (auto it = tag.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            QString element = m.captured(1).toLower();
            for (auto a = attribute.globalMatch(m.captured(2)); a.hasNext();) {
                const auto attr = a.next();
                const QString name = attr.captured(1).toLower();
                const bool words = name == QLatin1String("lang") || name == QLatin1String("title")
                    || name == QLatin1String("aria-label") || name == QLatin1String("alt");
                // A value made by the program stays: only words may differ.
                const QString value = attr.captured(2);
                element += u' ' + name + u'=' + (words && !value.startsWith(u'{') ? QStringLiteral("*") : value);
            }
            out.append(element);
        }
        return out;
    };
    for (const char *page : {"result", "categories", "keywordlist"}) {
        SCOPED_TRACE(page);
        const QString english = ReadTemplate(QLatin1String(page) + QStringLiteral("_en.html"));
        const QString german = ReadTemplate(QLatin1String(page) + QStringLiteral("_de.html"));
        ASSERT_FALSE(english.isEmpty());
        ASSERT_FALSE(german.isEmpty());
        EXPECT_EQ(markup(german), markup(english));
        EXPECT_NE(german, english);
        // The look is shared too: it lives in a style sheet of its own, not in each page.
        for (const QString &text : {english, german}) {
            EXPECT_TRUE(text.contains(QStringLiteral("<link rel=\"stylesheet\" href=\"res/pages.css\">")));
            EXPECT_FALSE(text.contains(QStringLiteral("<style")));
        }
    }
}
