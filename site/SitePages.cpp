/*
 * Renders the site's pages and text answers as strings for the handler. Each page function builds
 * an HTML body, usually starting with SearchForm's masthead, and wraps it with SitePage, which
 * adds the document head, style sheet and footer. Titles, artists and keywords pass through
 * HtmlEscape for HTML and FormEncode for query and form text before they are inserted. WatchPage
 * and InfoAnswer embed the stream token the handler computes, so the addresses they write pass the
 * handler's token check. ResultPage and ChartPage page the same way, with a 1-based page number
 * and a per-page count of at least 1.
 */
#include "SitePages.h"

#include "HttpMessage.h"
#include "SiteStyle.h"
#include "ThumbCache.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmaro::site {

namespace {
// This name is shown in the masthead logo, the footer and page titles.
const QString kSiteName = QStringLiteral("Tubemix");

// Title with the keyword's words in <b>, escaped for HTML.
QString MarkedTitle(const QString &strTitle, const QString &strKeyword, bool bHighlight)
{
    if (!bHighlight)
        return HtmlEscape(strTitle);
    // There is one flag per character of the raw title, so matches are found before escaping and
    // an entity such as &amp; never splits a match.
    QList<bool> marked(strTitle.size(), false);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString &word : strKeyword.split(blanks, Qt::SkipEmptyParts)) {
        // Words without a letter or digit, such as "-" or "&", are skipped so that punctuation in
        // a keyword bolds nothing.
        if (!std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            continue;
        // Every case-insensitive occurrence is marked, searching on after each match. Overlapping
        // words merge into one bold run: keywords "lo love" on "Lovely" mark "Love".
        for (qsizetype at = strTitle.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
             at = strTitle.indexOf(word, at + word.size(), Qt::CaseInsensitive))
            for (qsizetype i = at; i < at + word.size(); ++i)
                marked[i] = true;
    }
    QString out;
    // Runs of equally marked characters are escaped as a whole, and bold runs are wrapped in <b>:
    // "Love Me Love" with keyword "love" gives "<b>Love</b> Me <b>Love</b>".
    for (qsizetype i = 0; i < strTitle.size();) {
        qsizetype j = i;
        while (j < strTitle.size() && marked[j] == marked[i])
            ++j;
        const QString part = HtmlEscape(strTitle.mid(i, j - i));
        out += marked[i] ? u"<b>"_s + part + u"</b>"_s : part;
        i = j;
    }
    return out;
}

QString ResultEntry(const TSiteSong &song, const TResultPageArgs &args, int iSerial)
{
    const QString id = song.FId;
    const QString title = song.VideoTitle();
    QString entry = QStringLiteral(
                        "<div class=\"result-item\" data-context-item-id=\"%1\">\n"
                        "<a class=\"ux-thumb\" href=\"/watch?v=%1\"><img class=\"thumb-img\" src=\"%2\" alt=\"\" width=\"120\" height=\"68\"></a>\n"
                        "<div class=\"result-body\">\n"
                        "<h3 class=\"video-title\"><a href=\"/watch?v=%1\" title=\"%3\">%4</a></h3>\n"
                        "<p class=\"video-artist\">by <span class=\"artist-name\">%5</span></p>\n"
                        "<p class=\"video-meta\"><span class=\"video-time\">%6</span> &middot; <span class=\"video-views\">%7 views</span></p>\n")
                        .arg(id, HtmlEscape(ThumbPath(id)), HtmlEscape(title),
                             MarkedTitle(title, args.FKeyword, args.FHighlight),
                             HtmlEscape(song.FArtist.isEmpty() ? QStringLiteral("unknown") : song.FArtist),
                             song.FDuration, ThousandsText(song.FViews));
    // Only the big fault adds descriptions; iSerial numbers them so that the 500 repeated entries
    // still differ.
    if (args.FBig) {
        // About 2 KB of description per entry, as long descriptions of real pages are.
        QString text = QStringLiteral("Entry %1. ").arg(iSerial);
        // The description grows by whole sentences until it holds at least 1900 characters.
        while (text.size() < 1900)
            text += QStringLiteral("Recorded live; lyrics, credits and a long list of thanks follow. ");
        entry += QStringLiteral("<p class=\"video-description\">%1</p>\n").arg(text);
    }
    entry += QStringLiteral("</div>\n</div><!-- /result-item -->\n");
    return entry;
}

QString SearchForm(const QString &strKeyword)
{
    // The keyword is escaped into the input's value, so the search box shows the current search.
    return QStringLiteral("<header class=\"masthead\"><a class=\"logo\" href=\"/\">%1</a>"
                          "<form action=\"/results\" method=\"get\"><input name=\"search_query\" value=\"%2\" "
                          "placeholder=\"Search\"><button type=\"submit\">Search</button></form></header>\n")
        .arg(kSiteName, HtmlEscape(strKeyword));
}

QString ZozSearchLink(const TSiteSong &song)
{
    // The link uses &amp; because it lands in an href attribute. The keyword is the title and the
    // artist with one space between them, form-encoded.
    return QStringLiteral("zoz:ACTION=Search&amp;KEYWORD=%1").arg(FormEncode(song.FTitle + u' ' + song.FArtist));
}

int RuntimeSeconds(const QString &strDuration)
{
    // Each colon-separated part shifts the total by 60: "3:45" is 225 seconds and "1:02:03" is
    // 3723. Parts that are not numbers count as 0, and an empty text gives 0.
    const QStringList parts = strDuration.split(u':');
    int seconds = 0;
    for (const QString &p : parts)
        seconds = seconds * 60 + p.toInt();
    return seconds;
}

QString ZozDownloadLink(const TSiteSong &song, int iPid)
{
    // TITLE goes through TitleLinkForm, LONG is the running time in seconds, and PID is the number
    // the caller passes.
    return QStringLiteral("zoz:ACTION=Download&amp;ID=%1&amp;TITLE=%2&amp;LONG=%3&amp;PID=%4")
        .arg(song.FId, TitleLinkForm(song.VideoTitle()), QString::number(RuntimeSeconds(song.FDuration)),
             QString::number(iPid));
}
} // namespace

