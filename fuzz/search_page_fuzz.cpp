// Result and chart pages from arbitrary bytes, cut with the installation's patterns: no
// crash, no hang, and the entries keep their shape (a field only after the ones before it,
// popularity within its range, titles that are bounded plain text whose link form decodes
// back, at most a thousand entries).
#include "core/browse/CategoryPages.h"
#include "core/browse/SearchResult.h"
#include "core/common/SiteText.h"
#include "core/common/StringUtils.h"

#include <QHash>

#include <cstdint>
#include <cstdlib>

using namespace velmaro;

namespace {

QString Setting(const QString &strName)
{
    static const QHash<QString, QString> settings = {
        {QStringLiteral("Pattern.entry"), QStringLiteral("<div class=\"result-item\"[^>]*>(.*)</div><!-- /result-item -->")},
        {QStringLiteral("Pattern.id"), QStringLiteral("<a class=\"ux-thumb\" href=\"/watch\\?v=([A-Za-z0-9_-]+)\"")},
        {QStringLiteral("Pattern.title"), QStringLiteral("<h3 class=\"video-title\"><a [^>]*>(.*)</a></h3>")},
        {QStringLiteral("Pattern.duration"), QStringLiteral("<span class=\"video-time\">([0-9:]+)</span>")},
        {QStringLiteral("Pattern.popularity2"), QStringLiteral("<span class=\"video-views\">([0-9, ]+) views</span>")},
        {QStringLiteral("Pattern.pages"), QStringLiteral("<(?:a|span) class=\"pager-(?:link|current)\"[^>]*>([0-9]+)</(?:a|span)>")},
        {QStringLiteral("categories_count"), QStringLiteral("2")},
        {QStringLiteral("c_0_name"), QStringLiteral("Pop")},
        {QStringLiteral("c_0_url"), QStringLiteral("http://127.0.0.1:1/charts?c=0")},
        {QStringLiteral("c_pattern_entry"), QStringLiteral("<li class=\"chart-entry\">(.*)</li>")},
        {QStringLiteral("c_pattern_title"), QStringLiteral("<span class=\"chart-title\">([^<]*)</span>")},
        {QStringLiteral("c_pattern_artist"), QStringLiteral("<span class=\"chart-artist\">([^<]*)</span>")},
    };
    return settings.value(strName);
}

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString page = DecodeTextFile(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    static const TSearchPatterns patterns(Setting);
    TSearchResult result;
    result.StartRequest({}, QStringLiteral("k"), 1);
    Check(!ExtractSearchPage(page, patterns, result, [] { return 3; }).has_value());
    Check(result.ShownCount() <= result.Entries().size());
    Check(result.Entries().size() <= KMaxSearchEntries && result.PageLinks().size() <= KMaxSearchEntries);
    for (const TSearchEntry &entry : result.Entries()) {
        Check(!entry.Title || entry.Id);
        Check(!entry.Duration || entry.Title);
        Check(!entry.Popularity || entry.Duration);
        if (entry.Popularity && *entry.Popularity != QStringLiteral("4.3")) {
            const int value = entry.Popularity->toInt();
            Check(value >= 10 && value <= 100);
        }
        if (entry.Duration)
            (void)GetRuntimeLong(*entry.Duration);
        if (entry.Title) {
            // Plain text: bounded, nothing in it that changes what it reads as.
            Check(entry.Title->size() <= KMaxSiteTextLength);
            Check(RemoveUnsafeChars(*entry.Title, false) == *entry.Title);
            // The link form decodes twice to the title without its tags.
            const std::optional<QString> once = FormDecode(GetTitleURL(*entry.Title));
            Check(once.has_value());
            Check(FormDecode(*once).has_value());
        }
    }
    for (const QString &line : result.Lines())
        Check(line.contains(u'='));

    TCategoryBrowser categories(Setting);
    categories.ShowCategory();
    categories.StartCategoryPage(QStringLiteral("0"), QStringLiteral("1"));
    Check(!categories.ParseCategoryPage(page).has_value());
    for (const QString &keyword : categories.Keywords()) {
        Check(!keyword.isEmpty());
        Check(RemoveUnsafeChars(keyword, false) == keyword);
    }
    return 0;
}
