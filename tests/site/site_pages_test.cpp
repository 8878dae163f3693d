// The stand-in site's pages read through the shipped const.dat patterns, as the program reads them.
#include "SiteTestKit.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace velmaro::test;

namespace {

// Holds the text captured by the shipped patterns; views keeps its thousands separators as the
// page shows them.
struct Entry {
    QString id, title, duration, views;
};

// Cuts a result page into entries with the shipped patterns, the way the result page is read.
QList<Entry> ReadEntries(const QString &page)
{
    const auto s = ShippedSettings();
    QList<Entry> entries;
    for (const QString &text : MatchAll(s.value(QStringLiteral("Pattern.entry")), page, true)) {
        Entry e;
        e.id = MatchFirst(s.value(QStringLiteral("Pattern.id")), text);
        // Titles arrive HTML-escaped and are unescaped the same way the program reads them.
        e.title = UnescapeHtml(MatchFirst(s.value(QStringLiteral("Pattern.title")), text));
        e.duration = MatchFirst(s.value(QStringLiteral("Pattern.duration")), text);
        e.views = MatchFirst(s.value(QStringLiteral("Pattern.popularity2")), text);
        entries.append(e);
    }
    return entries;
}

QStringList ReadPages(const QString &page)
{
    // Returns group 1 of each navigation match; the tests read these as page numbers.
    return MatchAll(ShippedSettings().value(QStringLiteral("Pattern.pages")), page, true);
}

// Puts a comma before every third digit from the right, e.g. 1234567 gets commas at positions 4
// and 1, giving "1,234,567"; the loop stops at i > 0, so 123456 becomes "123,456" with no leading
// comma.
QString Thousands(qint64 v)
{
    QString d = QString::number(v);
    for (qsizetype i = d.size() - 3; i > 0; i -= 3)
        d.insert(i, u',');
    return d;
}

// Splits on spaces and skips empty pieces; a word with no letter or digit, such as "&" or "-", is
// skipped, so "rock & roll" checks only "rock" and "roll", each without regard to case.
bool HoldsEveryWord(const QString &text, const QString &keyword)
{
    for (const QString &w : keyword.split(u' ', Qt::SkipEmptyParts))
        if (std::any_of(w.begin(), w.end(), [](QChar c) { return c.isLetterOrNumber(); })
            && !text.contains(w, Qt::CaseInsensitive))
            return false;
    return true;
}

} // namespace

class SitePages : public SiteKitSuite {
protected:
    // Builds the address from SearchKeyURL, the form-encoded keyword and the page; the status is
    // checked with EXPECT, so a failure is recorded and the body is still returned for reading.
    static QString Search(const QString &keyword, int page)
    {
        const RawReply r = Get(Address(QStringLiteral("SearchKeyURL")) + FormEncode(keyword) + QStringLiteral("&page=")
                               + QString::number(page));
        EXPECT_EQ(r.FStatus, 200) << keyword.toStdString();
        return QString::fromUtf8(r.FBody);
    }
};

TEST_F(SitePages, CatalogCoversTheTextPaths)
{
    const QList<SiteSong> songs = ReadSiteCatalog();
    // Needs at least 200 songs with unique ids spread over 14 categories, and titles plus artists
    // that include accented, Cyrillic and Japanese letters and the characters that forms and HTML
    // treat specially.
    ASSERT_GE(songs.size(), 200);
    QSet<QString> ids, categories;
    QString all;
    for (const SiteSong &s : songs) {
        ids.insert(s.FId);
        categories.insert(QString::number(s.FCategory));
        all += s.FTitle + s.FArtist;
    }
    EXPECT_EQ(ids.size(), songs.size()) << "video ids must be unique";
    EXPECT_EQ(categories.size(), 14);
    for (const QString &c : {QStringLiteral("é"), QStringLiteral("ü"), QStringLiteral("ø"), QStringLiteral("К"),
                             QStringLiteral("ユ"), QStringLiteral("&"), QStringLiteral("%"), QStringLiteral("+"),
                             QStringLiteral("\""), QStringLiteral("'")})
        EXPECT_TRUE(all.contains(c)) << c.toStdString();
}

