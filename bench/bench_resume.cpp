// velmaro-bench resume: a 200 MiB media file fetched by the download worker, stopped at half
// and continued by a second worker (a range request), against the curl command line continuing
// the same partial file with "-C -" in the same run. Also counts what the server sent after
// the stop, which should be the remainder and little more.
#include "Bench.h"
#include "LoopbackServer.h"

#include "core/download/HttpDownloadThread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velmaro::bench {

namespace {

constexpr qint64 KMediaSize = qint64(200) << 20;

// A minimal HTTP/1.0 server of one file in memory that honours "Range: bytes=N-" (and an
// If-Range that names its entity tag), one thread per connection, counting the body bytes it
// sent. Fast enough that the clients are measured.
class TRangeServer {
public:
    explicit TRangeServer(QByteArray body) : FBody(std::move(body)) {}

    bool Start() { return FServer.Start(); }

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/media.mp4").arg(FServer.Port()); }
    qint64 Sent() const { return FSent.load(); }
    int RangeRequests() const { return FRanges.load(); }

private:
    static std::string Header(const std::string &request, const char *name)
    {
        std::string lower = request;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const std::string key = std::string("\r\n") + name + ":";
        const size_t at = lower.find(key);
        if (at == std::string::npos)
            return {};
        const size_t from = request.find_first_not_of(' ', at + key.size());
        const size_t to = request.find("\r\n", from);
        return request.substr(from, to - from);
    }

    void Serve(int fd, const std::string &request)
    {
        const qint64 size = FBody.size();
        qint64 from = 0;
        const std::string range = Header(request, "range");
        const std::string ifRange = Header(request, "if-range");
        const bool ranged = range.rfind("bytes=", 0) == 0 && (ifRange.empty() || ifRange == KETag);
        if (ranged) {
            from = std::atoll(range.c_str() + 6);
            ++FRanges;
        }
        char head[512];
        const int headLen = ranged && from < size
            ? std::snprintf(head, sizeof head,
                            "HTTP/1.0 206 Partial Content\r\nContent-Length: %lld\r\nContent-Range: bytes %lld-%lld/%lld\r\n"
                            "ETag: %s\r\nAccept-Ranges: bytes\r\n\r\n",
                            static_cast<long long>(size - from), static_cast<long long>(from),
                            static_cast<long long>(size - 1), static_cast<long long>(size), KETag)
            : std::snprintf(head, sizeof head,
                            "HTTP/1.0 200 OK\r\nContent-Length: %lld\r\nETag: %s\r\nAccept-Ranges: bytes\r\n\r\n",
                            static_cast<long long>(size), KETag);
        if (!ranged || from >= size)
            from = 0;
        bool ok = ::send(fd, head, size_t(headLen), MSG_NOSIGNAL) == headLen;
        while (ok && from < size) {
            const size_t piece = size_t(std::min<qint64>(size - from, qint64(1) << 20));
            const ssize_t sent = ::send(fd, FBody.constData() + from, piece, MSG_NOSIGNAL);
            ok = sent > 0;
            if (ok) {
                from += sent;
                FSent += sent;
            }
        }
        ::close(fd);
    }

