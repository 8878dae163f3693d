#include "core/frame/CLInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace velmaro {

namespace {

// Requests and replies are QDataStream frames: a request is the message name and its data, a
// reply one 32-bit integer.
constexpr QDataStream::Version KStreamVersion = QDataStream::Qt_6_0;

} // namespace

namespace {

// The user's own runtime folder, which nobody else can write into (so nobody else can plant a
// lock file that keeps the program from starting); the temporary folder where there is none.
QString InstanceFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString InstanceBaseName(const QString &strGuid)
{
    const QByteArray hash = QCryptographicHash::hash(strGuid.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("velmaro-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash.left(16)));
}

} // namespace

QString InstanceSocketName(const QString &strGuid)
{
    return QDir(InstanceFolder()).filePath(InstanceBaseName(strGuid));
}

QString InstanceLockFile(const QString &strGuid)
{
    return InstanceSocketName(strGuid) + QStringLiteral(".lock");
}

TCLInstanceLock::TCLInstanceLock(const QString &strGuid)
    : FGuid(strGuid), FSocketName(InstanceSocketName(strGuid))
{
}

TCLInstanceLock::~TCLInstanceLock() = default;

bool TCLInstanceLock::TryBecomeFirst(int iWaitMs)
{
    const QDeadlineTimer deadline(iWaitMs);
    FLock = std::make_unique<QLockFile>(InstanceLockFile(FGuid));
    // The lock lives as long as the program: its age says nothing.
    FLock->setStaleLockTime(0);
    for (;;) {
        // tryLock already takes over a file whose process is gone or is another program.
        if (FLock->tryLock(0))
            return true;
        if (FLock->error() != QLockFile::LockFailedError)
            return true; // no lock possible at all: run as if alone
        TCLInstanceClient probe;
        if (probe.Connect(FSocketName, 200))
            return false;
        // Nobody answers. An empty file, or one naming a process id that now belongs to another
        // copy of this program, can be removed only when no living process holds it locked
        // (the lock file is also locked by the system while its holder lives).
        if (FLock->removeStaleLockFile())
            continue;
        if (deadline.hasExpired())
            return false; // a living holder that does not answer yet: never run a second one
        QThread::msleep(50);
    }
}

TCLInstanceServer::TCLInstanceServer(QObject *parent) : QObject(parent)
{
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(FServer, &QLocalServer::newConnection, this, &TCLInstanceServer::OnNewConnection);
}

TCLInstanceServer::~TCLInstanceServer()
{
    FServer->close();
}

bool TCLInstanceServer::Listen(const QString &strSocketName)
{
    QLocalServer::removeServer(strSocketName);
    return FServer->listen(strSocketName);
}

void TCLInstanceServer::OnNewConnection()
{
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void TCLInstanceServer::OnReadyRead(QLocalSocket *socket)
{
    QDataStream in(socket);
    in.setVersion(KStreamVersion);
    for (;;) {
        in.startTransaction();
        QString message;
        QByteArray data;
        in >> message >> data;
        if (!in.commitTransaction())
            return;
        const int reply = FOnMessage ? FOnMessage(message, data) : 0;
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream.setVersion(KStreamVersion);
        stream << qint32(reply);
        socket->write(out);
        socket->flush();
    }
}

TCLInstanceClient::TCLInstanceClient() = default;
TCLInstanceClient::~TCLInstanceClient() = default;

bool TCLInstanceClient::Connect(const QString &strSocketName, int iTimeoutMs)
{
    FSocket = std::make_unique<QLocalSocket>();
    FSocket->connectToServer(strSocketName);
    return FSocket->waitForConnected(iTimeoutMs);
}

std::optional<int> TCLInstanceClient::Send(const QString &strMessage, const QByteArray &data,
                                           int iTimeoutMs)
{
    if (!FSocket || FSocket->state() != QLocalSocket::ConnectedState)
        return std::nullopt;
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(KStreamVersion);
    stream << strMessage << data;
    FSocket->write(out);
    if (!FSocket->waitForBytesWritten(iTimeoutMs))
        return std::nullopt;
    const QDeadlineTimer deadline(iTimeoutMs);
    while (FSocket->bytesAvailable() < qint64(sizeof(qint32))) {
        if (deadline.hasExpired() || !FSocket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return std::nullopt;
    }
    QDataStream in(FSocket.get());
    in.setVersion(KStreamVersion);
    qint32 reply = 0;
    in >> reply;
    return reply;
}

bool FindAppWindow(TCLInstanceClient &client, const QString &strSocketName, int iAppID)
{
    if (!client.Connect(strSocketName))
        return false;
    // The running one may still be building its window before it answers.
    const std::optional<int> id = client.Send(KMsgGetAppID, QByteArray(), 10000);
    return id && *id == iAppID;
}

void CloseAppWindow(const QString &strSocketName, int iAppID)
{
    TCLInstanceClient client;
    if (FindAppWindow(client, strSocketName, iAppID))
        client.Send(KMsgCloseApp);
}

bool BringAppToFront(const QString &strSocketName, int iAppID)
{
    TCLInstanceClient client;
    if (!FindAppWindow(client, strSocketName, iAppID))
        return false;
    // A busy instance is neither restored nor pushed forward; the receiver of "CL BringtoFront"
    // also does what pushing forward would do here, so a failed restore needs no second try.
    if (client.Send(KMsgIfBusy).value_or(0) != 1)
        client.Send(KMsgBringToFront);
    return true;
}

void SendAppCmdParam(const QString &strSocketName, int iAppID, const QString &strText)
{
    TCLInstanceClient client;
    if (FindAppWindow(client, strSocketName, iAppID))
        client.Send(KMsgCopyData, CopyDataBytes(strText));
}

QByteArray CopyDataBytes(const QString &strText)
{
    QByteArray bytes;
    bytes.reserve(strText.size() * 2);
    for (const QChar c : strText) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QString CopyDataText(const QByteArray &data)
{
    // cbData / 2 characters: an odd last byte is not part of the text.
    QString text;
    const qsizetype n = data.size() / 2;
    text.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        text.append(QChar(ushort(uchar(data.at(2 * i))) | ushort(uchar(data.at(2 * i + 1))) << 8));
    return text;
}

} // namespace velmaro