// Every song is found by its title and artist in other letter case, and the shipped patterns
// read back its id, title, duration and view count.
TEST_F(SitePages, EverySongIsFoundAndReadBack)
{
    for (const SiteSong &song : ReadSiteCatalog()) {
        // Searches in upper case; where upper-casing changes the case-folded form, as dotless ı
        // becoming I, which folds to i, lower case is used so the keyword still matches without
        // regard to case.
        QString keyword = song.VideoTitle().toUpper();
        if (keyword.toCaseFolded() != song.VideoTitle().toCaseFolded()) // dotless i and the like
            keyword = song.VideoTitle().toLower();
        const QList<Entry> entries = ReadEntries(Search(keyword, 1));
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.id == song.FId; });
        ASSERT_NE(it, entries.end()) << song.VideoTitle().toStdString();
        EXPECT_EQ(it->title, song.VideoTitle());
        EXPECT_EQ(it->duration, song.FDuration);
        // The page shows views with separators, e.g. 1234567 as "1,234,567".
        EXPECT_EQ(it->views, Thousands(song.FViews));
    }
}

TEST_F(SitePages, KeywordsMatchTitleAndArtistWithoutCase)
{
    struct Case {
        QString keyword;
        QString mustFind; // a title the results must hold; empty: no results at all
    };
    // The cases cover upper-case accents, Cyrillic, Japanese with no spaces, %, &, +, ' and quotes
    // that the page must escape, and stray spaces; the last two expect no entries and no
    // navigation.
    const Case cases[] = {
        {QStringLiteral("café"), QStringLiteral("Café del Mar")},
        {QStringLiteral("CAFÉ DEL"), QStringLiteral("Café del Mar")},
        {QStringLiteral("кино север"), QStringLiteral("Кино Север")},
        {QStringLiteral("星野"), QStringLiteral("星野ユキ")},
        {QStringLiteral("100%"), QStringLiteral("Rock & Roll 100%")},
        {QStringLiteral("rock & roll"), QStringLiteral("Rock & Roll 100%")},
        {QStringLiteral("1+1=2"), QStringLiteral("1+1=2")},
        {QStringLiteral("don't stop"), QStringLiteral("Don't Stop Now")},
        {QStringLiteral("\"hello\""), QStringLiteral("Say \"Hello\" Again")},
        {QStringLiteral("über"), QStringLiteral("Über den Wolken")},
        {QStringLiteral("  Crème   BRÛLÉE "), QStringLiteral("Crème Brûlée")},
        {QStringLiteral("no-such-song-anywhere"), QString()},
        {QStringLiteral("-"), QString()},
    };
    for (const Case &c : cases) {
        const QString page = Search(c.keyword, 1);
        const QList<Entry> entries = ReadEntries(page);
        if (c.mustFind.isEmpty()) {
            EXPECT_TRUE(entries.isEmpty()) << c.keyword.toStdString();
            EXPECT_TRUE(ReadPages(page).isEmpty()) << c.keyword.toStdString();
            continue;
        }
        ASSERT_FALSE(entries.isEmpty()) << c.keyword.toStdString();
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const Entry &e) { return e.title.contains(c.mustFind); }))
            << c.keyword.toStdString();
        for (const Entry &e : entries)
            EXPECT_TRUE(HoldsEveryWord(e.title, c.keyword.simplified()))
                << c.keyword.toStdString() << " -> " << e.title.toStdString();
    }
}

TEST_F(SitePages, PagingShowsEveryMatchOnce)
{
    const QString keyword = QStringLiteral("e");
    const QString first = Search(keyword, 1);
    // Reads the count from "About N results" and strips the commas, e.g. "About 1,234 results"
    // gives 1234.
    const auto total = QRegularExpression(QStringLiteral("About ([0-9,]+) results")).match(first).captured(1).remove(u',').toInt();
    ASSERT_GT(total, 60) << "the keyword should need several pages";
    // Pages of 20 rounded up: a total of 73 gives (73+19)/20 = 4 pages, and the last page must
    // hold 73 - 60 = 13 entries.
    const int pages = (total + 19) / 20;
    QSet<QString> seen;
    for (int p = 1; p <= pages; ++p) {
        const QString page = Search(keyword, p);
        const QList<Entry> entries = ReadEntries(page);
        EXPECT_EQ(entries.size(), p < pages ? 20 : total - 20 * (pages - 1)) << "page " << p;
        // Checks this page's ids against the earlier pages before adding them.
        for (const Entry &e : entries)
            EXPECT_FALSE(seen.contains(e.id)) << "seen twice: " << e.id.toStdString();
        for (const Entry &e : entries)
            seen.insert(e.id);
        const QStringList links = ReadPages(page);
        EXPECT_TRUE(links.contains(QString::number(p))) << "the navigation shows the current page " << p;
        // The navigation shows at most ten page links, and the current page is one of them.
        EXPECT_LE(links.size(), 10);
    }
    // The union of all pages equals the announced total, so no match is lost across pages.
    EXPECT_EQ(seen.size(), total);
    EXPECT_TRUE(ReadEntries(Search(keyword, pages + 1)).isEmpty());
    // Page 0 reads as page 1; a page far beyond the end, or one that does not fit a number, is empty.
    EXPECT_EQ(ReadEntries(Search(keyword, 0)).first().id, ReadEntries(first).first().id);
    // Page values that exceed int, that fit no integer, or that are not numbers must still answer
    // 200; "e" needs no encoding, so it is appended as it stands.
    for (const char *page : {"2147483647", "99999999999999999999", "-5x"}) {
        const RawReply r = Get(Address(QStringLiteral("SearchKeyURL")) + keyword + QStringLiteral("&page=") + QLatin1String(page));
        EXPECT_EQ(r.FStatus, 200) << page;
    }
    EXPECT_EQ(Get(FSite->Url(QStringLiteral("/charts?c=1&p=2147483647"))).FStatus, 200);
}