    static constexpr const char *KETag = "\"velmaro-bench-1\"";
    const QByteArray FBody;
    std::atomic<qint64> FSent{0};
    std::atomic<int> FRanges{0};
    // Last, so its connections end before the counters and the body go.
    TLoopbackServer FServer{[this](int fd, const std::string &request) { Serve(fd, request); }};
};

// Bytes that do not repeat in short periods, so a file put together wrongly shows.
QByteArray MakeMedia(qint64 iSize)
{
    QByteArray bytes(iSize, Qt::Uninitialized);
    quint64 x = 0x9E3779B97F4A7C15ull;
    auto *words = reinterpret_cast<quint64 *>(bytes.data());
    for (qint64 i = 0; i < iSize / 8; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        words[i] = x;
    }
    return bytes;
}

// One file fetch by the worker into strFile; with iStopAt > 0 the worker is stopped (destroyed
// by its progress handler) once that many bytes are there. Returns the milliseconds, the
// outcome and the bytes received.
struct TWorkerRun {
    double ms = 0;
    bool result = false;
    qint64 readed = 0;
};

TWorkerRun RunWorker(const QString &strUrl, const QString &strFile, qint64 iStopAt)
{
    TWorkerRun run;
    QEventLoop loop;
    std::unique_ptr<THttpDownloadThread> worker;
    TOnWorkerProgressEvent progress = [&](THttpDownloadThread *, const QString &, qint64, qint64 readed) {
        run.readed = readed;
        if (iStopAt > 0 && readed >= iStopAt) {
            worker.reset(); // stops the transfer; nothing more is reported
            loop.quit();
        }
    };
    QElapsedTimer timer;
    timer.start();
    worker = std::make_unique<THttpDownloadThread>(QStringLiteral("*/*"), QString(), strUrl, strFile, QString(), QString(),
                                                   QByteArray(), QString(), false, false, progress,
                                                   TOnWorkerStateChangedEvent(), true, TOnLog(), KAnsi);
    worker->SetOnTerminate([&](THttpDownloadThread *sender) {
        run.result = sender->Result();
        loop.quit();
    });
    loop.exec();
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    worker.reset();
    return run;
}

QByteArray Sha1Of(const QString &strFile)
{
    QFile file(strFile);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

int RunResumeBench(const QStringList &args)
{
    QString targetDir;
    const qsizetype dirAt = args.indexOf(QStringLiteral("--dir"));
    if (dirAt >= 0 && dirAt + 1 < args.size())
        targetDir = args.at(dirAt + 1);
    int repeats = 3;
    const qsizetype rep = args.indexOf(QStringLiteral("--repeat"));
    if (rep >= 0 && rep + 1 < args.size())
        repeats = std::max(1, args.at(rep + 1).toInt());

    const QByteArray media = MakeMedia(KMediaSize);
    const QByteArray wholeSha1 = QCryptographicHash::hash(media, QCryptographicHash::Sha1);
    TRangeServer server(media);
    if (!server.Start()) {
        std::fprintf(stderr, "resume: cannot listen on loopback\n");
        return 1;
    }
    QTemporaryDir folder((targetDir.isEmpty() ? QDir::tempPath() : targetDir) + QStringLiteral("/velmaro-bench-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "resume: no temporary folder\n");
        return 1;
    }
    std::printf("target: %s\n", folder.path().toUtf8().constData());
    Report("file_mib", double(KMediaSize) / double(1 << 20));

    const QString ours = folder.filePath(QStringLiteral("ours.mp4.mtd"));
    const QString theirs = folder.filePath(QStringLiteral("curl.mp4"));
    double bestOurs = -1, bestCurl = -1, worstAfterStop = 0, worstTotal = 0;
    int rangeRequests = 0;
    for (int round = 0; round < repeats; ++round) {
        QFile::remove(ours);
        QFile::remove(ours + QStringLiteral(".resume"));
        const qint64 sentBefore = server.Sent();
        const TWorkerRun first = RunWorker(server.Url(), ours, KMediaSize / 2);
        const qint64 partial = QFileInfo(ours).size();
        if (partial <= 0 || partial >= KMediaSize) {
            std::fprintf(stderr, "resume: the first half was not kept (%lld bytes)\n", static_cast<long long>(partial));
            return 1;
        }
        // curl continues a copy of the very same partial file.
        QFile::remove(theirs);
        if (!QFile::copy(ours, theirs)) {
            std::fprintf(stderr, "resume: cannot copy the partial file\n");
            return 1;
        }
        QThread::msleep(200); // the first connection's last bytes are counted as before the stop
        const qint64 sentAtStop = server.Sent();
        const int rangesBefore = server.RangeRequests();
        const TWorkerRun second = RunWorker(server.Url(), ours, 0);
        const qint64 sentAfterStop = server.Sent() - sentAtStop;
        rangeRequests = server.RangeRequests() - rangesBefore;
        if (!second.result || Sha1Of(ours) != wholeSha1) {
            std::fprintf(stderr, "resume: the continued file is wrong\n");
            return 1;
        }
        QProcess curl;
        QElapsedTimer timer;
        timer.start();
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-C"), QStringLiteral("-"),
                                            QStringLiteral("-o"), theirs, server.Url()});
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
            std::fprintf(stderr, "resume: curl failed\n");
            return 1;
        }
        const double curlMs = double(timer.nsecsElapsed()) / 1e6;
        if (Sha1Of(theirs) != wholeSha1) {
            std::fprintf(stderr, "resume: curl's file is wrong\n");
            return 1;
        }
        bestOurs = bestOurs < 0 ? second.ms : std::min(bestOurs, second.ms);
        bestCurl = bestCurl < 0 ? curlMs : std::min(bestCurl, curlMs);
        // After the stop: what the server sent for the continuation, against what was left
        // when the first worker stopped.
        worstAfterStop = std::max(worstAfterStop, double(sentAfterStop) / double(KMediaSize - first.readed));
        worstTotal = std::max(worstTotal, double(sentAtStop - sentBefore + sentAfterStop) / double(KMediaSize));
        QFile::remove(theirs);
    }
    Report("stopped_at_mib", double(KMediaSize / 2) / double(1 << 20));
    Report("range_requests", rangeRequests);
    Report("continue_ms", bestOurs);
    Report("curl_continue_ms", bestCurl);
    Report("ratio_resume", bestOurs / bestCurl);
    Report("ratio_bytes_after_stop", worstAfterStop);
    Report("ratio_bytes_total", worstTotal);
    return 0;
}

BenchCommand resumeBench("resume", "resume [--repeat N] [--dir FOLDER]  a 200 MiB file stopped at half and continued, against curl -C -",
                         RunResumeBench);

} // namespace

} // namespace velmaro::bench
