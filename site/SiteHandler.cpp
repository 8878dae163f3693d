/*
 * Answers each request to the site. Handle first decides which fault applies: a "/fault/MODE/"
 * path prefix, then a fault query parameter, then the run-wide fault for paths under its prefix.
 * It answers status and redirect faults itself and passes everything else to Route, which picks a
 * page or answer by path. Stream checks the token that Token makes before Media serves the clip,
 * honouring byte ranges and validators. Transport faults are not carried out here; they are
 * returned in the reply for the connection. The catalog and caches are held by reference, so they
 * must outlive the handler.
 */
#include "SiteHandler.h"

#include "SitePages.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace velmaro::site {

namespace {
// Pads an HTML page with a comment to about 1 MB, before its closing tag.
void MakeBig(THttpResponse &response)
{
    // Only HTML bodies below 1,000,000 bytes are padded; images, media and text answers keep their
    // size.
    if (!response.FContentType.startsWith("text/html") || response.FBody.size() >= 1000000)
        return;
    QByteArray pad = "<!-- ";
    // Each line is 80 bytes, so the comment grows from 5 to 1,000,005 bytes after 12,500 lines,
    // and "-->\n" brings it to 1,000,009.
    while (pad.size() < 1000000)
        pad += "padding padding padding padding padding padding padding padding padding padding\n";
    pad += "-->\n";
    const qsizetype at = response.FBody.lastIndexOf("</body>");
    // The padding goes before the last "</body>" so the page stays well formed; a body without one
    // gets it appended.
    response.FBody.insert(at < 0 ? response.FBody.size() : at, pad);
}

// A page number from a query: 1 when missing or not a number, and never so large that the
// page arithmetic could overflow.
int PageNumber(const QString &text)
{
    // toInt gives 0 for missing or bad text, and qBound turns that, and any negative, into 1. "7"
    // stays 7 and "99999999" becomes 1,000,000.
    return qBound(1, text.toInt(), 1000000);
}

// The path itself or anything under it ("/get_video" is not under "/get_video_info").
bool UnderPath(const QByteArray &path, QByteArray prefix)
{
    // An empty or "/" prefix matches every path.
    if (prefix.isEmpty() || prefix == "/" || path == prefix)
        return true;
    // A trailing slash is added, so "/media" matches "/media/a.mp4" but not "/mediax".
    if (!prefix.endsWith('/'))
        prefix += '/';
    return path.startsWith(prefix);
}

// "bytes=a-b", "bytes=a-", "bytes=-n"; false when absent or unusable.
bool ParseRange(const QByteArray &header, qint64 size, qint64 &from, qint64 &to, bool &bad)
{
    bad = false;
    if (!header.startsWith("bytes="))
        return false;
    // For a 1000-byte file, "bytes=0-499" gives 0..499, "bytes=900-" gives 900..999,
    // "bytes=500-5000" gives 500..999 after the cap, and "bytes=-200" gives 800..999.
    const QByteArray ranges = header.mid(6).trimmed();
    if (ranges.contains(',')) // several ranges: answer with the whole body
        return false;
    const qsizetype dash = ranges.indexOf('-');
    // A value without a dash sets bad, which leads to a 416 rather than the whole file.
    if (dash < 0) {
        bad = true;
        return false;
    }
    bool okA = true, okB = true;
    const QByteArray a = ranges.left(dash).trimmed(), b = ranges.mid(dash + 1).trimmed();
    if (a.isEmpty()) {
        const qint64 n = b.toLongLong(&okB);
        if (!okB || n <= 0) {
            bad = true;
            return false;
        }
        // A suffix longer than the file starts at 0, so "bytes=-5000" on 1000 bytes gives 0..999.
        from = qMax<qint64>(0, size - n);
        to = size - 1;
    } else {
        from = a.toLongLong(&okA);
        to = b.isEmpty() ? size - 1 : b.toLongLong(&okB);
        if (!okA || !okB || from < 0 || to < from) {
            bad = true;
            return false;
        }
        to = qMin(to, size - 1);
    }
    // A start at or past the end cannot be satisfied. With an empty file every range lands here,
    // since from >= 0 = size.
    if (from >= size) {
        bad = true;
        return false;
    }
    // When true, from <= to and both lie inside the file.
    return true;
}
} // namespace