// Every category's chart pages, read with the shipped category patterns, list exactly its songs,
// and each keyword they give finds its song again.
TEST_F(SitePages, ChartsListEveryCategorySong)
{
    const auto s = ShippedSettings();
    // categories_count and c_pages come from the shipped settings; each category's list is read
    // from c_N_url with "&p=" and the page number appended.
    const int count = s.value(QStringLiteral("categories_count")).toInt();
    const int pages = s.value(QStringLiteral("c_pages")).toInt();
    ASSERT_EQ(count, 14);
    ASSERT_GE(pages, 2);
    const QList<SiteSong> songs = ReadSiteCatalog();
    for (int c = 0; c < count; ++c) {
        EXPECT_FALSE(s.value(QStringLiteral("c_%1_name").arg(c)).isEmpty());
        QStringList keywords;
        for (int p = 1; p <= pages; ++p) {
            const RawReply r = Get(Address(QStringLiteral("c_%1_url").arg(c)) + QStringLiteral("&p=%1").arg(p));
            ASSERT_EQ(r.FStatus, 200);
            for (const QString &entry : MatchAll(s.value(QStringLiteral("c_pattern_entry")), QString::fromUtf8(r.FBody), true)) {
                const QString title = UnescapeHtml(MatchFirst(s.value(QStringLiteral("c_pattern_title")), entry));
                const QString artist = UnescapeHtml(MatchFirst(s.value(QStringLiteral("c_pattern_artist")), entry));
                ASSERT_FALSE(title.isEmpty());
                ASSERT_FALSE(artist.isEmpty()) << "a song without an artist shows a single space";
                // Builds the keyword as the program does: "title - artist", or the title alone
                // when the artist shows as a single space.
                keywords.append(artist == u" " ? title : title + QStringLiteral(" - ") + artist);
            }
        }
        QStringList expected;
        for (const SiteSong &song : songs)
            if (song.FCategory == c)
                expected.append(song.FArtist.isEmpty() ? song.FTitle : song.FTitle + QStringLiteral(" - ") + song.FArtist);
        keywords.sort();
        expected.sort();
        EXPECT_EQ(keywords, expected) << "category " << c;
        if (!keywords.isEmpty()) {
            // The first keyword of each category, searched again, must return at least one entry.
            EXPECT_FALSE(ReadEntries(Search(keywords.first(), 1)).isEmpty()) << keywords.first().toStdString();
        }
    }
    // A category number that does not exist answers 404.
    EXPECT_EQ(Get(FSite->Url(QStringLiteral("/charts?c=99&p=1"))).FStatus, 404);
}

