// Searching and browsing against the real stand-in site with the shipped patterns, and
// against a page of another layout served by Python's own web server.
#include "QtPrinters.h"

#include "BrowseFixture.h"
#include "EventWait.h"
#include "FileFixtures.h"
#include "HttpTestServers.h"
#include "SiteSuite.h"

#include "core/browse/ActionLink.h"
#include "core/net/SingleDownloader.h"
#include "core/common/Regex.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velmaro;
using namespace velmaro::test;

namespace {

class SiteSearch : public SiteSuite {
protected:
    static void SetUpTestSuite()
    {
        BypassProxyForLoopback();
        StartSite();
    }

    // Runs one search the way StartSearch hands it to the browser, and waits for its page.
    static void Search(TBrowseHarness &h, const QString &keyword, int page)
    {
        h.Clear();
        ASSERT_TRUE(h.Current->GetMDInfo());
        h.Current->Keyword = keyword;
        h.Current->Page = page;
        h.Browser->ShowSearch(keyword, page);
        ASSERT_TRUE(h.WaitForOutcome()) << keyword.toStdString();
    }
};

// Every catalog song whose title or artist holds a character that needs care in a page,
// a link or a form comes back as the catalog has it, and its download link in the shipped
// result page gives the record the download starts from.
TEST_F(SiteSearch, AwkwardTitlesRoundTrip)
{
    TBrowseHarness h(FSite, {}, true);
    static const QRegularExpression awkward(QStringLiteral("[&\"'%+<>#=?]|[^\\x{0}-\\x{7f}]"));
    const TRegex href(QStringLiteral("href=\"(zoz:ACTION=Download[^\"]*)\""), TRegex::KNone);
    int checked = 0;
    for (const SiteSong &song : ReadSiteCatalog()) {
        if (!song.VideoTitle().contains(awkward))
            continue;
        ++checked;
        Search(h, song.FTitle, 1);
        ASSERT_EQ(h.Pages.size(), 1) << song.FTitle.toStdString() << ": " << h.Outcome();
        const TSearchResult &result = h.Browser->SearchResult();
        const int n = [&] {
            for (int i = 0; i < result.ShownCount(); ++i)
                if (result.Entries().at(i).Id == song.FId)
                    return i;
            return -1;
        }();
        ASSERT_GE(n, 0) << song.FTitle.toStdString() << " is not among the " << result.ShownCount() << " entries shown";
        const TSearchEntry &entry = result.Entries().at(n);
        EXPECT_EQ(entry.Title, song.VideoTitle());
        EXPECT_EQ(entry.Duration, song.FDuration);
        EXPECT_EQ(entry.Popularity, ExpectedPopularity(song.FViews)) << song.FViews;

        const QList<QString> links = href.AllGroup1(h.Pages.first().Html);
        ASSERT_EQ(links.size(), result.ShownCount());
        const TActionLink link = SplitActionLink(AttributeText(links.at(n)), song.FTitle);
        EXPECT_EQ(link.Info.Action, UA_DOWNLOAD);
        EXPECT_EQ(link.Info.Id, song.FId);
        EXPECT_EQ(link.Info.Title, song.VideoTitle());
        EXPECT_EQ(link.Info.Long, Seconds(song.FDuration));
        EXPECT_EQ(link.Info.PId, n);
        EXPECT_EQ(link.Info.SC_Key, song.FTitle);
    }
    EXPECT_GE(checked, 10);
}

// With the site marking matched words, the title is kept as the text it reads as: the
// marks are markup of the site, which our page never takes over.
TEST_F(SiteSearch, MarkedTitlesLoseTheirTagsInLinks)
{
    TBrowseHarness h(FSite, {{QStringLiteral("SearchKeyURL"), FSite->Url(QStringLiteral("/results?hl=1&search_query="))}});
    Search(h, QStringLiteral("Rock Roll"), 1);
    ASSERT_EQ(h.Pages.size(), 1);
    const TSearchEntry &entry = h.Browser->SearchResult().Entries().value(0);
    EXPECT_EQ(entry.Title, QStringLiteral("Glass Harbor - Rock & Roll 100%"));
    EXPECT_FALSE(h.Pages.first().Html.contains(QStringLiteral("<b>Rock</b>")));
    const TRegex href(QStringLiteral("href=\"(zoz:ACTION=Download[^\"]*)\""), TRegex::KNone);
    const TActionLink link = SplitActionLink(AttributeText(href.FirstGroup1(h.Pages.first().Html).value_or(QString())), {});
    EXPECT_EQ(link.Info.Title, QStringLiteral("Glass Harbor - Rock & Roll 100%"));
}

// Page 2 of a long result: its entries, its page links, and the current page in the block.
TEST_F(SiteSearch, SecondPageAndItsLinks)
{
    TBrowseHarness h(FSite, {});
    const QString keyword = QStringLiteral("e");
    const QList<SiteSong> all = SiteSongsMatching(keyword);
    ASSERT_GT(all.size(), 40);
    Search(h, keyword, 2);
    ASSERT_EQ(h.Pages.size(), 1);
    const TSearchResult &result = h.Browser->SearchResult();
    ASSERT_EQ(result.VCount(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(result.Entries().at(i).Id, all.at(20 + i).FId);
    const int pages = int((all.size() + 19) / 20);
    QStringList expectedLinks;
    for (int p = 1; p <= qMin(pages, 10); ++p)
        expectedLinks.append(QString::number(p));
    EXPECT_EQ(result.PageLinks(), expectedLinks);
    const QString html = h.Pages.first().Html;
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"zoz:ACTION=FlipPage&PAGE=1\">1</a><b></b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"zoz:ACTION=FlipPage&PAGE=\"></a><b>2</b>")));
    EXPECT_EQ(result.Value(QStringLiteral("Page")), QStringLiteral("2"));
    EXPECT_EQ(result.Value(QStringLiteral("SearchKey")), keyword);
    EXPECT_TRUE(result.Value(QStringLiteral("SearchKeyURL")).endsWith(QStringLiteral("search_query=e")));
}