QString ThousandsText(qint64 iValue)
{
    // Commas go in from the right every three digits: 1234567 becomes "1,234,567", 999 gets none,
    // and -1234 gives "-1,234".
    QString digits = QString::number(iValue < 0 ? -iValue : iValue);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return iValue < 0 ? u'-' + digits : digits;
}

QString TitleLinkForm(const QString &strTitle)
{
    // Every % that FormEncode produced is written as %25, so the value must be decoded twice to
    // give the title back; a %2C, for instance, turns into %252C.
    return FormEncode(strTitle).replace(u'%', QStringLiteral("%25"));
}

QString SitePage(const QString &strTitle, const QString &strBody)
{
    // strBody is inserted as it stands and must already be HTML; only the title is escaped.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<title>%1</title>\n<style>%2</style>\n</head>\n<body>\n%3"
                          "<footer>%4 &middot; a stand-in video site on your own computer</footer>\n</body></html>\n")
        .arg(HtmlEscape(strTitle), SiteStyleSheet(), strBody, kSiteName);
}

QString ResultPage(const QList<const TSiteSong *> &found, const QList<TSiteSong> &all, const TResultPageArgs &args)
{
    // perPage is at least 1, so the page count never divides by zero; 45 matches at 20 a page give
    // 3 pages.
    const int perPage = std::max(1, args.FPerPage);
    const int pages = int((found.size() + perPage - 1) / perPage);
    // page is not capped at pages, so a page past the end lists no entries but still gets the
    // pager.
    const int page = std::max(1, args.FPage);
    QString body = SearchForm(args.FKeyword);
    body += QStringLiteral("<main>\n<p class=\"num-results\">About %1 results</p>\n<div id=\"results\">\n")
                .arg(ThousandsText(found.size()));
    // Big mode ignores the page number and fills the list with 500 entries, while the count above
    // still reports the real matches.
    if (args.FBig) {
        // The same songs again and again (all songs when nothing matched), 500 entries.
        QList<const TSiteSong *> pool = found;
        // With no matches the whole catalog is cycled instead. If the catalog is empty too, no
        // entries are written.
        if (pool.isEmpty())
            for (const TSiteSong &s : all)
                pool.append(&s);
        for (int i = 0; i < 500 && !pool.isEmpty(); ++i)
            body += ResultEntry(*pool.at(i % pool.size()), args, i);
    } else {
        // Indices are computed in qsizetype so that a page number of up to a million times the
        // page size cannot overflow int. Serials are the absolute positions.
        for (qsizetype i = qsizetype(page - 1) * perPage; i < found.size() && i < qsizetype(page) * perPage; ++i)
            body += ResultEntry(*found.at(i), args, int(i));
    }
    // The note appears whenever nothing matched, in big mode as well, even though entries from the
    // whole catalog are listed there.
    if (found.isEmpty())
        body += QStringLiteral("<p class=\"note\">No results for &quot;%1&quot;.</p>\n").arg(HtmlEscape(args.FKeyword));
    body += QStringLiteral("</div>\n");
    if (pages > 1) {
        const QString base = QStringLiteral("/results?search_query=%1&amp;page=").arg(FormEncode(args.FKeyword));
        // A window of at most ten pages around the current one, as real pagers show.
        const int first = std::max(1, std::min(page - 4, pages - 9));
        const int last = std::min(pages, first + 9);
        body += QStringLiteral("<div class=\"search-pager\">\n");
        // Previous appears only for a page inside the range, so a page past the end gets the page
        // links alone, without Previous or Next.
        if (page > 1 && page <= pages)
            body += QStringLiteral("<a class=\"pager-prev\" href=\"%1%2\">&laquo; Previous</a>\n").arg(base, QString::number(page - 1));
        for (int p = first; p <= last; ++p)
            body += p == page ? QStringLiteral("<span class=\"pager-current\">%1</span>\n").arg(p)
                              : QStringLiteral("<a class=\"pager-link\" href=\"%1%2\">%2</a>\n").arg(base, QString::number(p));
        if (page < pages)
            body += QStringLiteral("<a class=\"pager-next\" href=\"%1%2\">Next &raquo;</a>\n").arg(base, QString::number(page + 1));
        body += QStringLiteral("</div>\n");
    }
    body += QStringLiteral("</main>\n");
    return SitePage(args.FKeyword + QStringLiteral(" - ") + kSiteName, body);
}

