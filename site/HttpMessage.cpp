/*
 * Parses a raw request head into THttpRequest fields and builds THttpResponse records, along with
 * the byte-level form and HTML coding they use. Parse fills the method, the path, the raw query
 * and lower-cased headers. Header, Param and HasParam read those fields afterwards, and the query
 * is split and decoded again on every call. The response builders only fill status, content type,
 * extra headers and body, and ReasonPhrase supplies the text for a status line.
 */
#include "HttpMessage.h"

namespace velmaro::site {

namespace {
// Gives the value of one hexadecimal digit in either case, or -1, which PercentDecode tests to
// leave a '%' undecoded.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray PercentDecode(const QByteArray &text, bool plusIsSpace)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Only form decoding turns '+' into a space. Parse decodes the path with plusIsSpace
        // false, so a '+' in a path stays a plus.
        if (c == '+' && plusIsSpace) {
            out.append(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text.at(i + 1)) >= 0
                   && HexValue(text.at(i + 2)) >= 0) {
            // Two digits make one byte: "%2F" gives 2*16+15 = 47, a '/'. Then i skips both digits.
            out.append(char(HexValue(text.at(i + 1)) * 16 + HexValue(text.at(i + 2))));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}
} // namespace

QByteArray FormDecodeBytes(const QByteArray &text) { return PercentDecode(text, true); }

QByteArray FormEncodeBytes(const QByteArray &bytes)
{
    static const char kHex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || QByteArrayView("*@._-$!'()").contains(char(c))) {
            out.append(char(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            // These are lower-case digits chosen by the high and low nibble, so the byte 0xE9
            // becomes "%e9".
            out.append(kHex[c >> 4]);
            out.append(kHex[c & 15]);
        }
    }
    return out;
}

// The text is encoded as UTF-8 first, so "é" becomes "%c3%a9". The result is pure ASCII, so the
// Latin-1 conversion keeps it byte for byte.
QString FormEncode(const QString &text) { return QString::fromLatin1(FormEncodeBytes(text.toUtf8())); }

QString HtmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += u"&amp;"; break;
        case '<': out += u"&lt;"; break;
        case '>': out += u"&gt;"; break;
        case '"': out += u"&quot;"; break;
        case '\'': out += u"&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

QByteArray THttpRequest::Header(const QByteArray &name) const
{
    // Parse stores names lower-cased, so lowering the requested name makes the lookup ignore case.
    // The first of repeated headers wins, and a missing header gives the same empty array as an
    // empty value.
    const QByteArray lower = name.toLower();
    for (const auto &h : FHeaders)
        if (h.first == lower)
            return h.second;
    return {};
}

QString THttpRequest::Param(const QString &name) const
{
    for (const QByteArray &piece : FQuery.split('&')) {
        const qsizetype eq = piece.indexOf('=');
        const QByteArray key = eq < 0 ? piece : piece.left(eq);
        // Keys are decoded before comparing, so "na%6De=x" answers Param("name"). A piece without
        // '=' matches with an empty value.
        if (QString::fromUtf8(FormDecodeBytes(key)).compare(name, Qt::CaseInsensitive) == 0)
            return eq < 0 ? QString() : QString::fromUtf8(FormDecodeBytes(piece.mid(eq + 1)));
    }
    return {};
}

bool THttpRequest::HasParam(const QString &name) const
{
    for (const QByteArray &piece : FQuery.split('&')) {
        const qsizetype eq = piece.indexOf('=');
        const QByteArray key = eq < 0 ? piece : piece.left(eq);
        if (QString::fromUtf8(FormDecodeBytes(key)).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool THttpRequest::Parse(const QByteArray &head)
{
    // Lines may end in CR LF. Trimming the request line and each header name and value drops the
    // CR, and a blank "\r" line has no colon and is skipped.
    QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> first = lines.takeFirst().trimmed().split(' ');
    // The request line needs exactly three parts separated by single spaces, as in "GET /a?b=1
    // HTTP/1.1". A doubled space yields an empty part and fails the count.
    if (first.size() != 3 || !first.at(2).startsWith("HTTP/1."))
        return false;
    FMethod = first.at(0);
    FTarget = first.at(1);
    FVersion = first.at(2);
    // An absolute target (a proxy-style request) is reduced to its path.
    QByteArray target = FTarget;
    if (target.startsWith("http://")) {
        const qsizetype slash = target.indexOf('/', 7);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    if (!target.startsWith('/'))
        return false;
    FTarget = target;
    const qsizetype q = target.indexOf('?');
    // FPath is decoded, but FQuery stays raw so that Param splits on '&' before decoding, and a
    // "%26" inside a value does not split it.
    FPath = PercentDecode(q < 0 ? target : target.left(q), false);
    FQuery = q < 0 ? QByteArray() : target.mid(q + 1);
    const qsizetype hash = FQuery.indexOf('#');
    if (hash >= 0)
        FQuery.truncate(hash);
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped rather than rejecting the
        // request.
        if (colon <= 0)
            continue;
        FHeaders.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

THttpResponse THttpResponse::Html(const QString &html, int status)
{
    THttpResponse r;
    r.FStatus = status;
    r.FBody = html.toUtf8();
    return r;
}

THttpResponse THttpResponse::Text(const QByteArray &text, int status)
{
    THttpResponse r;
    r.FStatus = status;
    r.FContentType = "text/plain; charset=utf-8";
    r.FBody = text;
    return r;
}

THttpResponse THttpResponse::Redirect(const QByteArray &location, int status)
{
    // The location is HTML-escaped inside the link, while the Location header below carries it
    // unchanged.
    THttpResponse r = Html(QStringLiteral("<html><body><a href=\"%1\">moved</a></body></html>")
                               .arg(HtmlEscape(QString::fromLatin1(location))),
                           status);
    r.FHeaders.append({"Location", location});
    return r;
}

QByteArray THttpResponse::ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Unlisted codes get this generic phrase, so every status still yields a status line.
    default: return "Status";
    }
}

} // namespace velmaro::site
