// Notices to the desktop's notification server: a small server of the test's own on a bus of
// the test's own receives the notice with the site's titles made plain, and its click on the
// notice comes back to the program.
#include "EventWait.h"
#include "NotificationServer.h"
#include "PrivateBus.h"

#include "gui/services/NoticeRouter.h"
#include "gui/services/Notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace velmaro::test {

namespace {

TEST(DesktopNotices, TheServerGetsThePlainNoticeAndItsClickComesBack)
{
    PrivateBus bus;
    QString error;
    ASSERT_TRUE(bus.Start(&error)) << error.toStdString();
    QDBusConnection serverBus = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("notice-server"));
    FakeNotificationServer server;
    ASSERT_TRUE(server.Serve(serverBus));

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

// A notice goes to the tray where the desktop has one that shows messages, to the notification
// server otherwise; either way the site's titles reach it as plain text, and its click comes back.
struct RouteCase {
    const char *name;
    bool withTrayIcon;
    bool trayShowsMessages;
    TNoticeRouter::EWay way;
};

class NoticeRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(NoticeRoute, GoesWhereTheDesktopShowsItPlainAndItsClickComesBack)
{
    const RouteCase &c = GetParam();
    PrivateBus bus;
    QString error;
    ASSERT_TRUE(bus.Start(&error)) << error.toStdString();
    FakeNotificationServer server;
    ASSERT_TRUE(server.Serve(QDBusConnection::connectToBus(bus.Address(), QStringLiteral("route-server"))));
    QDBusConnection clientBus = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("route-client"));
    {
        TDesktopNotifier notifier(QStringLiteral("Velmaro"), QStringLiteral("velmaro"), nullptr, clientBus);
        QSystemTrayIcon tray;
        TNoticeRouter router(c.withTrayIcon ? &tray : nullptr, notifier, [&c] { return c.trayShowsMessages; });
        QSignalSpy shown(&router, &TNoticeRouter::OnShown);
        QSignalSpy clicked(&router, &TNoticeRouter::OnClicked);

        const QString plain = QStringLiteral("Downloaded: &lt;b&gt;Loud&lt;/b&gt; &amp; &lt;i&gt;Clear&lt;/i&gt;");
        router.Show(QStringLiteral("Songs are ready"), QStringLiteral("Downloaded: <b>Loud</b> & <i>Clear</i>"));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.at(0).at(0).value<TNoticeRouter::EWay>(), c.way);
        EXPECT_EQ(shown.at(0).at(2).toString(), plain);

        // A notice sent straight to the server after it marks the end of what came its way.
        ASSERT_TRUE(notifier.Notify(QStringLiteral("marker"), QString()));
        ASSERT_TRUE(WaitFor([&] { return !server.Calls.isEmpty() && server.Calls.last().Summary == QStringLiteral("marker"); }, 10000));
        if (c.way == TNoticeRouter::EWay::Desktop) {
            ASSERT_EQ(server.Calls.size(), 2);
            EXPECT_EQ(server.Calls.first().Summary, QStringLiteral("Songs are ready"));
            EXPECT_EQ(server.Calls.first().Body, plain);
            server.Click(server.Calls.first().Id);
        } else {
            EXPECT_EQ(server.Calls.size(), 1);
            emit tray.messageClicked();
        }
        EXPECT_TRUE(WaitFor([&] { return clicked.size() == 1; }, 10000));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("route-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("route-server"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, NoticeRoute,
                         ::testing::Values(RouteCase{"no_tray", false, true, TNoticeRouter::EWay::Desktop},
                                           RouteCase{"tray_without_messages", true, false, TNoticeRouter::EWay::Desktop},
                                           RouteCase{"tray", true, true, TNoticeRouter::EWay::Tray}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace velmaro::test