// A new search while the earlier page is still on its way: only the new page is cut into
// the new list, and the earlier one never arrives.
TEST_F(SiteSearch, NewSearchAbandonsTheEarlierFetch)
{
    TBrowseHarness h(FSite, {});
    ASSERT_TRUE(h.Current->GetMDInfo());
    const TNameValueList normal = h.Current->MDInfo;
    h.Current->MDInfo.SetValue(QStringLiteral("SearchKeyURL"),
                               FSite->Url(QStringLiteral("/fault/slow-2000/results?search_query=")));
    h.Browser->ShowSearch(QStringLiteral("Rock"), 1);
    PumpEvents(300);
    h.Current->MDInfo = normal;
    h.Current->Page = 1;
    h.Browser->ShowSearch(QStringLiteral("Jazz"), 1);
    ASSERT_TRUE(h.WaitForOutcome(10000));
    PumpEvents(1500);
    ASSERT_EQ(h.Pages.size(), 1);
    EXPECT_TRUE(h.Failures.isEmpty());
    const TSearchResult &result = h.Browser->SearchResult();
    EXPECT_EQ(result.SearchKey(), QStringLiteral("Jazz"));
    const QList<SiteSong> jazz = SiteSongsMatching(QStringLiteral("Jazz"));
    ASSERT_EQ(result.ShownCount(), qMin<qsizetype>(jazz.size(), 20));
    for (int i = 0; i < result.ShownCount(); ++i)
        EXPECT_EQ(result.Entries().at(i).Id, jazz.at(i).FId);
}

// The site's hot-songs page carries zoz: links of its own; routed like every other link
// they give the catalog's songs and keywords.
TEST_F(SiteSearch, HotPageLinksRoute)
{
    TSingleDownloader fetcher;
    fetcher.SetHttpCharset(KUTF8);
    fetcher.SetWaitThread(true);
    QString page;
    QObject::connect(&fetcher, &TSingleDownloader::OnDoneString, &fetcher,
                     [&](QObject *, const QString &text) { page = text; });
    fetcher.SetURL(FSite->Url(QStringLiteral("/hot")));
    fetcher.GetString();
    ASSERT_FALSE(page.isEmpty());
    QHash<QString, SiteSong> byId;
    for (const SiteSong &song : ReadSiteCatalog())
        byId.insert(song.FId, song);
    const TRegex href(QStringLiteral("href=\"(zoz:[^\"]*)\""), TRegex::KNone);
    int downloads = 0;
    int searches = 0;
    QString lastTitleAndArtist;
    for (const QString &raw : href.AllGroup1(page)) {
        const TActionLink link = SplitActionLink(AttributeText(raw), QStringLiteral("old"));
        ASSERT_EQ(link.Route, EActionRoute::KRecord) << raw.toStdString();
        if (link.Info.Action == UA_SEARCH) {
            ++searches;
            ASSERT_TRUE(link.Keyword.has_value());
            lastTitleAndArtist = *link.Keyword;
            continue;
        }
        ASSERT_EQ(link.Info.Action, UA_DOWNLOAD) << raw.toStdString();
        ASSERT_TRUE(byId.contains(link.Info.Id)) << raw.toStdString();
        const SiteSong &song = byId.value(link.Info.Id);
        EXPECT_EQ(link.Info.Title, song.VideoTitle());
        EXPECT_EQ(link.Info.Long, Seconds(song.FDuration));
        EXPECT_EQ(link.Info.PId, downloads);
        EXPECT_EQ(lastTitleAndArtist, song.FTitle + u' ' + song.FArtist);
        ++downloads;
    }
    EXPECT_GT(downloads, 5);
    EXPECT_EQ(searches, downloads);
}

