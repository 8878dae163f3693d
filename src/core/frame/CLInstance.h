#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One running instance per user: a lock file decides who is first, and the first listens on a
// local socket through which a later start talks to it ("CL GetAppID", "CL CloseApp",
// "CL IfBusy", "CL BringtoFront" and the copy-data text). Both names come from the user and
// App.GUID. What a killed instance leaves behind (its lock file, also empty or naming a process
// id that now belongs to another program, and its socket) never stops the next start.
namespace velmaro {

inline const QString KMsgGetAppID = QStringLiteral("CL GetAppID");
inline const QString KMsgCloseApp = QStringLiteral("CL CloseApp");
inline const QString KMsgInitPost = QStringLiteral("CL InitPost");
inline const QString KMsgCmdParam = QStringLiteral("CL CmdParam");
inline const QString KMsgIfBusy = QStringLiteral("CL IfBusy");
inline const QString KMsgBringToFront = QStringLiteral("CL BringtoFront");
inline const QString KMsgCopyData = QStringLiteral("WM_COPYDATA");

// The socket (a full path) and lock file of a user's instance of the application App.GUID, in
// the user's runtime folder ($XDG_RUNTIME_DIR), else the temporary folder.
QString InstanceSocketName(const QString &strGuid);
QString InstanceLockFile(const QString &strGuid);

// Held by the first instance for its whole life.
class TCLInstanceLock {
public:
    explicit TCLInstanceLock(const QString &strGuid);
    ~TCLInstanceLock();
    // True when this process is the first instance (it holds the lock from now on). Waits at
    // most iWaitMs for a holder that is alive but does not answer on its socket before taking
    // its lock as left over.
    bool TryBecomeFirst(int iWaitMs = 10000);
    const QString &SocketName() const { return FSocketName; }

private:
    QString FGuid;
    QString FSocketName;
    std::unique_ptr<QLockFile> FLock;
};

// The first instance's listening side. Messages are answered by FOnMessage on the owner's
// thread; the reply is an integer.
class TCLInstanceServer : public QObject {
    Q_OBJECT
public:
    using THandler = std::function<int(const QString &strMessage, const QByteArray &data)>;
    explicit TCLInstanceServer(QObject *parent = nullptr);
    ~TCLInstanceServer() override;
    // Removes a socket file left by a killed instance (only the lock holder calls this) and
    // listens, for this user only.
    bool Listen(const QString &strSocketName);
    void SetHandler(THandler handler) { FOnMessage = std::move(handler); }

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket *socket);

    QLocalServer *FServer = nullptr;
    THandler FOnMessage;
};

// A later start's side of the conversation: one connection, blocking sends with a short
// timeout, each answered by an integer.
class TCLInstanceClient {
public:
    TCLInstanceClient();
    ~TCLInstanceClient();
    bool Connect(const QString &strSocketName, int iTimeoutMs = 1000);
    std::optional<int> Send(const QString &strMessage, const QByteArray &data = QByteArray(),
                            int iTimeoutMs = 3000);

private:
    std::unique_ptr<QLocalSocket> FSocket;
};

// The routines of a later start (each does nothing when no instance with the same App.ID
// answers). iAppID is this start's App.ID.
bool FindAppWindow(TCLInstanceClient &client, const QString &strSocketName, int iAppID);
void CloseAppWindow(const QString &strSocketName, int iAppID);
// Returns true when a running instance was found.
bool BringAppToFront(const QString &strSocketName, int iAppID);
void SendAppCmdParam(const QString &strSocketName, int iAppID, const QString &strText);

// The copy-data text as it travels: UTF-16 code units, no terminator.
QByteArray CopyDataBytes(const QString &strText);
QString CopyDataText(const QByteArray &data);

} // namespace velmaro
