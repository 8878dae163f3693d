/*
 * Sends desktop notices by calling Notify on the freedesktop notification service over a D-Bus
 * connection, and reports clicks on them. The first Notify subscribes to the service's
 * ActionInvoked and NotificationClosed signals, then sends the call asynchronously. Each id a
 * reply returns goes into FShown. ActionInvoked emits OnClicked only for ids in that set, and
 * NotificationClosed takes them out again.
 */
#include "gui/services/Notifier.h"

#include "core/common/Trace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace velmaro {

namespace {
const QString KService = QStringLiteral("org.freedesktop.Notifications");
const QString KPath = QStringLiteral("/org/freedesktop/Notifications");
const QString KInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

TDesktopNotifier::TDesktopNotifier(QString strAppName, QString strIconName, QObject *parent,
                                   const QDBusConnection &bus)
    : QObject(parent), FBus(bus), FAppName(std::move(strAppName)), FIconName(std::move(strIconName))
{
}

QString TDesktopNotifier::EscapeBody(const QString &strText)
{
    QString text = strText;
    // Ampersands are replaced first, so the & in the entities added for < and > is not escaped a
    // second time: "a<b&c" gives "a&lt;b&amp;c".
    text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    return text;
}

bool TDesktopNotifier::Notify(const QString &strSummary, const QString &strBody)
{
    QDBusConnection &bus = FBus;
    if (!bus.isConnected()) {
        TraceTag(QStringLiteral("Notify"), QStringLiteral("no session bus"));
        return false;
    }
    // The two subscriptions are made on the first call only; FConnected keeps later calls from
    // subscribing again.
    if (!FConnected) {
        bus.connect(KService, KPath, KInterface, QStringLiteral("ActionInvoked"), this,
                    SLOT(ActionInvoked(uint, QString)));
        bus.connect(KService, KPath, KInterface, QStringLiteral("NotificationClosed"), this,
                    SLOT(NotificationClosed(uint, uint)));
        FConnected = true;
    }
    // The arguments follow the spec's Notify signature: app name, 0 to ask for a new notice rather
    // than replace one, icon, summary, body, action key/label pairs, hints, and -1 for the
    // server's default timeout.
    QDBusMessage call = QDBusMessage::createMethodCall(KService, KPath, KInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("velmaro"));
    // "default" is the click on the notice itself; its label is shown by few servers.
    call << FAppName << uint(0) << FIconName << strSummary << EscapeBody(strBody)
         << QStringList{QStringLiteral("default"), strSummary} << hints << int(-1);
    // True only means the call went out; whether the server showed the notice is known when the
    // reply arrives, and a failure is then only traced.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            TraceTag(QStringLiteral("Notify"), QStringLiteral("not shown: ") + reply.error().message());
        else
            FShown.insert(reply.value());
        w->deleteLater();
    });
    return true;
}

void TDesktopNotifier::ActionInvoked(uint iId, const QString &strAction)
{
    // Servers send ActionInvoked for every program's notices, so only ids this object got back and
    // still holds count. A click that arrives before the reply with its id has arrived is not
    // reported.
    if (FShown.contains(iId) && strAction == QStringLiteral("default"))
        emit OnClicked();
}

void TDesktopNotifier::NotificationClosed(uint iId, uint)
{
    FShown.remove(iId);
}

} // namespace velmaro
