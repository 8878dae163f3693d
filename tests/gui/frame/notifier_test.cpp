// Notices to the desktop's notification server: a small server of the test's own on a bus of
// the test's own receives the notice with the site's titles made plain, and its click on the
// notice comes back to the program.
#include "EventWait.h"
#include "PrivateBus.h"

#include "services/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace velmaro::test {

// The part of org.freedesktop.Notifications a program calls; every call kept.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString App, Icon, Summary, Body;
        QStringList Actions;
        QVariantMap Hints;
    };
    QList<Call> Calls;
public slots:
    uint Notify(const QString &app, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        Calls.append({app, icon, summary, body, actions, hints});
        return uint(40 + Calls.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")}; }
};

namespace {

TEST(DesktopNotices, TheServerGetsThePlainNoticeAndItsClickComesBack)
{
    PrivateBus bus;
    QString error;
    ASSERT_TRUE(bus.Start(&error)) << error.toStdString();
    QDBusConnection serverBus = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("notice-server"));
    FakeNotificationServer server;
    ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));

    QDBusConnection clientBus = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("notice-client"));
    {
        TDesktopNotifier notifier(QStringLiteral("Velmaro"), QStringLiteral("velmaro"), nullptr, clientBus);
        QSignalSpy clicked(&notifier, &TDesktopNotifier::OnClicked);
        // Titles as a site may send them: markup the server would otherwise render.
        ASSERT_TRUE(notifier.Notify(QStringLiteral("Songs are ready"),
                                    QStringLiteral("Downloaded: <b>Loud</b> & <a href=\"http://127.0.0.1/x\">Link</a>, <img src=x>")));
        ASSERT_TRUE(WaitFor([&] { return server.Calls.size() == 1; }, 10000));
        const FakeNotificationServer::Call &call = server.Calls.first();
        EXPECT_EQ(call.App, QStringLiteral("Velmaro"));
        EXPECT_EQ(call.Icon, QStringLiteral("velmaro"));
        EXPECT_EQ(call.Summary, QStringLiteral("Songs are ready"));
        EXPECT_EQ(call.Body, QStringLiteral("Downloaded: &lt;b&gt;Loud&lt;/b&gt; &amp; &lt;a href=\"http://127.0.0.1/x\"&gt;Link&lt;/a&gt;, &lt;img src=x&gt;"));
        EXPECT_TRUE(call.Actions.contains(QStringLiteral("default")));
        EXPECT_EQ(call.Hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("velmaro"));

        // Another program's notice clicked: not ours. Then ours (the id the server gave).
        const auto send = [&](const char *name, uint id, const QVariant &second) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                             QStringLiteral("org.freedesktop.Notifications"),
                                                             QString::fromLatin1(name));
            signal << id << second;
            serverBus.send(signal);
        };
        // What one sender sends arrives in order: each notice's id (the reply) before its click.
        send("ActionInvoked", 99, QStringLiteral("default"));
        send("ActionInvoked", 41, QStringLiteral("default"));
        ASSERT_TRUE(WaitFor([&] { return clicked.size() > 0; }, 10000));
        // Once closed, a late click on it is not taken; a click on the next notice is.
        send("NotificationClosed", 41, QVariant::fromValue(uint(2)));
        send("ActionInvoked", 41, QStringLiteral("default"));
        ASSERT_TRUE(notifier.Notify(QStringLiteral("Songs are ready"), QStringLiteral("Downloaded: 2")));
        ASSERT_TRUE(WaitFor([&] { return server.Calls.size() == 2; }, 10000));
        send("ActionInvoked", 42, QStringLiteral("default"));
        ASSERT_TRUE(WaitFor([&] { return clicked.size() > 1; }, 10000));
        EXPECT_EQ(clicked.size(), 2);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("notice-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notice-server"));
}

TEST(DesktopNotices, WithoutABusNothingIsSent)
{
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/velmaro-bus"),
                                                               QStringLiteral("notice-none"));
    TDesktopNotifier notifier(QStringLiteral("Velmaro"), QStringLiteral("velmaro"), nullptr, none);
    EXPECT_FALSE(notifier.Notify(QStringLiteral("Songs are ready"), QStringLiteral("Downloaded: x")));
    QDBusConnection::disconnectFromBus(QStringLiteral("notice-none"));
}

} // namespace
} // namespace velmaro::test

#include "notifier_test.moc"
