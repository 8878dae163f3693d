#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The part of org.freedesktop.Notifications a program calls, served by the test on a bus of
// its own; every call is kept, and the server's signals (a click, a close) can be sent.
namespace velmaro::test {

class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString App, Icon, Summary, Body;
        QStringList Actions;
        QVariantMap Hints;
        uint Id = 0;
    };
    QList<Call> Calls;

    // Serves on bus (a named connection to the test's bus); false when the name is taken.
    bool Serve(QDBusConnection bus)
    {
        FBus = bus;
        return FBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
            && FBus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // Sends one of the server's signals: ActionInvoked(id, action) or NotificationClosed(id, reason).
    void Send(const QString &strName, uint iId, const QVariant &second)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"), strName);
        signal << iId << second;
        FBus.send(signal);
    }
    void Click(uint iId) { Send(QStringLiteral("ActionInvoked"), iId, QStringLiteral("default")); }

public slots:
    uint Notify(const QString &app, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        const uint id = uint(40 + Calls.size() + 1);
        Calls.append({app, icon, summary, body, actions, hints, id});
        return id;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")}; }

private:
    QDBusConnection FBus{QString()};
};

} // namespace velmaro::test