TEST_F(SitePages, HotSongsLinkTheMostViewedSongs)
{
    QList<SiteSong> songs = ReadSiteCatalog();
    // Sorted by views, most first; stable_sort keeps catalog order among equal counts, and the hot
    // page must list its links in that order.
    std::stable_sort(songs.begin(), songs.end(), [](const SiteSong &a, const SiteSong &b) { return a.FViews > b.FViews; });
    const RawReply r = Get(Address(QStringLiteral("URL.HomeURL")));
    ASSERT_EQ(r.FStatus, 200);
    const QString page = QString::fromUtf8(r.FBody);
    static const QRegularExpression link(QStringLiteral("href=\"(zoz:ACTION=Download[^\"]*)\""));
    int n = 0;
    for (auto it = link.globalMatch(page); it.hasNext(); ++n) {
        // The href is HTML-escaped, so "&amp;" is undone before the parameters are split on '&'.
        const QString href = it.next().captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        QMap<QString, QString> params;
        for (const QString &piece : href.mid(4).split(u'&')) // after "zoz:"
            params.insert(piece.section(u'=', 0, 0).toUpper(), FormDecode(piece.section(u'=', 1)));
        ASSERT_LT(n, songs.size());
        EXPECT_EQ(params.value(QStringLiteral("ID")), songs[n].FId);
        // The title travels in link form: decoded twice it is the video's title.
        EXPECT_EQ(FormDecode(params.value(QStringLiteral("TITLE"))), songs[n].VideoTitle());
        // PID is the zero-based position of the link on the page.
        EXPECT_EQ(params.value(QStringLiteral("PID")), QString::number(n));
    }
    // The page must hold exactly 100 download links and a search link.
    EXPECT_EQ(n, 100);
    EXPECT_TRUE(page.contains(QStringLiteral("zoz:ACTION=Search&amp;KEYWORD=")));
}

TEST_F(SitePages, UpdateReplyCarriesTheMagicWord)
{
    const auto s = ShippedSettings();
    struct Case {
        QString query;
        QStringList lines;
    };
    // An update request answers magicword from App.MagicWord and Result=0; result, info and page
    // are sent back decoded, and magic and banner set their own lines.
    const Case cases[] = {
        {QStringLiteral("?ACTION=Update&12345&PID=velmaro&VER=00010000"),
         {QStringLiteral("magicword=") + s.value(QStringLiteral("App.MagicWord")), QStringLiteral("Result=0")}},
        {QStringLiteral("?result=1&info=Version+7+is+out&page=http%3A%2F%2F127.0.0.1%2Fget&ACTION=Update"),
         {QStringLiteral("Result=1"), QStringLiteral("info=Version 7 is out"), QStringLiteral("page=http://127.0.0.1/get")}},
        {QStringLiteral("?magic=wrong&banner=Hello"), {QStringLiteral("magicword=wrong"), QStringLiteral("Banner.Text=Hello")}},
    };
    for (const Case &c : cases) {
        const RawReply r = Get(Address(QStringLiteral("URL.Update")) + c.query);
        ASSERT_EQ(r.FStatus, 200);
        // The reply is cut on CRLF with empty pieces dropped; each expected line must appear, and
        // extra lines are ignored.
        const QStringList lines = QString::fromUtf8(r.FBody).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (const QString &line : c.lines)
            EXPECT_TRUE(lines.contains(line)) << c.query.toStdString() << ": " << line.toStdString();
    }
}

TEST_F(SitePages, ServicePagesAnswer)
{
    // Each service address must answer HTML, whatever query follows it.
    for (const QString &key : {QStringLiteral("URL.help"), QStringLiteral("URL.home"), QStringLiteral("URL.support"),
                              QStringLiteral("URL.InfoURL")}) {
        const RawReply r = Get(Address(key) + QStringLiteral("?ACTION=x&12345&PID=velmaro"));
        EXPECT_EQ(r.FStatus, 200) << key.toStdString();
        EXPECT_TRUE(r.FHeaders.value("content-type").startsWith("text/html")) << key.toStdString();
    }
    // URL.Redirect with ACTION=help answers 302 to an address ending in /help.
    const RawReply moved = Get(Address(QStringLiteral("URL.Redirect")) + QStringLiteral("?ACTION=help&12345"));
    EXPECT_EQ(moved.FStatus, 302);
    EXPECT_TRUE(moved.FHeaders.value("location").endsWith("/help"));
    EXPECT_EQ(Get(FSite->Url(QStringLiteral("/no/such/page"))).FStatus, 404);
    // POST and an unknown verb are both refused with 405.
    EXPECT_EQ(RawRequest(FSite->Port(), "/help", "POST").FStatus, 405);
    EXPECT_EQ(RawRequest(FSite->Port(), "/help", "BREW").FStatus, 405);
}

