#pragma once

#include <QObject>

class QMenu;
class QSystemTrayIcon;

namespace velmaro {

// The main window's tray icon and its menu. A click on the icon asks for the window
// (OnOpen). Where the desktop has no tray, Available() is false and the window minimises
// instead of hiding.
class TMainTray : public QObject {
    Q_OBJECT
public:
    TMainTray(QMenu *menu, const QString &strToolTip, QObject *parent = nullptr);

    static bool Available();
    void SetToolTip(const QString &strToolTip);

    QSystemTrayIcon *spTrayIcon = nullptr;

signals:
    void OnOpen();
};

} // namespace velmaro
