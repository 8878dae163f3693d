/*
 * Sends each notice as a tray message or through TDesktopNotifier, asking the tray predicate anew
 * each time, and merges clicks from both routes into one OnClicked.
 */
#include "gui/services/NoticeRouter.h"

#include "core/common/Trace.h"
#include "gui/services/Notifier.h"

#include <QSystemTrayIcon>

namespace velmaro {

namespace {
constexpr int KTrayMessageMs = 8000;
} // namespace

TNoticeRouter::TNoticeRouter(QSystemTrayIcon *tray, TDesktopNotifier &notifier,
                             std::function<bool()> trayShowsMessages, QObject *parent)
    : QObject(parent), FTray(tray), FNotifier(notifier), FTrayShowsMessages(std::move(trayShowsMessages))
{
    // An empty predicate falls back to the static check.
    if (!FTrayShowsMessages)
        FTrayShowsMessages = &TNoticeRouter::SystemTrayShowsMessages;
    connect(&FNotifier, &TDesktopNotifier::OnClicked, this, &TNoticeRouter::OnClicked);
    if (FTray)
        connect(FTray, &QSystemTrayIcon::messageClicked, this, &TNoticeRouter::OnClicked);
}

bool TNoticeRouter::SystemTrayShowsMessages()
{
    return QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

QString TNoticeRouter::TrayText(const QString &strText)
{
    return TDesktopNotifier::EscapeBody(strText);
}

void TNoticeRouter::Show(const QString &strTitle, const QString &strText)
{
    if (FTray && FTrayShowsMessages()) {
        // The tray route needs an icon and a yes from the predicate. The text is escaped there,
        // while Notify gets it raw.
        const QString text = TrayText(strText);
        FTray->showMessage(strTitle, text, QSystemTrayIcon::Information, KTrayMessageMs);
        emit OnShown(EWay::Tray, strTitle, text);
        return;
    }
    // When Notify fails, the notice is traced and OnShown is not emitted.
    if (!FNotifier.Notify(strTitle, strText)) {
        TraceTag(QStringLiteral("Notify"), QStringLiteral("no way to show: ") + strTitle);
        return;
    }
    emit OnShown(EWay::Desktop, strTitle, TDesktopNotifier::EscapeBody(strText));
}

} // namespace velmaro
