#pragma once

#include "core/net/DownloaderDef.h"
#include "core/net/FetchLimits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// What one fetch asks for and what becomes of its answer: the one request of the program's
// fetchers. The page fetcher (TSingleDownloader) and the download task fill it from their
// properties; the transfer (CurlRequest.h) turns it into the HTTP request and the fetch worker
// (FetchWorker.h) runs it.
namespace velmaro {

class TRateLimit;

struct TFetchRequest {
    // The request.
    QString URL;          // "http://" or "https://", host (optionally ":port") and path
    QString AcceptTypes;  // one accept type; empty is sent as "*"
    QString Agent;        // empty: no User-Agent header
    QString Referer;      // empty: no Referer header
    QString UserName;
    QString Password;
    QByteArray Body;      // non-empty makes the request a POST
    // Header lines sent with a body ("Name: value", CR LF separated); empty: a URL-encoded form.
    QString ContentType;
    // False asks every cache on the way for a fresh answer ("Cache-Control: no-cache" and
    // "Pragma: no-cache").
    bool UseCache = false;
    // Whether that request goes over TLS too. A page fetch leaves it out there (no cache on the
    // way keeps secure answers); a download task sends it on every scheme.
    bool ReloadOverTls = true;
    QStringList ExtraHeaders; // further header lines; the worker sets a range here itself
    int StallSeconds = 60;    // a transfer that receives nothing for this long fails
    // A transfer not done this many seconds after it began fails (0: no deadline). The worker
    // sets it from Limits.
    qint64 DeadlineSeconds = 0;
    // The body bytes are passed on only as this cap allows (none: as fast as they come). Time
    // spent waiting for it counts neither against the deadline nor as a stall.
    std::shared_ptr<TRateLimit> RateLimit;

    // The answer.
    bool ToFile = false;      // into FileName, else returned as text
    QString FileName;
    bool BinaryData = false;  // an answer without a Content-Length is not read at all
    THttpCharset Charset = KAnsi; // the decoding of a text answer
    // Text: at most MaxPageBytes within PageSeconds. File: at most MaxMediaBytes, announced or
    // received, within MediaSeconds() of the announced length.
    TFetchLimits Limits;

    // How the worker reports. Trace lines go to OnLog on the worker's thread; a download task
    // traces every step of the request, a page fetch only the verb and the outcome of the
    // set-up. Progress is handed over at most once per ReportMs (0: with every chunk).
    TOnLog OnLog;
    bool DetailedTrace = true;
    qint64 ReportMs = 33;
};

} // namespace velmaro
