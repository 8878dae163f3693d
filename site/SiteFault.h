#pragma once

#include <QString>

// Ways the site can misbehave, asked for per request ("fault=MODE" in the query, or a path
// that starts with "/fault/MODE/") or per run ("--fault MODE").
//   drop           headers with the true Content-Length, half the body, then the connection closes
//   length-long    Content-Length larger than the body; the connection closes after the body
//   length-none    no Content-Length; the end of the body is the end of the connection
//   slow[-N]       the body trickles at N bytes a second (default 16384)
//   stall          headers, then nothing until the client gives up (or five minutes pass)
//   error          HTTP 500;  status-N: HTTP N
//   redirect[-N]   a chain of N redirects (default 3) before the real answer; redirect-loop never ends
//   big            a result page of 500 entries (about 1 MB); other pages padded to 1 MB
namespace velmaro::site {

enum class EFaultKind { KNone, KDrop, KLengthLong, KLengthNone, KSlow, KStall, KStatus, KRedirect, KBig };

struct TFault {
    EFaultKind FKind = EFaultKind::KNone;
    int FValue = 0; // bytes a second, status code, or redirects left (-1: endless)

    static TFault Parse(const QString &strText, bool *pOk = nullptr);
    QString Name() const;
    bool IsTransport() const; // carried out by the connection rather than by the pages
};

} // namespace velmaro::site