QString WatchPage(const TSiteSong &song, const QString &strToken, const QString &strBase, EStreamMap map)
{
    const QString id = song.FId;
    const int seconds = RuntimeSeconds(song.FDuration);
    // The addresses expire six hours from now, and mt is written one hour before that.
    const qint64 expire = QDateTime::currentSecsSinceEpoch() + 6 * 3600;
    // Commas inside the addresses are written %2C, since the stream lists are split at ",".
    auto playback = [&](int itag) {
        // Each address carries the song id and, as sig, the token: the two values /videoplayback
        // checks. Apart from expire, mt and itag, the other parameters are fixed text.
        return strBase + u"/videoplayback?algorithm=throttle-factor&burst=40&cp=U0hSR1lSVF9FSkNOMV9MSFZJ&expire="_s
            + QString::number(expire) + u"&factor=1.25&fexp=907605%2C910100&gcr=xx&id="_s + id
            + u"&ip=127.0.0.1&ipbits=8&itag="_s + QString::number(itag) + u"&key=yt1&ms=au&mt="_s
            + QString::number(expire - 3600) + u"&mv=m&sig="_s + strToken
            + u"&sparams=algorithm%2Cburst%2Ccp%2Cfactor%2Cgcr%2Cid%2Cip%2Cipbits%2Citag%2Cexpire&sver=3&upn=Zm9vYmFy"_s;
    };
    // fmt_url_map: "itag|address" pairs; the last one with a format above 5 is the one to use.
    // Commas inside an address are escaped there, as the list itself is split at every comma.
    const auto mapped = [&](int itag) { return playback(itag).replace(u","_s, u"%2C"_s); };
    // The formats come in the order 34, 5, 18, each as "itag|address".
    const QString urlMap = QStringLiteral("34|%1,5|%2,18|%3").arg(mapped(34), mapped(5), mapped(18));
    // url_encoded_fmt_stream_map: form-encoded records; the FLV one carries itag=5 and x-flv.
    const QString encodedMap = u"url="_s + FormEncode(playback(18))
        + u"&quality=medium&fallback_host=tc.v1.cache1.example&type=video%2Fmp4&itag=18,url="_s
        + FormEncode(playback(5)) + u"&quality=small&fallback_host=tc.v1.cache1.example&type=video%2Fx-flv&itag=5"_s;
    // map decides which stream lists are filled. KStream fills fmt_stream_map only, KUrl fills
    // fmt_url_map and url_encoded_fmt_stream_map, KEncoded fills only the latter, and KNone fills
    // none. The keys themselves are always present.
    const QString config = u"status=ok&video_id="_s + id + u"&length_seconds="_s + QString::number(seconds)
        + u"&fmt_list=34%2F640x360,5%2F320x240,18%2F640x360&fmt_stream_map="_s
        + (map == EStreamMap::KStream ? FormEncode(urlMap) : QString()) + u"&fmt_url_map="_s
        + (map == EStreamMap::KUrl ? FormEncode(urlMap) : QString()) + u"&url_encoded_fmt_stream_map="_s
        + (map == EStreamMap::KUrl || map == EStreamMap::KEncoded ? FormEncode(encodedMap) : QString())
        + u"&title="_s + FormEncode(song.VideoTitle());
    // The token also appears as t, here and in the video element's /get_video source, which the
    // handler checks in the same way as sig.
    const QString flashVars = QStringLiteral("video_id=%1&t=%2&hl=en&fs=1").arg(id, strToken);
    QString body = SearchForm(QString());
    // %6 puts the running time in seconds under swfArgs "l", %7 puts the flash variables into both
    // the object and the embed markup, and %8 puts in the whole config text.
    body += QStringLiteral(
                "<main>\n<div id=\"watch-player\"><video controls preload=\"none\" src=\"/get_video?asv=3&amp;video_id=%1&amp;t=%2\"></video></div>\n"
                "<h1 id=\"watch-title\">%3</h1>\n"
                "<div class=\"card\"><span class=\"watch-view-count\">%4 views</span> &middot; %5</div>\n"
                "<script>\n"
                "var isIE = false;\n"
                "var swfArgs = {\"video_id\": \"%1\", \"l\": \"%6\", \"sk\": \"vT0jOWn6ahmkN3CgAWRWsw\", \"t\": \"%2\", \"hl\": \"en\", \"plid\": \"AAR3z2bQt\"};\n"
                "var swfHTML = (isIE) ? \"<object width=\\\"480\\\" height=\\\"385\\\"><param name=\\\"flashvars\\\" value=\\\"%7\\\"></object>\" : "
                "\"<embed src=\\\"/player.swf\\\" width=\\\"480\\\" height=\\\"385\\\" flashvars=\\\"%7\\\" type=\\\"application/x-shockwave-flash\\\"></embed>\";\n"
                "</script>\n"
                "<script type=\"text/plain\" id=\"player-config\">\n"
                "'PLAYER_CONFIG': {%8}\n"
                "</script>\n</main>\n")
                .arg(id, strToken, HtmlEscape(song.VideoTitle()), ThousandsText(song.FViews), song.FDuration,
                     QString::number(seconds), flashVars, config);
    return SitePage(song.VideoTitle() + QStringLiteral(" - ") + kSiteName, body);
}

