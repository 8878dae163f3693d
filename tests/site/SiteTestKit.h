#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Small tools for the site suites: a raw HTTP client that shows exactly what came over the
// wire, the shipped settings, and the regular-expression matching the program applies to them.
namespace velmaro::test {

struct RawReply {
    bool FConnected = false;
    bool FHeadComplete = false;
    int FStatus = 0;
    QMap<QByteArray, QByteArray> FHeaders; // names in lower case
    QByteArray FBody;                       // everything after the head until the server closed
    bool FClosedByServer = false;           // false when the wait ran out first
    qint64 FMillis = 0;                     // from sending to the end

    qint64 ContentLength() const { return FHeaders.value("content-length", "-1").toLongLong(); }
};

// GET (or another verb) of a path on 127.0.0.1:port; reads until the server closes or timeout.
RawReply RawRequest(quint16 port, const QByteArray &target, const QByteArray &method = "GET",
                    const QList<QPair<QByteArray, QByteArray>> &headers = {}, int timeoutMs = 20000);

// Runs curl (an independent client) and returns its exit code; body into *pBody.
int Curl(const QStringList &args, QByteArray *pBody = nullptr, int timeoutMs = 60000);

// Section [setting] of build/bin/const.dat, keys as written.
QMap<QString, QString> ShippedSettings();

// Group 1 of every successive match (PCRE2, UTF mode, any line end; bDotAllLazy adds
// "dot matches line ends" and "lazy quantifiers"), as the program applies its patterns.
QStringList MatchAll(const QString &pattern, const QString &subject, bool bDotAllLazy);
// Group 1 of the first match, or a null string without one.
QString MatchFirst(const QString &pattern, const QString &subject, bool bDotAllLazy = false);

// "+" to space and "%xx" to bytes, UTF-8.
QString FormDecode(const QString &text);

// Runs ffprobe on a file: "codec_name|sample_rate|channels|duration" of its first audio stream,
// empty when ffprobe finds none.
QString ProbeAudio(const QString &path);

} // namespace velmaro::test

namespace velmaro::test {
// Form encoding of the UTF-8 bytes as the program sends keywords: letters, digits and
// * @ . _ - $ ! ' ( ) stay, space becomes "+", other bytes "%xx" in lower case.
QString FormEncode(const QString &text);
// "&quot;", "&#39;", "&amp;" replaced in this order, as the program reads titles.
QString UnescapeHtml(QString text);
} // namespace velmaro::test

#include "SiteSuite.h"

namespace velmaro::test {
// A site suite that asks its site through the raw client.
class SiteKitSuite : public SiteSuite {
protected:
    // A shipped address setting pointed at this suite's site.
    static QString Address(const QString &key);
    // GET of a full address of this site, through the raw client.
    static RawReply Get(const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers = {});
};
} // namespace velmaro::test
