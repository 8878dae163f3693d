/*
 * Serves HTTP on the loopback address, with one request and one answer per TCP connection.
 * TSiteServer wraps each accepted socket in a TSiteConnection that it parents. The connection
 * gathers the request head, parses it, asks the shared TSiteHandler for a reply, writes the head
 * and then the body under flow control, and closes. The reply's transport fault changes that path:
 * it can send half the body, a wrong or missing Content-Length, a timed trickle, or nothing after
 * the head. A single-shot watchdog aborts any connection that stops making progress, and each
 * connection deletes itself once its socket disconnects.
 */
#include "SiteServer.h"

#include "SitePages.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <cstdio>

namespace velmaro::site {

namespace {
// A head that still has no blank line past this size gets a 431 answer instead of more waiting.
constexpr qsizetype kMaxHead = 64 * 1024;
constexpr qint64 kChunk = 64 * 1024;
// Pump stops adding chunks once this much is queued in the socket, so a large body is handed over
// as the client reads it rather than all at once.
constexpr qint64 kHighWater = 256 * 1024;
constexpr int kIdleMs = 30000;     // a request head must arrive within this
constexpr int kProgressMs = 120000; // a client that reads nothing for this long is dropped
constexpr int kStallMs = 300000;    // the stall fault holds a connection at most this long
constexpr int kTrickleMs = 50;
} // namespace

// The socket becomes a child, so it is destroyed with the connection. Bytes that arrived before
// readyRead was connected raise no new signal, which is why the constructor ends with a direct
// call.
TSiteConnection::TSiteConnection(QTcpSocket *pSocket, const TSiteHandler &handler, bool bLog, QObject *pParent)
    : QObject(pParent), FSocket(pSocket), FHandler(handler), FLog(bLog)
{
    FSocket->setParent(this);
    connect(FSocket, &QTcpSocket::readyRead, this, &TSiteConnection::OnReadyRead);
    connect(FSocket, &QTcpSocket::bytesWritten, this, &TSiteConnection::OnBytesWritten);
    connect(FSocket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(&FTrickle, &QTimer::timeout, this, &TSiteConnection::OnTrickle);
    connect(&FWatchdog, &QTimer::timeout, this, &TSiteConnection::OnWatchdog);
    FWatchdog.setSingleShot(true);
    // Reads never restart this timer, so the whole head must arrive within kIdleMs of the
    // connection opening.
    FWatchdog.start(kIdleMs);
    if (FSocket->bytesAvailable() > 0)
        OnReadyRead();
}

// FSocket is still alive here, because a child is destroyed only after this body runs. Example:
// 1,000,000 bytes handed to the socket with 200,000 still queued logs 800,000. qMax keeps the
// figure at 0 when queued head bytes outweigh the body bytes sent.
TSiteConnection::~TSiteConnection()
{
    // The body bytes that left (queued but unsent ones do not count), for resume tests.
    if (FLog && FResponding && !FLogTarget.isEmpty())
        std::fprintf(stderr, "  sent %lld body bytes of %s\n",
                     static_cast<long long>(qMax<qint64>(0, FSent - (FSocket ? FSocket->bytesToWrite() : 0))),
                     FLogTarget.constData());
}

void TSiteConnection::OnReadyRead()
{
    if (FResponding) {
        FSocket->readAll(); // a body or pipelined requests: one answer per connection
        return;
    }
    FIn += FSocket->readAll();
    // Both a CRLF blank line and a bare LF one end the head; CRLF is looked for first.
    qsizetype end = FIn.indexOf("\r\n\r\n");
    if (end < 0)
        end = FIn.indexOf("\n\n");
    if (end < 0) {
        // After this answer FResponding is set, so any further bytes are read and dropped.
        if (FIn.size() > kMaxHead) {
            TSiteReply reply;
            reply.FResponse = THttpResponse::Html(ErrorPage(431, QStringLiteral("Request Header Fields Too Large")), 431);
            Respond(reply, "HTTP/1.1");
        }
        return;
    }
    THttpRequest request;
    if (!request.Parse(FIn.left(end))) {
        TSiteReply reply;
        reply.FResponse = THttpResponse::Html(ErrorPage(400, QStringLiteral("Bad Request")), 400);
        Respond(reply, "HTTP/1.1");
        return;
    }
    // FHandler is a reference, so the handler must outlive every connection.
    const TSiteReply reply = FHandler.Handle(request);
    if (FLog) {
        std::fprintf(stderr, "%s %s\n", request.FMethod.constData(), request.FTarget.constData());
        // Media answers: what was asked for and what the answer holds, for resume tests.
        const QByteArray range = request.Header("Range");
        if (!range.isEmpty())
            std::fprintf(stderr, "  range %s -> %d, %lld bytes\n", range.constData(), reply.FResponse.FStatus,
                         static_cast<long long>(reply.FResponse.FBody.size()));
        for (const auto &header : reply.FResponse.FHeaders)
            if (header.first == "Last-Modified") // only media answers carry it
                FLogTarget = "media " + request.FPath;
    }
    Respond(reply, request.FVersion);
}

void TSiteConnection::Respond(const TSiteReply &reply, const QByteArray &version)
{
    // This is set first, so bytes arriving from now on are discarded and no second request is
    // handled.
    FResponding = true;
    const THttpResponse &r = reply.FResponse;
    FFault = reply.FTransport;
    // A head-only answer sends no body, yet the Content-Length below still gives the size of
    // r.FBody.
    FBody = r.FHeadOnly ? QByteArray() : r.FBody;
    // The halving uses integer division: a 10,001-byte body under the drop fault sends 5,000 bytes
    // while Content-Length still says 10,001.
    FLimit = FFault.FKind == EFaultKind::KDrop ? FBody.size() / 2 : FBody.size();

    // Any version other than HTTP/1.0 is answered as HTTP/1.1, including the 400 and 431 answers.
    QByteArray head = (version == "HTTP/1.0" ? QByteArray("HTTP/1.0 ") : QByteArray("HTTP/1.1 "))
        + QByteArray::number(r.FStatus) + ' ' + THttpResponse::ReasonPhrase(r.FStatus) + "\r\n";
    head += "Server: velmaro-site\r\n";
    head += "Content-Type: " + r.FContentType + "\r\n";
    // length-long adds 4096 to the true size. length-none leaves the header out, so the body ends
    // only with the close.
    if (FFault.FKind == EFaultKind::KLengthLong)
        head += "Content-Length: " + QByteArray::number(r.FBody.size() + 4096) + "\r\n";
    else if (FFault.FKind != EFaultKind::KLengthNone)
        head += "Content-Length: " + QByteArray::number(r.FBody.size()) + "\r\n";
    head += "Cache-Control: no-cache\r\n";
    for (const auto &h : r.FHeaders)
        head += h.first + ": " + h.second + "\r\n";
    head += "Connection: close\r\n\r\n";
    FSocket->write(head);

    // The stall fault writes nothing more, and only the watchdog at kStallMs ends it. The slow
    // fault hands the body to OnTrickle.
    if (FFault.FKind == EFaultKind::KStall) {
        FWatchdog.start(kStallMs);
    } else if (FFault.FKind == EFaultKind::KSlow) {
        FWatchdog.start(kProgressMs);
        FTrickle.start(kTrickleMs);
    } else {
        Pump();
    }
}

// Example with a 1 MB body: four 64 KiB chunks go out (with 0, 64, 128 and 192 KiB queued before
// each), the loop stops at 256 KiB queued, and OnBytesWritten calls back in as the client drains.
// An empty body finishes at once.
void TSiteConnection::Pump()
{
    while (FSent < FLimit && FSocket->bytesToWrite() < kHighWater) {
        const qint64 n = qMin(kChunk, FLimit - FSent);
        FSocket->write(FBody.constData() + FSent, n);
        FSent += n;
    }
    if (FSent >= FLimit)
        Finish();
    else
        FWatchdog.start(kProgressMs);
}

void TSiteConnection::OnBytesWritten()
{
    // The paced faults are excluded so that their timer alone sets the rate. The FSent check stops
    // calls after Finish while the tail drains.
    if (FResponding && FFault.FKind != EFaultKind::KSlow && FFault.FKind != EFaultKind::KStall && FSent < FLimit)
        Pump();
}

void TSiteConnection::OnTrickle()
{
    // Example: the default 16384 bytes a second gives 16384 * 50 / 1000 = 819 bytes a tick. Rates
    // under 20 would round to 0, hence the floor of 1.
    const qint64 perTick = qMax<qint64>(1, qint64(FFault.FValue) * kTrickleMs / 1000);
    // Writes happen only while less than four ticks' worth is queued, so a client reading slower
    // than the rate sets the pace. The watchdog is restarted only on a write.
    if (FSocket->bytesToWrite() < perTick * 4) {
        const qint64 n = qMin(perTick, FLimit - FSent);
        FSocket->write(FBody.constData() + FSent, n);
        FSent += n;
        FWatchdog.start(kProgressMs);
    }
    if (FSent >= FLimit) {
        FTrickle.stop();
        Finish();
    }
}

void TSiteConnection::Finish()
{
    // Sends what is buffered, then closes; for the drop fault that is the cut mid-body.
    FWatchdog.start(kProgressMs); // a client that never reads the rest is still let go
    // This waits for the queued bytes to go out and then closes; the disconnected signal then
    // deletes the connection.
    FSocket->disconnectFromHost();
}

void TSiteConnection::OnWatchdog()
{
    FTrickle.stop();
    // abort drops any unsent bytes and closes at once.
    FSocket->abort();
    deleteLater();
}

TSiteServer::TSiteServer(const TSiteHandler &handler, bool bLog, QObject *pParent)
    : QObject(pParent), FHandler(handler), FLog(bLog)
{
    connect(&FServer, &QTcpServer::newConnection, this, &TSiteServer::OnNewConnection);
}

bool TSiteServer::Listen(quint16 iPort, QString *pError)
{
    // Binds only the IPv4 loopback address. Port 0 lets the system choose, and Port then reports
    // the chosen number.
    if (!FServer.listen(QHostAddress::LocalHost, iPort)) {
        if (pError)
            *pError = FServer.errorString();
        return false;
    }
    return true;
}

void TSiteServer::OnNewConnection()
{
    // Drains every pending socket. Each connection is a child of the server and so ends with it.
    while (QTcpSocket *socket = FServer.nextPendingConnection())
        new TSiteConnection(socket, FHandler, FLog, this);
}

} // namespace velmaro::site