TSiteHandler::TSiteHandler(const TSiteCatalog &catalog, const TMediaCache &media, const TThumbCache &thumbs,
                           const TSiteOptions &options)
    : FCatalog(catalog), FMedia(media), FThumbs(thumbs), FOptions(options)
{
}

// Takes SHA-256 of the secret, a colon and the id, writes it in URL-safe Base64 without padding
// and keeps 22 characters (132 bits). For one secret an id always gets the same token, so the
// links of watch pages pass Stream's check.
QString TSiteHandler::Token(const QString &strId) const
{
    const QByteArray digest =
        QCryptographicHash::hash((FOptions.FSecret + u':' + strId).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).left(22));
}

// Absolute addresses follow the Host the client used, so redirects and stream links point back at
// the same name and port. Without a Host header the loopback address is used with FPort, which is
// 0 until SetPort is called.
QString TSiteHandler::Base(const THttpRequest &request) const
{
    const QByteArray host = request.Header("Host");
    if (!host.isEmpty())
        return u"http://"_s + QString::fromLatin1(host);
    return QStringLiteral("http://127.0.0.1:%1").arg(FOptions.FPort);
}

// The request is taken by value because a path-form fault rewrites its path and target before
// routing.
TSiteReply TSiteHandler::Handle(THttpRequest request) const
{
    TSiteReply reply;
    TFault fault;
    bool pathForm = false;
    if (request.FPath.startsWith("/fault/")) {
        // The mode ends at the next slash: "/fault/slow-100/watch" gives "slow-100" and the path
        // "/watch", while "/fault/drop" gives "drop" and the path "/".
        const qsizetype slash = request.FPath.indexOf('/', 7);
        const QByteArray mode = request.FPath.mid(7, slash < 0 ? -1 : slash - 7);
        bool ok = false;
        fault = TFault::Parse(QString::fromUtf8(mode), &ok);
        if (!ok) {
            reply.FResponse = THttpResponse::Html(ErrorPage(400, QStringLiteral("Unknown fault")), 400);
            return reply;
        }
        request.FPath = slash < 0 ? QByteArray("/") : request.FPath.mid(slash);
        // The target also holds the query. Its first slash after "/fault/" counts only if it comes
        // before the "?", so "/fault/slow?next=/x" becomes "/?next=/x" instead of being cut inside
        // the query.
        const qsizetype targetSlash = request.FTarget.indexOf('/', 7);
        const qsizetype targetQuery = request.FTarget.indexOf('?');
        request.FTarget = targetSlash >= 0 && (targetQuery < 0 || targetSlash < targetQuery)
            ? request.FTarget.mid(targetSlash)
            : "/" + (targetQuery < 0 ? QByteArray() : request.FTarget.mid(targetQuery));
        // pathForm makes each redirect hop repeat the fault as a path prefix instead of in the
        // query.
        pathForm = true;
    } else if (request.HasParam(QStringLiteral("fault"))) {
        bool ok = false;
        fault = TFault::Parse(request.Param(QStringLiteral("fault")), &ok);
        if (!ok) {
            reply.FResponse = THttpResponse::Html(ErrorPage(400, QStringLiteral("Unknown fault")), 400);
            return reply;
        }
    } else if (FOptions.FRunFault.FKind != EFaultKind::KNone
               && UnderPath(request.FPath, FOptions.FRunFaultPrefix.toUtf8())) {
        fault = FOptions.FRunFault;
        // Its redirects use the path form because such a request has no fault= piece in its query
        // to rewrite.
        pathForm = true;
    }

    switch (fault.FKind) {
    // A status fault answers at once with an error page of that code; nothing is routed.
    case EFaultKind::KStatus:
        reply.FResponse = THttpResponse::Html(
            ErrorPage(fault.FValue, QString::fromLatin1(THttpResponse::ReasonPhrase(fault.FValue))), fault.FValue);
        return reply;
    case EFaultKind::KRedirect: {
        // The next hop asks for one redirect less; the last hop is the real answer.
        TFault next = fault;
        // A loop keeps -1 and so never reaches the end.
        if (next.FValue > 0)
            --next.FValue;
        QByteArray target;
        if (pathForm) {
            // "redirect-0" ends the chain, also for a fault asked for by the whole run.
            target = "/fault/" + next.Name().toUtf8() + request.FTarget;
        } else {
            // Every fault= piece, matched without regard to case, becomes the next hop's name; the
            // other parameters keep their order.
            QList<QByteArray> pieces = request.FQuery.split('&');
            for (QByteArray &piece : pieces)
                if (piece.toLower().startsWith("fault="))
                    piece = "fault=" + next.Name().toUtf8();
            target = request.FPath + '?' + pieces.join('&');
        }
        static const int kCodes[] = {302, 301, 303, 307};
        // The code cycles with the hops left: redirect-3 answers 307, the next hop 303 and the one
        // after that 301, and then redirect-0 gets the real page. A loop (-1, clamped to 0) always
        // answers 302.
        reply.FResponse = THttpResponse::Redirect(Base(request).toUtf8() + target,
                                                  kCodes[qMax(0, fault.FValue) % 4]);
        return reply;
    }
    default:
        break;
    }
    // Big is the only page-level fault. Route builds the 500-entry result page, and MakeBig pads
    // whatever HTML page is still short of 1,000,000 bytes.
    reply.FResponse = Route(request, fault.FKind == EFaultKind::KBig);
    if (fault.FKind == EFaultKind::KBig)
        MakeBig(reply.FResponse);
    // Transport faults leave the response intact; the connection applies them while sending.
    if (fault.IsTransport())
        reply.FTransport = fault;
    // HEAD is routed exactly like GET, and only this flag tells the two apart afterwards. Status
    // and redirect answers return before reaching it.
    if (request.FMethod == "HEAD")
        reply.FResponse.FHeadOnly = true;
    return reply;
}