QString UnavailableWatchPage(const QString &strId)
{
    return SitePage(QStringLiteral("Video unavailable"),
                    SearchForm(QString())
                        + QStringLiteral("<main><div class=\"card\"><h1>This video is unavailable.</h1>"
                                         "<p class=\"note\">No video has the id &quot;%1&quot;.</p></div></main>\n")
                              .arg(HtmlEscape(strId)));
}

QByteArray InfoAnswer(const TSiteSong *pSong, const QString &strToken)
{
    // An unknown video gets this fixed status=fail text, which the handler still sends with 200.
    if (!pSong)
        return "status=fail&errorcode=150&reason=This+video+is+unavailable.";
    // Text fields are form-encoded, while the id and the numbers are written as they are.
    return QStringLiteral("token=%1&status=ok&video_id=%2&length_seconds=%3&title=%4&author=%5&view_count=%6")
        .arg(FormEncode(strToken), pSong->FId, QString::number(RuntimeSeconds(pSong->FDuration)),
             FormEncode(pSong->VideoTitle()), FormEncode(pSong->FArtist), QString::number(pSong->FViews))
        .toUtf8();
}

QString ChartPage(const QString &strCategory, int iCategory, const QList<const TSiteSong *> &chart, int iPage,
                  int iPerPage)
{
    const int page = std::max(1, iPage);
    const int perPage = std::max(1, iPerPage);
    QString body = SearchForm(QString());
    body += QStringLiteral("<main>\n<h1>Top songs: %1</h1>\n<ol class=\"chart-list\" start=\"%2\">\n")
                .arg(HtmlEscape(strCategory), QString::number((page - 1) * perPage + 1));
    for (qsizetype i = qsizetype(page - 1) * perPage; i < chart.size() && i < qsizetype(page) * perPage; ++i) {
        const TSiteSong &s = *chart.at(i);
        // An entry without an artist shows a single space, as the chart pages of the real site did.
        body += QStringLiteral("<li class=\"chart-entry\"><span class=\"chart-rank\">%1</span> "
                               "<span class=\"chart-title\">%2</span> <span class=\"chart-artist\">%3</span> "
                               "<a class=\"chart-watch\" href=\"/watch?v=%4\">watch</a></li>\n")
                    .arg(i + 1)
                    .arg(HtmlEscape(s.FTitle), s.FArtist.isEmpty() ? QStringLiteral(" ") : HtmlEscape(s.FArtist), s.FId);
    }
    body += QStringLiteral("</ol>\n");
    // Pages are counted as in ResultPage. An empty chart has 0 pages, reads "Page 1 of 1" and gets
    // no page links. Otherwise every page gets a link rather than a window.
    const int pages = int((chart.size() + perPage - 1) / perPage);
    body += QStringLiteral("<p class=\"note\">Page %1 of %2</p>\n").arg(page).arg(std::max(1, pages));
    for (int p = 1; p <= pages; ++p)
        body += p == page ? QStringLiteral("<b>%1</b> ").arg(p)
                          : QStringLiteral("<a href=\"/charts?c=%1&amp;p=%2\">%2</a> ").arg(iCategory).arg(p);
    body += QStringLiteral("</main>\n");
    return SitePage(QStringLiteral("Top songs: ") + strCategory, body);
}

