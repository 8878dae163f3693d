#include "core/net/CurlRequest.h"

#include "core/net/RateLimit.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace velmaro {

// libcurl hands the write callback at most CURL_MAX_WRITE_SIZE bytes of body at a time; the
// one-report-per-chunk rule of the fetchers rests on that.
static_assert(TCurlTransfer::KChunkSize == CURL_MAX_WRITE_SIZE);

namespace {

void EnsureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A CA bundle the user (or a test) points at; libcurl itself only reads its built-in path.
QByteArray CaBundleFromEnvironment()
{
    for (const char *name : {"VELMARO_CA_BUNDLE", "CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        const QByteArray value = qgetenv(name);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

struct TSList {
    curl_slist *list = nullptr;
    ~TSList() { curl_slist_free_all(list); }
    bool Add(const QString &strLine)
    {
        curl_slist *next = curl_slist_append(list, strLine.toUtf8().constData());
        if (!next)
            return false;
        list = next;
        return true;
    }
};

} // namespace

TFetchUrl SplitFetchUrl(const QString &strURL)
{
    TFetchUrl url;
    QString rest = strURL;
    const QString lower = strURL.toLower();
    if (lower.startsWith(u"http://")) {
        rest = strURL.mid(7);
    } else if (lower.startsWith(u"https://")) {
        rest = strURL.mid(8);
        url.Secure = true;
    }
    qsizetype cut = rest.indexOf(u'/');
    const qsizetype query = rest.indexOf(u'?');
    if (query >= 0 && (cut < 0 || query < cut)) {
        url.Host = rest.left(query);
        url.Path = u'/' + rest.mid(query);
    } else if (cut < 0) {
        url.Host = rest;
        url.Path = QStringLiteral("/");
    } else {
        url.Host = rest.left(cut);
        url.Path = rest.mid(cut);
    }
    return url;
}

bool IsValidFetchHost(const QString &strHost)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:\[[0-9A-Fa-f:.]+\]|[^\x00-\x20/?#@:\[\]\\%"<>^`{|}\x7f]+)(?::[0-9]{1,5})?$)"));
    return pattern.match(strHost).hasMatch();
}

QByteArray BuildCurlUrl(const TFetchUrl &url)
{
    QByteArray out = url.Secure ? QByteArrayLiteral("https://") : QByteArrayLiteral("http://");
    out += url.Host.toUtf8();
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray path = url.Path.toUtf8();
    out.reserve(out.size() + path.size());
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unsafe = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>'
            || c == '\\' || c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
        if (unsafe) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

QStringList RequestHeaderLines(const TFetchRequest &request)
{
    QStringList lines;
    lines << QStringLiteral("Accept: ") + (request.AcceptTypes.isEmpty() ? QStringLiteral("*") : request.AcceptTypes);
    if (!request.UseCache && (request.ReloadOverTls || !SplitFetchUrl(request.URL).Secure))
        lines << QStringLiteral("Cache-Control: no-cache") << QStringLiteral("Pragma: no-cache");
    lines << request.ExtraHeaders;
    if (!request.Body.isEmpty()) {
        const QString type = request.ContentType.isEmpty()
            ? QStringLiteral("Content-Type: application/x-www-form-urlencoded")
            : request.ContentType;
        lines << QString(type).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n', Qt::SkipEmptyParts);
    }
    return lines;
}

TCurlTransfer::TCurlTransfer()
{
    EnsureCurlInitialised();
    FMulti = curl_multi_init();
}

TCurlTransfer::~TCurlTransfer()
{
    if (FMulti)
        curl_multi_cleanup(static_cast<CURLM *>(FMulti));
}

void TCurlTransfer::Cancel()
{
    {
        // Under the lock: a waiter that has just found the flag unset is sure to be woken.
        const std::lock_guard<std::mutex> guard(FWaitLock);
        FCancelled.store(true, std::memory_order_release);
    }
    FWaitWake.notify_all();
    if (FMulti)
        curl_multi_wakeup(static_cast<CURLM *>(FMulti));
}

QByteArray TCurlTransfer::ResponseHeader(const QByteArray &name) const
{
    for (const QByteArray &line : FHeaderLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

std::size_t TCurlTransfer::HeaderCallback(char *ptr, std::size_t size, std::size_t nmemb, void *user)
{
    auto *self = static_cast<TCurlTransfer *>(user);
    const std::size_t bytes = size * nmemb;
    const QByteArray line = QByteArray(ptr, qsizetype(bytes)).trimmed();
    // Every answer of a redirect chain starts with its status line: only the last one counts.
    if (line.startsWith("HTTP/"))
        self->FHeaderLines.clear();
    else if (!line.isEmpty() && self->FHeaderLines.size() < 200)
        self->FHeaderLines.append(line);
    return bytes;
}

bool TCurlTransfer::DeliverHeaders()
{
    FHeadersDelivered = true;
    curl_easy_getinfo(static_cast<CURL *>(FEasy), CURLINFO_RESPONSE_CODE, &FResponseCode);
    curl_off_t length = -1;
    curl_easy_getinfo(static_cast<CURL *>(FEasy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (FOnHeaders && *FOnHeaders && !(*FOnHeaders)(length >= 0, length >= 0 ? qint64(length) : 0)) {
        FStoppedByCaller = true;
        return false;
    }
    return true;
}

std::size_t TCurlTransfer::WriteCallback(char *ptr, std::size_t size, std::size_t nmemb, void *user)
{
    auto *self = static_cast<TCurlTransfer *>(user);
    const std::size_t bytes = size * nmemb;
    if (self->IsCancelled())
        return 0;
    // An exception must not unwind through libcurl: it would leave the request attached
    // and its connection open. It ends the transfer like a refusing receiver.
    try {
        if (!self->FHeadersDelivered && !self->DeliverHeaders())
            return 0;
        if (bytes == 0)
            return 0;
        // Held back while the cap says wait; libcurl hands the same bytes again once the
        // transfer is let go on.
        if (self->FRateLimit) {
            const qint64 wait = self->FRateLimit->Take(qint64(bytes));
            if (wait > 0) {
                self->FPauseMs = wait;
                return CURL_WRITEFUNC_PAUSE;
            }
        }
        ++self->FChunks;
        if (self->FOnChunk && *self->FOnChunk && !(*self->FOnChunk)(ptr, bytes)) {
            self->FStoppedByCaller = true;
            return 0;
        }
    } catch (...) {
        self->FStoppedByCaller = true;
        self->FError = QStringLiteral("a receiver failed");
        return 0;
    }
    return bytes;
}

bool TCurlTransfer::Perform(const TFetchRequest &request, const THeadersFn &onHeaders,
                            const TChunkFn &onChunk)
{
    FError.clear();
    FResponseCode = 0;
    FHeadersDelivered = false;
    FStoppedByCaller = false;
    FHeaderLines.clear();
    FRateLimit = request.RateLimit.get();
    FPauseMs = 0;
    SetDeadlineSeconds(request.DeadlineSeconds);
    QElapsedTimer started;
    started.start();
    qint64 pausedMs = 0; // waited for the cap: not part of the deadline
    const auto elapsed = [&] { return started.elapsed() - pausedMs; };
    bool timedOut = false;
    if (!FMulti) {
        FError = QStringLiteral("no transfer handle");
        return false;
    }
    if (IsCancelled()) {
        FError = QStringLiteral("stopped");
        return false;
    }
    const TFetchUrl url = SplitFetchUrl(request.URL);
    if (!IsValidFetchHost(url.Host)) {
        FError = QStringLiteral("bad host \"%1\"").arg(url.Host);
        return false;
    }

    CURL *easy = curl_easy_init();
    if (!easy) {
        FError = QStringLiteral("no request handle");
        return false;
    }
    FEasy = easy;
    FOnHeaders = &onHeaders;
    FOnChunk = &onChunk;

    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray curlUrl = BuildCurlUrl(url);
    const QByteArray agent = request.Agent.toUtf8();
    const QByteArray referer = request.Referer.toUtf8();
    const QByteArray user = request.UserName.toUtf8();
    const QByteArray password = request.Password.toUtf8();
    const QByteArray caBundle = CaBundleFromEnvironment();

    TSList headers;
    bool ok = true;
    for (const QString &line : RequestHeaderLines(request))
        ok = ok && headers.Add(line);

    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A stop during a slow name lookup leaves the resolver thread to finish on its own
    // instead of waiting for it, so a stop takes effect at once in that step too.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    ok = ok && curl_easy_setopt(easy, CURLOPT_URL, curlUrl.constData()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, KChunkSize);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TCurlTransfer::WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TCurlTransfer::HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    // The chain is verified; a certificate issued for another name is accepted.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    if (!caBundle.isEmpty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, caBundle.constData());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    if (request.StallSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(request.StallSeconds));
    }
    if (!agent.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.constData());
    if (!referer.isEmpty())
        curl_easy_setopt(easy, CURLOPT_REFERER, referer.constData());
    if (!user.isEmpty())
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
    if (!password.isEmpty())
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
    if (!request.Body.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.Body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.Body.constData());
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);

    auto *multi = static_cast<CURLM *>(FMulti);
    bool done = false;
    CURLcode result = CURLE_OK;
    if (!ok) {
        FError = QStringLiteral("request not set up");
    } else if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        FError = QStringLiteral("request not added");
        ok = false;
    } else {
        while (!IsCancelled()) {
            // An overall deadline: the stall limit alone lets a trickle of bytes go on for ever.
            if (FDeadlineMs > 0 && elapsed() >= FDeadlineMs) {
                timedOut = true;
                break;
            }
            int running = 0;
            const qint64 before = FChunks;
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            const bool gotData = FChunks != before;
            int queued = 0;
            while (CURLMsg *msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    result = msg->data.result;
                    done = true;
                }
            }
            if (done || IsCancelled())
                break;
            if (FPauseMs > 0) {
                // The cap's turn: a paused transfer reads nothing, so this wait is the cap's
                // alone; Cancel() still ends it at once. Then the held bytes are offered again
                // (the write callback runs inside curl_easy_pause and may pause once more).
                QElapsedTimer waited;
                waited.start();
                {
                    std::unique_lock<std::mutex> lock(FWaitLock);
                    FWaitWake.wait_for(lock, std::chrono::milliseconds(FPauseMs), [this] { return IsCancelled(); });
                }
                FPauseMs = 0;
                pausedMs += waited.elapsed();
                if (IsCancelled())
                    break;
                if (curl_easy_pause(easy, CURLPAUSE_CONT) != CURLE_OK)
                    break;
                continue;
            }
            // One call reads one chunk; while data flows the next call needs no wait.
            if (gotData)
                continue;
            // Cancel() wakes this wait; the timeout only bounds the worst case.
            const qint64 left = FDeadlineMs > 0 ? FDeadlineMs - elapsed() : 1000;
            if (curl_multi_poll(multi, nullptr, 0, int(std::clamp<qint64>(left, 1, 1000)), nullptr) != CURLM_OK)
                break;
        }
        curl_multi_remove_handle(multi, easy);
    }
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &FResponseCode);

    bool success = ok && done && result == CURLE_OK && !FStoppedByCaller && !IsCancelled();
    if (success && !FHeadersDelivered) {
        try {
            success = DeliverHeaders(); // an answer without a body
        } catch (...) {
            success = false;
            FError = QStringLiteral("a receiver failed");
        }
    }
    if (!success && FError.isEmpty()) {
        if (timedOut)
            FError = QStringLiteral("not done within %1 seconds").arg(FDeadlineMs / 1000);
        else if (IsCancelled())
            FError = QStringLiteral("stopped");
        else if (FStoppedByCaller)
            FError = QStringLiteral("ended by the receiver");
        else if (errorBuffer[0])
            FError = QString::fromUtf8(errorBuffer);
        else
            FError = QString::fromUtf8(curl_easy_strerror(result));
    }
    curl_easy_cleanup(easy);
    FEasy = nullptr;
    FOnHeaders = nullptr;
    FOnChunk = nullptr;
    FRateLimit = nullptr;
    return success;
}

} // namespace velmaro
