#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QSystemTrayIcon;

// Where the program's notices go: to the tray where the desktop has one that shows messages,
// to the desktop's notification server otherwise. A click on a notice, either way, is reported.
namespace velmaro {

class TDesktopNotifier;

class TNoticeRouter : public QObject {
    Q_OBJECT
public:
    enum class EWay { Tray, Desktop };
    Q_ENUM(EWay)

    // tray may be null (no tray icon). trayShowsMessages is asked at each notice, as a tray
    // may come and go with the desktop's panel; empty: SystemTrayShowsMessages.
    TNoticeRouter(QSystemTrayIcon *tray, TDesktopNotifier &notifier, std::function<bool()> trayShowsMessages = {},
                  QObject *parent = nullptr);

    // The desktop has a tray, and its icons can show messages.
    static bool SystemTrayShowsMessages();
    // The message text handed to the tray: on Linux desktops the tray's messages are shown by
    // the notification server, which reads markup in them; titles come from a web site.
    static QString TrayText(const QString &strText);

    // Shows a notice; strText is plain text (song titles as the site sent them).
    void Show(const QString &strTitle, const QString &strText);

signals:
    // The user clicked one of the program's notices.
    void OnClicked();
    // A notice went out, the way it went and the text given to it.
    void OnShown(velmaro::TNoticeRouter::EWay way, const QString &strTitle, const QString &strText);

private:
    QSystemTrayIcon *FTray;
    TDesktopNotifier &FNotifier;
    std::function<bool()> FTrayShowsMessages;
};

} // namespace velmaro