THttpResponse TSiteHandler::Route(const THttpRequest &request, bool bBig) const
{
    // Only GET and HEAD are served. Any other method gets 405 before any path is looked at, media
    // included.
    if (request.FMethod != "GET" && request.FMethod != "HEAD")
        return THttpResponse::Html(ErrorPage(405, QStringLiteral("Method Not Allowed")), 405);
    const QByteArray path = request.FPath;
    if (path == "/results") {
        TResultPageArgs args;
        // search_query wins over q when both are given.
        args.FKeyword = request.HasParam(QStringLiteral("search_query")) ? request.Param(QStringLiteral("search_query"))
                                                                          : request.Param(QStringLiteral("q"));
        args.FPage = PageNumber(request.Param(QStringLiteral("page")));
        args.FPerPage = FOptions.FPerPage;
        args.FBig = bBig;
        // hl=1 turns highlighting on for one request even when the run leaves it off.
        args.FHighlight = FOptions.FHighlight || request.Param(QStringLiteral("hl")) == u"1"_s;
        return THttpResponse::Html(ResultPage(FCatalog.Search(args.FKeyword), FCatalog.Songs(), args));
    }
    if (path == "/watch") {
        const QString id = request.Param(QStringLiteral("v"));
        const TSiteSong *song = FCatalog.Find(id);
        if (!song)
            return THttpResponse::Html(UnavailableWatchPage(id));
        const QString mode = request.Param(QStringLiteral("map")).toLower();
        // Any other value, or none at all, gives KUrl.
        const EStreamMap map = mode == u"encoded"_s ? EStreamMap::KEncoded
            : mode == u"stream"_s                   ? EStreamMap::KStream
            : mode == u"none"_s                     ? EStreamMap::KNone
                                                  : EStreamMap::KUrl;
        return THttpResponse::Html(WatchPage(*song, Token(song->FId), Base(request), map));
    }
    if (path == "/get_video_info") {
        // An unknown id still answers 200, with the failure inside the form-encoded text.
        const TSiteSong *song = FCatalog.Find(request.Param(QStringLiteral("video_id")));
        THttpResponse r = THttpResponse::Text(InfoAnswer(song, song ? Token(song->FId) : QString()));
        r.FContentType = "application/x-www-form-urlencoded";
        return r;
    }
    // Both stream paths check the same token, carried as t here and as sig in the playback
    // addresses of watch pages.
    if (path == "/get_video")
        return Stream(request, request.Param(QStringLiteral("video_id")), request.Param(QStringLiteral("t")));
    if (path == "/videoplayback")
        return Stream(request, request.Param(QStringLiteral("id")), request.Param(QStringLiteral("sig")));
    if (path == "/download") {
        const TSiteSong *song = FCatalog.Find(request.Param(QStringLiteral("v")));
        if (!song)
            return THttpResponse::Html(ErrorPage(404, QStringLiteral("No such video")), 404);
        return THttpResponse::Html(ServicePage(*song));
    }
    if (path == "/charts") {
        bool ok = false;
        const int c = request.Param(QStringLiteral("c")).toInt(&ok);
        // c is an index into the categories; anything that is not a whole number in range gets
        // 404.
        if (!ok || c < 0 || c >= FCatalog.Categories().size())
            return THttpResponse::Html(ErrorPage(404, QStringLiteral("No such chart")), 404);
        return THttpResponse::Html(ChartPage(FCatalog.Categories().at(c), c, FCatalog.Chart(c),
                                             PageNumber(request.Param(QStringLiteral("p"))),
                                             FOptions.FChartPerPage));
    }
    if (path == "/hot")
        return THttpResponse::Html(HotPage(FCatalog.Hot(FOptions.FHotCount)));
    if (path == "/info")
        return THttpResponse::Html(InfoPage());
    if (path == "/update")
        return Update(request);
    if (path == "/redirect") {
        const QString action = request.Param(QStringLiteral("ACTION")).toLower();
        // Only known page names are followed, lowercased. Anything else, an empty ACTION included,
        // goes to /home.
        const QByteArray to = NamedPage(action).isEmpty() ? QByteArray("/home") : '/' + action.toUtf8();
        return THttpResponse::Redirect(Base(request).toUtf8() + to);
    }
    if (path.startsWith("/media/")) {
        // The rest of the path is taken as a clip's file name, and no token is checked on this
        // path.
        const TMediaClip *clip = FMedia.ClipByFileName(QString::fromUtf8(path.mid(7)));
        if (!clip)
            return THttpResponse::Html(ErrorPage(404, QStringLiteral("Not Found")), 404);
        return Media(request, *clip);
    }
    if (path.startsWith("/thumbs/") && path.endsWith(".jpg")) {
        // A video's thumbnail by its id, or one of the pictures by its key ("t3").
        const QString name = QString::fromUtf8(path.mid(8, path.size() - 12));
        // A name that is a catalog id is looked up only as a video, even if it also matches a key.
        const TThumb *thumb = FCatalog.Find(name) ? FThumbs.ForVideo(name) : FThumbs.ForKey(name);
        if (!thumb)
            return THttpResponse::Html(ErrorPage(404, QStringLiteral("Not Found")), 404);
        THttpResponse r;
        r.FContentType = "image/jpeg";
        r.FBody = thumb->FBytes;
        return r;
    }
    if (path == "/")
        return THttpResponse::Html(NamedPage(QStringLiteral("home")));
    // Other paths are page names without the leading slash, so "/Help" shows the help page;
    // unknown names get 404.
    const QString named = NamedPage(QString::fromUtf8(path.mid(1)));
    if (!named.isEmpty())
        return THttpResponse::Html(named);
    return THttpResponse::Html(ErrorPage(404, QStringLiteral("Not Found")), 404);
}