QString HotPage(const QList<const TSiteSong *> &hot)
{
    QString body = QStringLiteral("<main>\n<h1>Hot songs this week</h1>\n"
                                  "<p class=\"note\">The most played songs of the week. Search for a song or "
                                  "download it straight away.</p>\n<div class=\"hot-grid\">\n");
    int rank = 0;
    // Each card shows a 1-based rank, but its download link's PID gets the 0-based one, so the
    // first card reads #1 with PID=0.
    for (const TSiteSong *s : hot) {
        body += QStringLiteral("<div class=\"hot-card\"><span class=\"rank\">#%1</span>"
                               "<span class=\"title\">%2</span><span class=\"artist\">%3 &middot; %4 &middot; %5 views</span>"
                               "<div class=\"actions\"><a class=\"btn\" href=\"%6\">Search</a>"
                               "<a class=\"btn primary\" href=\"%7\">Download</a></div></div>\n")
                    .arg(rank + 1)
                    .arg(HtmlEscape(s->FTitle), HtmlEscape(s->FArtist), s->FDuration, ThousandsText(s->FViews),
                         ZozSearchLink(*s), ZozDownloadLink(*s, rank));
        ++rank;
    }
    body += QStringLiteral("</div>\n</main>\n");
    return SitePage(QStringLiteral("Hot songs"), body);
}

