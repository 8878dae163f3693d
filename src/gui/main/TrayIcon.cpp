/*
 * Wraps a system tray icon that carries the given menu and tooltip and turns a left click or
 * double click into OnOpen; the icon is shown only where the desktop offers a tray.
 */
#include "gui/main/TrayIcon.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace velmaro {

TMainTray::TMainTray(QMenu *menu, const QString &strToolTip, QObject *parent) : QObject(parent)
{
    spTrayIcon = new QSystemTrayIcon(this);
    spTrayIcon->setObjectName(QStringLiteral("spTrayIcon"));
    spTrayIcon->setIcon(QIcon::fromTheme(QStringLiteral("velmaro"), QIcon(QStringLiteral(":/velmaro/velmaro.svg"))));
    spTrayIcon->setToolTip(strToolTip);
    // Some desktops show an icon only once it has a menu.
    spTrayIcon->setContextMenu(menu);
    connect(spTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A right click opens the menu instead, and other activations are ignored.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit OnOpen();
    });
    if (Available())
        spTrayIcon->show();
}

bool TMainTray::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TMainTray::SetToolTip(const QString &strToolTip)
{
    spTrayIcon->setToolTip(strToolTip);
}

} // namespace velmaro