// Refusals come in this order: an unknown id gets 404, an empty or wrong token 403, and a song
// without a clip 500. Only then does Media handle ranges.
THttpResponse TSiteHandler::Stream(const THttpRequest &request, const QString &strId, const QString &strToken) const
{
    const TSiteSong *song = FCatalog.Find(strId);
    if (!song)
        return THttpResponse::Html(ErrorPage(404, QStringLiteral("No such video")), 404);
    if (strToken.isEmpty() || strToken != Token(song->FId))
        return THttpResponse::Html(ErrorPage(403, QStringLiteral("Forbidden")), 403);
    const TMediaClip *clip = StreamClip(song->FMedia);
    if (!clip)
        return THttpResponse::Html(ErrorPage(500, QStringLiteral("Media missing")), 500);
    return Media(request, *clip);
}

const TMediaClip *TSiteHandler::StreamClip(const QString &strKey) const
{
    // A revision of 0 or below serves the song's own clip.
    if (FOptions.FMediaRevision <= 0)
        return FMedia.Clip(strKey);
    // Otherwise the sorted keys form a ring and the song gets the clip that lies FMediaRevision
    // places further on. With keys a, b, c and revision 1, a song of b gets c and a song of c gets
    // a. A revision that is a multiple of the key count gives back the song's own clip.
    QStringList keys = FMedia.Keys();
    keys.sort();
    const qsizetype at = keys.indexOf(strKey);
    // A song whose key is not in the cache gets no clip, which Stream answers with 500.
    if (at < 0 || keys.isEmpty())
        return nullptr;
    return FMedia.Clip(keys.at((at + FOptions.FMediaRevision) % keys.size()));
}

