#pragma once

#include "SiteHandler.h"

#include <QByteArray>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

// The HTTP side: one connection object per client, driven by the event loop only, so a slow
// or stalled client never holds up another. Every answer closes its connection.
namespace velmaro::site {

class TSiteConnection : public QObject {
    Q_OBJECT
public:
    TSiteConnection(QTcpSocket *pSocket, const TSiteHandler &handler, bool bLog, QObject *pParent);
    ~TSiteConnection() override;

private:
    void OnReadyRead();
    void OnBytesWritten();
    void OnTrickle();
    void OnWatchdog();
    void Respond(const TSiteReply &reply, const QByteArray &version);
    void Pump();
    void Finish();

    QTcpSocket *FSocket;
    const TSiteHandler &FHandler;
    bool FLog;
    QByteArray FIn;
    QByteArray FLogTarget;   // the request, for the log line at the end
    bool FResponding = false;
    QByteArray FBody;
    qint64 FSent = 0;
    qint64 FLimit = 0;       // bytes of the body that will be sent
    TFault FFault;
    QTimer FTrickle;         // drives the slow fault
    QTimer FWatchdog;        // ends connections that make no progress
};

class TSiteServer : public QObject {
    Q_OBJECT
public:
    TSiteServer(const TSiteHandler &handler, bool bLog, QObject *pParent = nullptr);
    bool Listen(quint16 iPort, QString *pError);
    quint16 Port() const { return FServer.serverPort(); }

private:
    void OnNewConnection();

    QTcpServer FServer;
    const TSiteHandler &FHandler;
    bool FLog;
};

} // namespace velmaro::site