// Back to the category list while a chart page is still on its way: the list stays, the
// late chart page is never cut up nor shown over it.
TEST_F(SiteSearch, CategoryListAbandonsTheChartFetch)
{
    TBrowseHarness h(FSite, {{QStringLiteral("c_1_url"), FSite->Url(QStringLiteral("/fault/slow-4000/charts?c=1"))}});
    h.Browser->ShowCategory();
    h.Browser->ShowCategoryPage(QStringLiteral("1"), QStringLiteral("1"));
    PumpEvents(300);
    h.Clear();
    h.Browser->ShowCategory();
    ASSERT_EQ(h.Pages.size(), 1);
    PumpEvents(3000);
    ASSERT_EQ(h.Pages.size(), 1);
    EXPECT_TRUE(h.Pages.first().Html.contains(QStringLiteral("CATEGORYID=1&CATEGORYPAGE=1")));
    EXPECT_TRUE(h.Browser->CategoryBrowser().Keywords().isEmpty());
    EXPECT_TRUE(h.Failures.isEmpty());
}

// The browser may go away while its pages are still being fetched: nothing reports into it
// afterwards.
TEST_F(SiteSearch, DestroyedWhileFetching)
{
    TBrowseHarness h(FSite, {{QStringLiteral("c_1_url"), FSite->Url(QStringLiteral("/fault/slow-4000/charts?c=1"))}});
    h.Current->MDInfo.Add(QStringLiteral("SearchKeyURL=") + FSite->Url(QStringLiteral("/fault/slow-4000/results?search_query=")));
    h.Browser->ShowCategory();
    h.Clear();
    h.Browser->ShowSearch(QStringLiteral("Rock"), 1);
    h.Browser->ShowCategoryPage(QStringLiteral("1"), QStringLiteral("1"));
    PumpEvents(300);
    h.Browser.reset();
    PumpEvents(1500);
    EXPECT_TRUE(h.Pages.isEmpty());
    EXPECT_TRUE(h.Failures.isEmpty());
}

