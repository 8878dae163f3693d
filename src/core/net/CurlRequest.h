#pragma once

#include "core/net/FetchRequest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

// The one HTTP request builder of the program's fetchers, over a libcurl easy handle driven by
// a multi handle so that a stop request from another thread cuts a transfer at once, even
// while the server is silent.
namespace velmaro {

// "http://host/path" split the way the fetchers read an address: the scheme prefix is
// compared without regard to case ("https://" means TLS), the host runs to the first "/" and
// the path is the rest with the "/" (a query stays in it). An address without a scheme is
// plain HTTP; one without a "/" after the host has the path "/".
struct TFetchUrl {
    bool Secure = false;
    QString Host; // may carry ":port"
    QString Path;
};
TFetchUrl SplitFetchUrl(const QString &strURL);

// Whether the host part is one curl may be given: a name or address, optionally ":port".
bool IsValidFetchHost(const QString &strHost);

// The address handed to libcurl: scheme, host and the path with blanks, control and non-ASCII
// bytes percent-encoded (existing escapes are kept).
QByteArray BuildCurlUrl(const TFetchUrl &url);

// The header lines of a request besides those libcurl writes itself (User-Agent, Referer,
// Authorization, Content-Length): the accept type, the reload request, the extra lines and,
// with a body, its content type.
QStringList RequestHeaderLines(const TFetchRequest &request);

class TCurlTransfer {
public:
    // Once the final answer's headers are in (after redirects), before any body byte is
    // handed on: whether a Content-Length came and its value. Returning false ends the
    // transfer without reading the body.
    using THeadersFn = std::function<bool(bool bHasLength, qint64 iLength)>;
    // One received piece of the body, never more than KChunkSize bytes. Returning false ends
    // the transfer.
    using TChunkFn = std::function<bool(const char *data, std::size_t size)>;

    static constexpr long KChunkSize = 16384;

    TCurlTransfer();
    ~TCurlTransfer();
    TCurlTransfer(const TCurlTransfer &) = delete;
    TCurlTransfer &operator=(const TCurlTransfer &) = delete;

    // Runs the request to its end on the calling thread. True when the transfer completed
    // (whatever the HTTP status) and no callback ended it.
    bool Perform(const TFetchRequest &request, const THeadersFn &onHeaders,
                 const TChunkFn &onChunk);

    // Moves the deadline of the running Perform (seconds from its start, 0: none); for the
    // callbacks, once the headers tell how much is to come.
    void SetDeadlineSeconds(qint64 iSeconds) { FDeadlineMs = iSeconds > 0 ? iSeconds * 1000 : 0; }

    // Thread-safe: ends a running Perform (or the next one) as soon as possible.
    void Cancel();
    bool IsCancelled() const { return FCancelled.load(std::memory_order_acquire); }

    // Why the last Perform failed, for trace lines.
    QString ErrorText() const { return FError; }
    // The status of the final answer; known from the headers callback on.
    long ResponseCode() const { return FResponseCode; }
    // A header of the final answer (after redirects), trimmed; empty when it did not come.
    // Readable from the headers callback on.
    QByteArray ResponseHeader(const QByteArray &name) const;

private:
    static std::size_t WriteCallback(char *ptr, std::size_t size, std::size_t nmemb, void *user);
    static std::size_t HeaderCallback(char *ptr, std::size_t size, std::size_t nmemb, void *user);
    bool DeliverHeaders();

    void *FMulti = nullptr; // CURLM*, made once so Cancel can wake it from any thread
    void *FEasy = nullptr;  // CURL* of the running Perform
    std::atomic<bool> FCancelled{false};
    // A wait for the rate limit, which Cancel() ends: while a transfer is paused its socket may
    // stay readable, so waiting on the transfer handle would return at once, again and again.
    std::mutex FWaitLock;
    std::condition_variable FWaitWake;
    const THeadersFn *FOnHeaders = nullptr;
    const TChunkFn *FOnChunk = nullptr;
    qint64 FChunks = 0; // pieces handed on, to see whether a perform call moved data
    bool FHeadersDelivered = false;
    bool FStoppedByCaller = false;
    QString FError;
    long FResponseCode = 0;
    QList<QByteArray> FHeaderLines; // of the latest answer
    qint64 FDeadlineMs = 0;         // of the running Perform, from its start; 0: none
    TRateLimit *FRateLimit = nullptr; // of the running Perform
    qint64 FPauseMs = 0;              // > 0: the body waits this long for the cap
};

} // namespace velmaro
