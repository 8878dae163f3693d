#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Plain HTTP request and response records of the stand-in site, and the form coding its
// addresses use. Kept free of sockets so pages can be built and checked without a network.
namespace velmaro::site {

struct THttpRequest {
    QByteArray FMethod;   // "GET", "HEAD", ...
    QByteArray FTarget;   // as sent: path and query
    QByteArray FPath;     // without the query, percent-decoded
    QByteArray FQuery;    // raw text after "?", empty when none
    QByteArray FVersion;  // "HTTP/1.0" or "HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> FHeaders; // names in lower case

    QByteArray Header(const QByteArray &name) const;
    // First query value of the name (names compared without case), form-decoded UTF-8.
    QString Param(const QString &name) const;
    bool HasParam(const QString &name) const;
    // Parses a request head (up to the blank line). False on a malformed request line.
    bool Parse(const QByteArray &head);
};

struct THttpResponse {
    int FStatus = 200;
    QByteArray FContentType = "text/html; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> FHeaders; // extra headers
    QByteArray FBody;
    bool FHeadOnly = false;

    static THttpResponse Html(const QString &html, int status = 200);
    static THttpResponse Text(const QByteArray &text, int status = 200);
    static THttpResponse Redirect(const QByteArray &location, int status = 302);
    static QByteArray ReasonPhrase(int status);
};

// "+" to space, "%" and two hexadecimal digits to that byte; a stray "%" stays as it is
// (a server should be lenient with what it accepts).
QByteArray FormDecodeBytes(const QByteArray &text);
// Letters, digits and * @ . _ - $ ! ' ( ) stay, space becomes "+", every other byte "%xx".
QByteArray FormEncodeBytes(const QByteArray &bytes);
QString FormEncode(const QString &text); // of the UTF-8 bytes, as Latin-1 text
// Escapes & < > " ' for HTML text and attribute values.
QString HtmlEscape(const QString &text);

} // namespace velmaro::site