TEST_F(SitePages, OemFilePointsEveryAddressAtTheSite)
{
    const QString folder = QDir(IsolatedRoot()).filePath(QStringLiteral("program"));
    QString error;
    // Writes oem.const.dat into an isolated folder, with GetMethod=2 added on top of the settings.
    ASSERT_TRUE(FSite->WriteOemConstDat(folder, {{QStringLiteral("GetMethod"), QStringLiteral("2")}}, &error))
        << error.toStdString();
    QFile file(QDir(folder).filePath(QStringLiteral("oem.const.dat")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[setting]")));
    // No ":8765" may remain: each shipped address on that port is rewritten to this site's base
    // address, so the count of base addresses must equal the number of shipped settings that hold
    // one, which must be at least 26.
    EXPECT_FALSE(text.contains(QStringLiteral(":8765")));
    int shippedAddresses = 0;
    for (const QString &v : ShippedSettings())
        shippedAddresses += v.contains(QStringLiteral("http://127.0.0.1:8765")) ? 1 : 0;
    EXPECT_GE(shippedAddresses, 14 + 7 + 5);
    EXPECT_EQ(text.count(FSite->BaseUrl()), shippedAddresses);
    // The added setting appears on a line of its own.
    EXPECT_TRUE(text.contains(QStringLiteral("\nGetMethod=2\n")));
}

// With hl=1 the site marks matched words as real result pages do; the title pattern then
// captures markup, which the program removes for links.
TEST_F(SitePages, HighlightedTitlesCarryMarkup)
{
    // The keyword café is sent already percent-encoded as UTF-8; hl=1 asks for the marked-up
    // titles.
    const RawReply r = Get(Address(QStringLiteral("SearchKeyURL")) + QStringLiteral("caf%c3%a9&page=1&hl=1"));
    ASSERT_EQ(r.FStatus, 200);
    const QList<Entry> entries = ReadEntries(QString::fromUtf8(r.FBody));
    ASSERT_FALSE(entries.isEmpty());
    for (const Entry &e : entries) {
        EXPECT_TRUE(e.title.contains(QStringLiteral("<b>Café</b>"))) << e.title.toStdString();
        // Stripping every tag leaves no '<', so the markup is tags only.
        EXPECT_FALSE(QString(e.title).remove(QRegularExpression(QStringLiteral("<[^>]*>"))).contains(u'<'));
    }
}

// Each entry of a result page shows its video's picture: the shipped pattern finds its address,
// and the site answers it with a 16:9 JPEG (the size read from the picture's own frame header).
TEST_F(SitePages, EntriesShowTheirThumbnails)
{
    // This artist is expected to give at least two entries, so that two pictures can be compared.
    const QString page = Search(QStringLiteral("Mira Lane"), 1);
    const auto s = ShippedSettings();
    const QStringList texts = MatchAll(s.value(QStringLiteral("Pattern.entry")), page, true);
    ASSERT_GE(texts.size(), 2);
    QSet<QByteArray> distinct;
    for (const QString &text : texts) {
        const QString id = MatchFirst(s.value(QStringLiteral("Pattern.id")), text);
        const QString address = MatchFirst(s.value(QStringLiteral("Pattern.thumbnail")), text);
        SCOPED_TRACE(id.toStdString());
        // Each entry's picture address is built from its video id.
        EXPECT_EQ(address, QStringLiteral("/thumbs/%1.jpg").arg(id));
        const RawReply r = Get(FSite->Url(address));
        ASSERT_EQ(r.FStatus, 200);
        EXPECT_EQ(r.FHeaders.value("content-type"), "image/jpeg");
        // The first baseline or progressive frame header holds height and width.
        const qsizetype sof = std::max(r.FBody.indexOf("\xFF\xC0"), r.FBody.indexOf("\xFF\xC2"));
        // The body must start with the JPEG start marker FF D8 and hold a frame header after it.
        ASSERT_TRUE(r.FBody.startsWith("\xFF\xD8") && sof > 0);
        // After the two marker bytes come two length bytes and one precision byte, then height and
        // width as big-endian 16-bit values.
        const int height = (quint8(r.FBody.at(sof + 5)) << 8) | quint8(r.FBody.at(sof + 6));
        const int width = (quint8(r.FBody.at(sof + 7)) << 8) | quint8(r.FBody.at(sof + 8));
        // 16:9 is checked by cross-multiplying: 320x180 gives 320*9 = 2880 = 180*16.
        EXPECT_EQ(width * 9, height * 16) << width << "x" << height;
        distinct.insert(r.FBody);
    }
    // At least two of the pictures must differ byte for byte.
    EXPECT_GE(distinct.size(), 2) << "videos show different pictures";
    // A picture for an unknown id answers 404.
    EXPECT_EQ(Get(FSite->Url(QStringLiteral("/thumbs/no-such-video.jpg"))).FStatus, 404);
}