THttpResponse TSiteHandler::Media(const THttpRequest &request, const TMediaClip &clip) const
{
    THttpResponse r;
    r.FContentType = clip.FContentType;
    // Validators, so that a client can tell whether a partial file is still this one. The
    // date stands for the revision of the media.
    const QByteArray lastModified =
        QLocale::c()
            .toString(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addDays(FOptions.FMediaRevision),
                      QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
            .toLatin1();
    // With FNoRanges neither Accept-Ranges nor ETag is sent, and the Range header is ignored
    // below.
    if (!FOptions.FNoRanges) {
        r.FHeaders.append({QByteArray("Accept-Ranges"), QByteArray("bytes")});
        r.FHeaders.append({QByteArray("ETag"), clip.FETag});
    }
    r.FHeaders.append({QByteArray("Last-Modified"), lastModified});
    const qint64 size = clip.FBytes.size();
    qint64 from = 0, to = size - 1;
    bool bad = false;
    // A range with If-Range is answered only while the validator still names this file.
    const QByteArray ifRange = request.Header("If-Range");
    // An If-Range that matches neither validator means the client's partial copy is another file.
    // The range is then dropped and the whole file goes out with 200, even if the range is
    // malformed.
    const bool rangeAllowed = !FOptions.FNoRanges && (ifRange.isEmpty() || ifRange == clip.FETag || ifRange == lastModified);
    // For 1000 bytes and "bytes=-200" the answer is 206 with Content-Range "bytes 800-999/1000"
    // and a 200-byte body.
    if (rangeAllowed && ParseRange(request.Header("Range"), size, from, to, bad)) {
        r.FStatus = 206;
        r.FHeaders.append({"Content-Range", QByteArray("bytes ") + QByteArray::number(from) + '-'
                                                + QByteArray::number(to) + '/' + QByteArray::number(size)});
        r.FBody = clip.FBytes.mid(from, to - from + 1);
    } else if (rangeAllowed && bad) {
        r = THttpResponse::Html(ErrorPage(416, QStringLiteral("Range Not Satisfiable")), 416);
        r.FHeaders.append({QByteArray("Content-Range"), "bytes */" + QByteArray::number(size)});
    } else {
        r.FBody = clip.FBytes; // shared, not copied
    }
    return r;
}

THttpResponse TSiteHandler::Update(const THttpRequest &request) const
{
    // The update reply: name=value lines; a query can change what it says, for tests.
    auto value = [&](const char *name, const QString &fallback) {
        const QString key = QString::fromLatin1(name);
        return request.HasParam(key) ? request.Param(key) : fallback;
    };
    QByteArray text;
    // The first four lines always appear, in this order, each taking its query parameter of the
    // same name when present and the option otherwise, e.g. "?result=2" makes the Result line read
    // 2.
    text += "magicword=" + value("magic", FOptions.FMagicWord).toUtf8() + "\r\n";
    text += "Result=" + value("result", QString::number(FOptions.FUpdateResult)).toUtf8() + "\r\n";
    text += "info=" + value("info", FOptions.FUpdateInfo).toUtf8() + "\r\n";
    text += "page=" + value("page", FOptions.FUpdatePage).toUtf8() + "\r\n";
    // Banner.Text appears only when the banner parameter gives a non-empty text.
    const QString banner = value("banner", QString());
    if (!banner.isEmpty())
        text += "Banner.Text=" + banner.toUtf8() + "\r\n";
    // Further lines as they stand ("\n" between them), e.g. "__MODIFY__." settings.
    const QString extra = value("extra", QString());
    // Empty lines are dropped, and each kept line ends in CRLF like the rest.
    for (const QString &line : extra.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        text += line.toUtf8() + "\r\n";
    return THttpResponse::Text(text);
}

} // namespace velmaro::site
