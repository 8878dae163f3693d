// velmaro-bench extract: cutting a large result page into entries and rendering the result
// page from them, as one search does when its page arrives.
#include "Bench.h"

#include "core/browse/ResultPage.h"
#include "core/browse/SearchResult.h"
#include "core/common/FileUtils.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>

namespace velmaro::bench {

namespace {

// A page in the shape of the stand-in site's result pages: about 2 KB per entry, most of
// it description text, titles with character references.
QString MakePage(int iEntries)
{
    // The page header; the entries and then a ten-link pager follow.
    QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><title>results</title></head><body>\n"
                                  "<div id=\"results\">\n");
    // Replaces each run of nine x's with "lorem ip ", giving 200 repetitions at the same 1800
    // characters.
    const QString description = QString(1800, u'x').replace(QStringLiteral("xxxxxxxxx"), QStringLiteral("lorem ip "));
    for (int i = 0; i < iEntries; ++i) {
        // Each entry carries character references in its thumbnail and title. Its duration is i %
        // 9 and a zero-padded i % 60, so entry 65 shows "2:05", and its view count is i × 7919 +
        // 13, so entry 2 shows 15851.
        page += QStringLiteral(
                    "<div class=\"result-item\" data-context-item-id=\"id%1_abcdefg\">\n"
                    "<a class=\"ux-thumb\" href=\"/watch?v=id%1\">&#9835;</a>\n"
                    "<div class=\"result-body\">\n"
                    "<h3 class=\"video-title\"><a href=\"/watch?v=id%1\" title=\"t\">Song %1 &amp; "
                    "Friends &quot;Live&quot; Caf\u00e9</a></h3>\n"
                    "<p class=\"video-meta\"><span class=\"video-time\">%2:%3</span> &middot; "
                    "<span class=\"video-views\">%4 views</span></p>\n"
                    "<p class=\"video-description\">%5</p>\n"
                    "</div>\n</div><!-- /result-item -->\n")
                    .arg(i)
                    .arg(i % 9)
                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                    .arg(QString::number(qint64(i) * 7919 + 13))
                    .arg(description);
    }
    page += QStringLiteral("</div>\n<div class=\"search-pager\">\n");
    // Ten pager links, page=1 to page=10.
    for (int p = 1; p <= 10; ++p)
        page += QStringLiteral("<a class=\"pager-link\" href=\"/results?page=%1\">%1</a>\n").arg(p);
    return page + QStringLiteral("</div>\n</body></html>\n");
}

// The lookup handed to TSearchPatterns; an unknown name returns an empty string.
QString Pattern(const QString &strName)
{
    static const QHash<QString, QString> patterns = {
        {QStringLiteral("Pattern.entry"),
         QStringLiteral("<div class=\"result-item\"(.*)</div><!-- /result-item -->")},
        {QStringLiteral("Pattern.id"), QStringLiteral("data-context-item-id=\"([^\"]+)\"")},
        {QStringLiteral("Pattern.title"), QStringLiteral("<h3 class=\"video-title\"><a [^>]*>(.*?)</a></h3>")},
        {QStringLiteral("Pattern.duration"), QStringLiteral("<span class=\"video-time\">([^<]*)</span>")},
        {QStringLiteral("Pattern.popularity2"), QStringLiteral("<span class=\"video-views\">([0-9, ]+) views")},
        {QStringLiteral("Pattern.pages"), QStringLiteral("<a class=\"pager-link\"[^>]*>(.*)</a>")},
    };
    return patterns.value(strName);
}

// The fallback result template: {NAME} placeholders inside the youtube and pages blocks marked by
// begin/end comments.
const char KTemplate[] =
    "<html><body><h1>{SC_KEY}</h1><table>\n"
    "<!-- begin block youtube -->\n"
    "<tr class=\"{DOWNLOADTAB_CLASS}\"><td>{ID}</td><td>{YT_TITLE}</td><td>{RUN_TIME}</td>"
    "<td>{POPULARITY}</td><td><a href=\"zoz:ACTION=Play&ID={YT_ID}&PID={ID}\">play</a> "
    "<a href=\"zoz:ACTION=Download&ID={YT_ID}&TITLE={YT_TITLE_URL}&LONG={YT_LONG}&PID={ID}\">"
    "<img src=\"{APP_PATH}res/images/d.png\"></a></td></tr>\n"
    "<!-- end block youtube -->\n</table>\n"
    "<!-- begin block pages --><a href=\"zoz:ACTION=FlipPage&PAGE={PAGE_ID}\">{PAGE}</a>"
    "<b>{CURRENTPAGE}</b><!-- end block pages -->\n</body></html>\n";

int RunExtract(const QStringList &args)
{
    // 500 entries by default; an argument below 1, or one that is not a number, becomes 1.
    int entries = 500;
    if (!args.isEmpty())
        entries = qMax(1, args.first().toInt());
    QTemporaryDir temp;
    if (!temp.isValid()) {
        std::fprintf(stderr, "velmaro-bench: no temporary folder\n");
        return 1;
    }
    // The shipped result template when the installation data is there, else a small one.
    QString templateFile = JoinPath(GetProgramFolder(), QStringLiteral("res/result_en.html"));
    if (!QFile::exists(templateFile)) {
        templateFile = temp.filePath(QStringLiteral("result.html"));
        QFile file(templateFile);
        // Writes the fallback template when the shipped one is missing from the program folder.
        if (!file.open(QIODevice::WriteOnly) || file.write(KTemplate) < 0) {
            std::fprintf(stderr, "velmaro-bench: cannot write %s\n", qPrintable(templateFile));
            return 1;
        }
    }

    // The page is built once, outside the timed runs.
    const QString page = MakePage(entries);
    TNameValueList md;
    // md holds the search and download addresses that StartRequest receives.
    md.Add(QStringLiteral("SearchKeyURL=http://127.0.0.1/results?search_query="));
    md.Add(QStringLiteral("DownloadURL=http://127.0.0.1/get?v="));

    int shown = 0;
    QString error;
    qsizetype htmlSize = 0;
    double extractMs = 0;
    // The best of 15 runs of extraction plus rendering. extractMs separately keeps the fastest
    // extraction part, with 0 meaning no run has been measured yet.
    const double totalMs = BestOfMs(15, [&] {
        QElapsedTimer timer;
        timer.start();
        TSearchResult result;
        result.StartRequest(md, QStringLiteral("song friends"), 1);
        // Compiled once per page, as a search does.
        const TSearchPatterns patterns(Pattern);
        ExtractSearchPage(page, patterns, result, [] { return 4; });
        const double extract = double(timer.nsecsElapsed()) / 1e6;
        // error receives the renderer's message, which is printed if the entry count check below
        // fails.
        const std::optional<QString> html = BuildResultPage(result, templateFile, QStringLiteral("/opt/velmaro/"), 1, error);
        htmlSize = html ? html->size() : 0;
        // A missing count is taken as 0, which fails the entry check.
        shown = result.VCount().value_or(0);
        if (extractMs == 0 || extract < extractMs)
            extractMs = extract;
    });
    // Reference in the same run: one pass over the page that only converts it to UTF-8,
    // the least any extraction must do.
    qsizetype sink = 0;
    // The reference measures one UTF-8 conversion of the same page, also the best of 15 runs.
    const double referenceMs = BestOfMs(15, [&] { sink += page.toUtf8().size(); });

    // A result page keeps at most KMaxSearchEntries entries, however many the page holds.
    if (shown != qMin(entries, KMaxSearchEntries)) {
        std::fprintf(stderr, "velmaro-bench: %d of %d entries extracted %s\n", shown, entries,
                     qPrintable(error));
        return 1;
    }
    // The page size is given in UTF-8 bytes.
    Report("page_bytes", double(page.toUtf8().size()));
    Report("entries", shown);
    Report("html_chars", double(htmlSize));
    Report("extract_ms", extractMs);
    Report("extract_render_ms", totalMs);
    Report("utf8_copy_ms", referenceMs);
    // The ratio is reported as 0 when the reference time is 0, so there is no division by zero.
    Report("ratio_extract_render_vs_utf8_copy", referenceMs > 0 ? totalMs / referenceMs : 0);
    // sink is read here, so the reference work has a result that is used; a zero total gives exit
    // code 1.
    return sink > 0 ? 0 : 1;
}

// Constructed during static initialisation, which registers the "extract" command.
BenchCommand extractBench("extract", "extract [ENTRIES]: cut and render a result page (500 entries)",
                          RunExtract);

} // namespace

} // namespace velmaro::bench
