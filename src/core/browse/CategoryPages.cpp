/*
 * Builds the category browsing pages from the settings and a fetched chart page, keeping
 * everything in one name-value list. ShowCategory must run first: it replaces the list with
 * categories_count and the i_name and i_url entries copied from the c_i_name and c_i_url settings.
 * Until it runs, CategoryResult is an empty list and ParseCategoryPage does nothing.
 * StartCategoryPage records the chosen category and page and returns the address to fetch.
 * ParseCategoryPage then writes that page's keywords into the same list as KEYWORD_i entries plus
 * KEYWORD_COUNT, which Keywords and BuildKeywordListPage read back.
 */
#include "core/browse/CategoryPages.h"

#include "core/template/YewTpl.h"
#include "core/common/SiteText.h"
#include "core/common/StringUtils.h"

namespace velmaro {

namespace {

const QString KMoreOther = QStringLiteral("More & Other");
const QString KKeywordCount = QStringLiteral("KEYWORD_COUNT");

QString Setting(const TSettingLookup &settings, const QString &strName)
{
    // An unset lookup reads every setting as empty, so every count falls back to the default that
    // SafeStrToInt is given.
    return settings ? settings(strName) : QString();
}

// Counts from the settings are installation data; a wild value must not stall the page.
constexpr int KMaxCount = 1000;

QString KeywordName(int i) { return QStringLiteral("KEYWORD_") + QString::number(i); }

} // namespace

TCategoryBrowser::TCategoryBrowser(TSettingLookup settings) : FSettings(std::move(settings)) {}

const TNameValueList &TCategoryBrowser::CategoryResult() const
{
    // A shared empty list is returned before ShowCategory has run, so callers get a reference
    // without checking HasCategoryList first.
    static const TNameValueList empty;
    return FCategoryResult ? *FCategoryResult : empty;
}

void TCategoryBrowser::ShowCategory()
{
    // emplace discards the previous list, including the keywords of an earlier page.
    FCategoryResult.emplace();
    TNameValueList &list = *FCategoryResult;
    const QString count = Setting(FSettings, QStringLiteral("categories_count"));
    // The count text is stored as given and only the loop is capped: a count of 5000 is stored as
    // it is, but only 1000 categories are copied.
    list.SetValue(QStringLiteral("categories_count"), count);
    // A negative or unreadable count leaves the loop empty.
    const int n = qMin(SafeStrToInt(count, 0), KMaxCount);
    for (int i = 0; i < n; ++i) {
        const QString number = QString::number(i);
        list.SetValue(number + QStringLiteral("_name"),
                      Setting(FSettings, QStringLiteral("c_") + number + QStringLiteral("_name")));
        list.SetValue(number + QStringLiteral("_url"),
                      Setting(FSettings, QStringLiteral("c_") + number + QStringLiteral("_url")));
    }
}

QList<TCategoryBrowser::TCategoryItem> TCategoryBrowser::CategoryItems() const
{
    QList<TCategoryItem> items;
    const TNameValueList &list = CategoryResult();
    // Stays 0 when no entry is named the catch-all; when several are, the index of the last one
    // wins.
    int other = 0;
    const int count = qMin(SafeStrToInt(list.Value(QStringLiteral("categories_count")), 0), KMaxCount);
    for (int i = 0; i < count; ++i) {
        QString name = list.Value(QString::number(i) + QStringLiteral("_name"));
        // The replacement runs before the comparison, so a stored "More/Other" is also taken as
        // the catch-all and left out of the loop.
        name.replace(u'/', QStringLiteral(" & "));
        if (name == KMoreOther) {
            other = i;
            continue;
        }
        // Names may be form-encoded; one that does not decode is shown as it is stored
        // rather than losing the whole list. The update reply may push names: whatever they
        // hold, they are shown as plain text.
        const std::optional<QString> decoded = FormDecode(name);
        items.append({QString::number(i), PlainSiteText(decoded ? *decoded : name)});
    }
    // The catch-all is always last; without a category of that name it leads to category 0.
    items.append({QString::number(other), KMoreOther});
    return items;
}

std::optional<QString> TCategoryBrowser::BuildCategoryPage(const QString &strTemplateFile,
                                                           const QString &strAppPath,
                                                           QString &strError) const
{
    TYewTpl tpl;
    if (!tpl.LoadTpl(strTemplateFile)) {
        strError = QStringLiteral("Cannot read the page template %1").arg(strTemplateFile);
        return std::nullopt;
    }
    // There is one "categories" block per item, in CategoryItems order with the catch-all last.
    // Only the name is escaped, since APP_PATH comes from the caller and ID is an index.
    const QString block = QStringLiteral("categories");
    for (const TCategoryItem &item : CategoryItems()) {
        tpl.BeginBlock(block);
        tpl.SetVar(QStringLiteral("APP_PATH"), strAppPath);
        tpl.SetVar(QStringLiteral("CATEGORY_NAME"), EscapeHtmlText(item.Name));
        tpl.SetVar(QStringLiteral("ID"), item.Id);
        tpl.EndBlock(block);
    }
    tpl.MakeHtml();
    return tpl.Html();
}

QString TCategoryBrowser::StartCategoryPage(const QString &strCategoryId,
                                            const QString &strCategoryPage)
{
    // The parsed id and page are kept for the page links and the title of BuildKeywordListPage;
    // SafeStrToInt is given -1 and 1 as its fallbacks.
    FCategoryID = SafeStrToInt(strCategoryId, -1);
    FCategoryPage = SafeStrToInt(strCategoryPage, 1);
    // The lookup uses the id text as it came, not the parsed number. For example, id "3" and page
    // "2" with a 3_url of B give "B&p=2".
    const QString base = CategoryResult().Value(strCategoryId + QStringLiteral("_url"));
    if (base.isEmpty())
        return QString();
    return base + QStringLiteral("&p=") + QString::number(FCategoryPage);
}

std::optional<QString> TCategoryBrowser::ParseCategoryEntry(const QString &strEntry,
                                                            const TRegex &titlePattern,
                                                            const TRegex &artistPattern)
{
    const QByteArray entry = strEntry.toUtf8();
    // A title group that is missing becomes an empty title, which rejects the entry below.
    const QString title = PlainSiteText(titlePattern.FirstGroup1Utf8(entry, true).value_or(QString()));
    const QString rawArtist = artistPattern.FirstGroup1Utf8(entry, true).value_or(QString());
    // A single blank is how a chart says "no artist"; it must not read as a missing one.
    if (!title.isEmpty() && rawArtist == QStringLiteral(" "))
        return title;
    // The artist is made plain only after the single-blank check, so an artist that PlainSiteText
    // turns empty rejects the entry like a missing one.
    const QString artist = PlainSiteText(rawArtist);
    if (title.isEmpty() || artist.isEmpty())
        return std::nullopt;
    return title + QStringLiteral(" - ") + artist;
}

std::optional<TPatternError> TCategoryBrowser::ParseCategoryPage(const QString &strPage)
{
    if (!FCategoryResult)
        return std::nullopt;
    TNameValueList &list = *FCategoryResult;
    // The old keywords are blanked and the count is cleared before anything is parsed, so a
    // failing parse leaves none of the previous page's keywords readable.
    const int previous = SafeStrToInt(list.Value(KKeywordCount), 0);
    for (int i = 0; i < previous; ++i)
        list.SetValue(KeywordName(i), QString());
    list.SetValue(KKeywordCount, QString());

    // Compiled once for the page, not once per entry.
    TRegex entryPattern, titlePattern, artistPattern;
    // The patterns are compiled in the order entry, title, artist. The first broken one stops the
    // rest and is returned, and no entry is scanned.
    std::optional<TPatternError> error =
        CompilePatternSetting(FSettings, QStringLiteral("c_pattern_entry"), KPagePatternOptions, entryPattern);
    if (!error)
        error = CompilePatternSetting(FSettings, QStringLiteral("c_pattern_title"), TRegex::KNone, titlePattern);
    if (!error)
        error = CompilePatternSetting(FSettings, QStringLiteral("c_pattern_artist"), TRegex::KNone, artistPattern);

    int found = 0;
    if (!error) {
        const QByteArray page = strPage.toUtf8();
        TRegex::TMatch match;
        qsizetype start = 0;
        // start <= page.size() ends the scan once NextStart has stepped past the end; group 1 of
        // each match is one entry.
        while (start <= page.size() && entryPattern.MatchAt(page, start, match, true)) {
            start = TRegex::NextStart(page, match);
            const std::optional<QString> keyword = ParseCategoryEntry(
                TRegex::Group1Text(page, match), titlePattern, artistPattern);
            // Entries that yield no keyword leave no gap, because found counts only the kept
            // keywords: three matches with the middle one rejected give KEYWORD_0 and KEYWORD_1.
            if (keyword)
                list.Add(KeywordName(found++) + u'=' + *keyword);
        }
    }
    // This is written on success and on failure alike, so Keywords sees 0 after a broken pattern.
    list.SetValue(KKeywordCount, QString::number(found));
    return error;
}

QStringList TCategoryBrowser::Keywords() const
{
    QStringList keywords;
    const TNameValueList &list = CategoryResult();
    // This count is written by ParseCategoryPage itself and matches the KEYWORD_i entries it
    // added.
    const int count = SafeStrToInt(list.Value(KKeywordCount), 0);
    for (int i = 0; i < count; ++i)
        keywords.append(list.Value(KeywordName(i)));
    return keywords;
}

std::optional<QString> TCategoryBrowser::BuildKeywordListPage(const QString &strTemplateFile,
                                                              QString &strError) const
{
    TYewTpl tpl;
    if (!tpl.LoadTpl(strTemplateFile)) {
        strError = QStringLiteral("Cannot read the page template %1").arg(strTemplateFile);
        return std::nullopt;
    }
    const QString keywordsBlock = QStringLiteral("keywords");
    for (const QString &keyword : Keywords()) {
        tpl.BeginBlock(keywordsBlock);
        // The keyword goes into a link form-encoded and into the visible text HTML-escaped.
        tpl.SetVar(QStringLiteral("KEYWORD"), FormEncode(keyword));
        tpl.SetVar(QStringLiteral("KEYWORDTITLE"), EscapeHtmlText(keyword));
        tpl.EndBlock(keywordsBlock);
    }
    const int pages = qMin(SafeStrToInt(Setting(FSettings, QStringLiteral("c_pages")), 0), KMaxCount);
    // A single page needs no page bar, so a c_pages of 0, 1 or an unreadable value shows none.
    if (pages >= 2) {
        const QString pagesBlock = QStringLiteral("pages");
        for (int i = 1; i <= pages; ++i) {
            const QString number = QString::number(i);
            tpl.BeginBlock(pagesBlock);
            // The current page is bold text; the other pages link back into the same category,
            // with %2 filling both CATEGORYPAGE and the link text. For example, page 3 of category
            // 4 gives CATEGORYID=4&CATEGORYPAGE=3 and shows "3". An unreadable id appears as -1.
            if (i == FCategoryPage) {
                tpl.SetVar(QStringLiteral("PAGE"), QStringLiteral("<b>") + number + QStringLiteral("</b>"));
            } else {
                tpl.SetVar(QStringLiteral("PAGE"),
                           QStringLiteral("<a href=\"zoz:ACTION=Categories&CATEGORYID=%1&CATEGORYPAGE=%2\">%2</a>")
                               .arg(QString::number(FCategoryID), number));
            }
            tpl.EndBlock(pagesBlock);
        }
    }
    // The title uses the name as stored, without the '/' replacement or form decoding of
    // CategoryItems, followed by c_pagetitle. It is made plain, then escaped.
    tpl.SetVar(QStringLiteral("TITLE"),
               EscapeHtmlText(PlainSiteText(CategoryResult().Value(QString::number(FCategoryID) + QStringLiteral("_name"))
                                            + Setting(FSettings, QStringLiteral("c_pagetitle")))));
    tpl.MakeHtml();
    return tpl.Html();
}

} // namespace velmaro