// What goes wrong is reported and named; nothing crashes.
TEST_F(SiteSearch, FailuresAreReported)
{
    const struct {
        const char *Name;
        QString Key;        // setting overridden for the test
        QString Value;
        const char *Error;  // expected in the page error; nullptr: a fetch failure
        int Status;         // of the fetch failure
        bool Page;          // a page is still shown
    } cases[] = {
        {"BrokenEntryPattern", QStringLiteral("Pattern.entry"), QStringLiteral("(unclosed"), "Pattern.entry", 0, true},
        {"EmptyTitlePattern", QStringLiteral("Pattern.title"), QString(), "Pattern.title", 0, true},
        {"BrokenPagesPattern", QStringLiteral("Pattern.pages"), QStringLiteral("[0-9"), "Pattern.pages", 0, true},
        {"ServerError", QStringLiteral("SearchKeyURL"), FSite->Url(QStringLiteral("/fault/error/results?search_query=")),
         nullptr, 500, false},
        {"NotFound", QStringLiteral("SearchKeyURL"), FSite->Url(QStringLiteral("/nothing?search_query=")), nullptr, 404, false},
        {"Unreachable", QStringLiteral("SearchKeyURL"), QStringLiteral("http://127.0.0.1:1/results?search_query="),
         nullptr, 0, false},
        {"MissingTemplate", QStringLiteral("unused"), QString(), "result_en.html", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TBrowseHarness h(FSite, {});
        if (c.Key == QStringLiteral("unused"))
            QFile::remove(h.ProgramFolder + QStringLiteral("res/result_en.html"));
        else
            h.Overrides.insert(c.Key, c.Value);
        Search(h, QStringLiteral("Rock"), 1);
        PumpEvents(100);
        EXPECT_EQ(h.Pages.size(), c.Page ? 1 : 0);
        if (c.Error) {
            ASSERT_EQ(h.PageErrors.size(), 1);
            EXPECT_TRUE(h.PageErrors.first().contains(QString::fromLatin1(c.Error))) << h.PageErrors.first().toStdString();
            EXPECT_TRUE(h.Failures.isEmpty());
        } else {
            ASSERT_EQ(h.Failures.size(), 1);
            EXPECT_EQ(h.Failures.first().Status, c.Status);
            EXPECT_TRUE(h.PageErrors.isEmpty());
        }
    }
    // The page-link pattern failing still leaves the entries.
    TBrowseHarness h(FSite, {});
    h.Overrides.insert(QStringLiteral("Pattern.pages"), QStringLiteral("("));
    Search(h, QStringLiteral("Rock"), 1);
    EXPECT_GT(h.Browser->SearchResult().ShownCount(), 0);
}

// Without service parameters nothing is fetched; with them but no search address the
// refresh on arrival fails and the page is not built.
TEST_F(SiteSearch, MissingServiceParameters)
{
    TBrowseHarness h(FSite, {{QStringLiteral("SearchKeyURL"), QString()}});
    EXPECT_FALSE(h.Current->GetMDInfo());
    h.Browser->ShowSearch(QStringLiteral("Rock"), 1);
    PumpEvents(500);
    EXPECT_TRUE(h.Pages.isEmpty());
    EXPECT_TRUE(h.Failures.isEmpty());
    EXPECT_EQ(h.Browser->SearchResult().Lines(), QStringList());

    // The parameters are there when the search starts but gone when its page arrives: the
    // page is not built.
    TBrowseHarness later(FSite, {});
    ASSERT_TRUE(later.Current->GetMDInfo());
    later.Browser->ShowSearch(QStringLiteral("Rock"), 1);
    later.Overrides.insert(QStringLiteral("SearchKeyURL"), QString());
    PumpEvents(1500);
    EXPECT_TRUE(later.Pages.isEmpty());
    EXPECT_TRUE(later.Failures.isEmpty());
    EXPECT_TRUE(later.Browser->SearchResult().Entries().isEmpty());
}

// A chart page of one category, page 2: the keywords are the catalog's songs of that
// category, most viewed first, six a page.
TEST_F(SiteSearch, CategoryChartPage)
{
    TBrowseHarness h(FSite, {});
    h.Browser->ShowCategory();
    ASSERT_EQ(h.Pages.size(), 1);
    EXPECT_TRUE(h.Pages.first().Html.contains(QStringLiteral("CATEGORYID=13&CATEGORYPAGE=1\">More &amp; Other</a>"))
                || h.Pages.first().Html.contains(QStringLiteral("CATEGORYID=13&CATEGORYPAGE=1\">More & Other</a>")));
    QList<SiteSong> chart;
    for (const SiteSong &song : ReadSiteCatalog())
        if (song.FCategory == 1)
            chart.append(song);
    std::stable_sort(chart.begin(), chart.end(), [](const SiteSong &a, const SiteSong &b) { return a.FViews > b.FViews; });
    ASSERT_GT(chart.size(), 6);
    h.Clear();
    h.Browser->ShowCategoryPage(QStringLiteral("1"), QStringLiteral("2"));
    ASSERT_TRUE(h.WaitForOutcome());
    ASSERT_EQ(h.Pages.size(), 1);
    QStringList expected;
    for (qsizetype i = 6; i < qMin<qsizetype>(12, chart.size()); ++i)
        expected.append(chart.at(i).FArtist.isEmpty() ? chart.at(i).FTitle
                                                      : chart.at(i).FTitle + QStringLiteral(" - ") + chart.at(i).FArtist);
    EXPECT_EQ(h.Browser->CategoryBrowser().Keywords(), expected);
    EXPECT_TRUE(h.Pages.first().Html.startsWith(QStringLiteral("<h1>Rock: Top Songs</h1>")));
    EXPECT_TRUE(h.Pages.first().Html.contains(QStringLiteral("<b>2</b>")));

    // Each keyword's search link gives the keyword back as the new current keyword.
    const TRegex href(QStringLiteral("href=\"(zoz:ACTION=Search[^\"]*)\""), TRegex::KNone);
    const QList<QString> links = href.AllGroup1(h.Pages.first().Html);
    ASSERT_EQ(links.size(), expected.size());
    for (int i = 0; i < links.size(); ++i) {
        const TActionLink link = SplitActionLink(AttributeText(links.at(i)), QStringLiteral("old"));
        EXPECT_EQ(link.Info.Action, UA_SEARCH);
        EXPECT_EQ(link.Keyword, expected.at(i));
        EXPECT_EQ(link.Info.SC_Key, expected.at(i));
    }
}

// The program follows its settings, not one layout: a page of quite another shape, served
// by Python's web server, with its own patterns in oem.const.dat.
TEST(OtherLayout, OwnPatternsFromOemSettings)
{
    BypassProxyForLoopback();
    const QString folder = MakeTempFolder(QStringLiteral("layout"));
    WriteBytes(folder + QStringLiteral("/results.html"),
               "<html><body><table id='hits'>\n"
               "<tr data-v='Xy_1-ab'><th>Caf\xc3\xa9 &amp; Cr\xc3\xa8me &quot;live&quot;</th><td class=len>1:02:03</td>"
               "<td class=seen>12 345 678</td></tr>\n"
               "<tr data-v='Qq2'><th>It&#39;s 100%</th><td class=len>0:59</td></tr>\n"
               "<tr data-v='Zz3'><th>Second &lt;row&gt;</th><td class=len>10:00</td><td class=seen>7</td></tr>\n"
               "</table><nav>pages: <i>1</i> <i>2</i></nav></body></html>\n");
    TPythonFileServer server;
    ASSERT_TRUE(server.Start(folder));
    TBrowseHarness h(nullptr, {
        {QStringLiteral("SearchKeyURL"), server.BaseUrl() + QStringLiteral("/results.html?q=")},
        {QStringLiteral("Pattern.entry"), QStringLiteral("<tr (.*)</tr>")},
        {QStringLiteral("Pattern.id"), QStringLiteral("data-v='([^']+)'")},
        {QStringLiteral("Pattern.title"), QStringLiteral("<th>(.*)</th>")},
        {QStringLiteral("Pattern.duration"), QStringLiteral("class=len>([0-9:]+)<")},
        {QStringLiteral("Pattern.popularity2"), QStringLiteral("class=seen>([0-9 ,]+)<")},
        {QStringLiteral("Pattern.pages"), QStringLiteral("<i>(.*)</i>")},
    });
    ASSERT_TRUE(h.Current->GetMDInfo());
    h.Current->Page = 1;
    h.Browser->ShowSearch(QStringLiteral("any thing"), 1);
    ASSERT_TRUE(h.WaitForOutcome());
    ASSERT_EQ(h.Pages.size(), 1) << h.PageErrors.join(u'\n').toStdString();
    const TSearchResult &result = h.Browser->SearchResult();
    ASSERT_EQ(result.ShownCount(), 3);
    EXPECT_EQ(result.Value(QStringLiteral("ID0")), QStringLiteral("Xy_1-ab"));
    EXPECT_EQ(result.Value(QStringLiteral("TITLE0")), QStringLiteral("Café & Crème \"live\""));
    EXPECT_EQ(result.Value(QStringLiteral("DURATION0")), QStringLiteral("1:02:03"));
    EXPECT_EQ(result.Value(QStringLiteral("POPULARITY0")), ExpectedPopularity(12345678));
    EXPECT_EQ(result.Value(QStringLiteral("TITLE1")), QStringLiteral("It's 100%"));
    EXPECT_TRUE(result.Value(QStringLiteral("POPULARITY1")).startsWith(QStringLiteral("4.")));
    // References are decoded once: the text the site meant, which the page shows escaped.
    EXPECT_EQ(result.Value(QStringLiteral("TITLE2")), QStringLiteral("Second <row>"));
    EXPECT_EQ(result.Value(QStringLiteral("POPULARITY2")), QStringLiteral("10"));
    EXPECT_EQ(result.PageLinks(), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(result.Value(QStringLiteral("VCOUNT")), QStringLiteral("3"));
    EXPECT_TRUE(h.Pages.first().Html.contains(QStringLiteral("LONG=3723&PID=0")));
}

} // namespace
