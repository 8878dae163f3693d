#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

// Notices through the desktop's notification server (org.freedesktop.Notifications on the
// session bus), for desktops without a tray. A click on a notice (its default action) is
// reported; without a session bus or server a notice is simply not shown.
namespace velmaro {

class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    // bus: the session bus unless a test gives another.
    TDesktopNotifier(QString strAppName, QString strIconName, QObject *parent = nullptr,
                     const QDBusConnection &bus = QDBusConnection::sessionBus());

    // Sends a notice. The summary is plain text; the body is escaped, as servers may render
    // markup in it and titles come from a web site. False when no session bus is there.
    bool Notify(const QString &strSummary, const QString &strBody);

    // The body text with the characters the servers' markup gives meaning made plain.
    static QString EscapeBody(const QString &strText);

signals:
    // The user clicked one of this program's notices.
    void OnClicked();

private slots:
    void ActionInvoked(uint iId, const QString &strAction);
    void NotificationClosed(uint iId, uint iReason);

private:
    QDBusConnection FBus;
    QString FAppName, FIconName;
    QSet<uint> FShown;
    bool FConnected = false;
};

} // namespace velmaro