QString InfoPage()
{
    // This is a fixed news page without the search masthead; nothing in it depends on the catalog.
    return SitePage(QStringLiteral("News"),
                    QStringLiteral("<main>\n<div class=\"card\" id=\"news\"><h1>What's new</h1>\n<ul>\n"
                                   "<li>Fourteen categories of charts, refreshed every week.</li>\n"
                                   "<li>Downloads are converted to MP3 at the bit rate you choose.</li>\n"
                                   "<li>Try a search: <a href=\"zoz:ACTION=Search&amp;KEYWORD=love\">love</a>, "
                                   "<a href=\"zoz:ACTION=Search&amp;KEYWORD=caf%c3%a9\">caf&eacute;</a>, "
                                   "<a href=\"zoz:ACTION=Search&amp;KEYWORD=%d0%9a%d0%b8%d0%bd%d0%be\">&#1050;&#1080;&#1085;&#1086;</a>.</li>\n"
                                   "</ul></div>\n</main>\n"));
}

QString ServicePage(const TSiteSong &song)
{
    return SitePage(QStringLiteral("Download"),
                    QStringLiteral("<main><div class=\"card\"><h1>%1</h1><p class=\"note\" id=\"video-id\">%2</p>"
                                   "<p>Your download will start in a moment.</p></div></main>\n")
                        .arg(HtmlEscape(song.VideoTitle()), song.FId));
}

QString NamedPage(const QString &strName)
{
    // Names match without regard to case. An unknown name returns an empty string, which Route
    // takes as not found and /redirect replaces with /home.
    const QString name = strName.toLower();
    QString title, text;
    if (name == u"home"_s) {
        title = QStringLiteral("Velmaro");
        text = QStringLiteral("<h1>Velmaro</h1><p>Search music, listen to it, keep it as MP3.</p>"
                              "<p><a href=\"/hot\">Hot songs</a> &middot; <a href=\"/help\">Help</a> &middot; "
                              "<a href=\"/support\">Support</a></p>");
    } else if (name == u"help"_s) {
        title = QStringLiteral("Velmaro help");
        text = QStringLiteral("<h1>Help</h1><ol><li>Type an artist or a title and press Search.</li>"
                              "<li>Click a song to listen, or the download button to keep it.</li>"
                              "<li>Downloads appear in the list at the bottom; finished songs are MP3 files "
                              "with their title and artist in the tags.</li></ol>");
    } else if (name == u"support"_s) {
        title = QStringLiteral("Velmaro support");
        text = QStringLiteral("<h1>Support</h1><p>Something does not work? Describe what you did, what you "
                              "expected and what happened, and attach the file downloadlist.sav if a download "
                              "is involved.</p>");
    } else {
        return {};
    }
    return SitePage(title, QStringLiteral("<main><div class=\"card\">%1</div></main>\n").arg(text));
}

QString ErrorPage(int iStatus, const QString &strText)
{
    // The status and text form both the title and the heading. SitePage escapes the title, and the
    // heading's text is escaped here.
    return SitePage(QStringLiteral("%1 %2").arg(iStatus).arg(strText),
                    QStringLiteral("<main><div class=\"card\"><h1>%1 %2</h1></div></main>\n")
                        .arg(iStatus)
                        .arg(HtmlEscape(strText)));
}

} // namespace velmaro::site
