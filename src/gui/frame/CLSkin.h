#pragma once

#include "core/frame/CLSkinLanguage.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include <QMenu>
class QMessageBox;
class QWidget;

namespace velmaro {

class TCLSettings;
class TNameValueList;

// Skins: Qt style sheets from <name>.skn / <name>.nsf.skn in the skins folder, put on the
// whole application. "Default" is the empty style sheet; a skin that cannot be used falls
// back to it. Owned by the engine.
class TCLSkin : public QObject {
    Q_OBJECT
public:
    TCLSkin(TCLSettings &settings, QObject *parent = nullptr);

    // Switches the skin; true when it changed. Changed() follows unless loading.
    bool SetSkin(const QString &strName);
    QString Skin() const { return FChoice.Skin(); }
    QStringList SkinList() { return FChoice.SkinList(); }
    EDataFileProblem LastProblem() const { return FChoice.LastProblem(); }
    // The colours of the program's pages under this skin: the style sheet "skin.css", and
    // one colour by its name ("PlayerBackground").
    QString PageStyleSheet() const;
    QColor PageColour(const QString &strName) const;
    QList<std::pair<QString, QString>> PageVariables() const;
    void SetLoading(bool bLoading) { FLoading = bLoading; }

    // The menu of skins, one checkable item per skin; hidden with only one skin. Built once,
    // owned by parent.
    QMenu *CreateMenu(QWidget *pParent, const QString &strObjectName);
    QMenu *Menu() const { return FMenu; }

signals:
    void Changed();

private:
    void ApplyPalette();

    TCLSkinChoice FChoice;
    QPalette FDefaultPalette; // the platform's, put back for "Default"
    QPointer<QMenu> FMenu;
    bool FLoading = false;
};

// Fills a menu with one exclusive, checkable item per name; picking one calls onPick while
// pReceiver lives. With one name or none the menu's own item is hidden.
void FillChoiceMenu(QMenu *pMenu, const QStringList &names, QObject *pReceiver,
                    const std::function<void(const QString &)> &onPick);
// Puts the check mark on the item named strCurrent (without regard to case) only.
void CheckChoiceMenu(QMenu *pMenu, const QString &strCurrent);

// Gives a message box the skin layer's texts of the current language ([SkinRes]
// MSG_BTN_*, and MSG_CAP_SHOWFLAG for its check box).
void ApplySkinStrings(QMessageBox &box, const TNameValueList &skinRes);

} // namespace velmaro
