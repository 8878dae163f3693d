/*
 * Puts a skin on the whole application. SetSkin lets TCLSkinChoice pick the style sheet, rebuilds
 * the palette from the platform's one plus the sheet's palette lines, sets the sheet, checks the
 * menu item, and emits Changed unless loading. The page helpers read colours and variables out of
 * the same sheet. FillChoiceMenu and CheckChoiceMenu build and mark the exclusive menus of skins
 * and languages alike, and ApplySkinStrings puts translated button texts on a message box.
 */
#include "gui/frame/CLSkin.h"

#include "core/common/NameValueList.h"
#include "core/frame/CLSettings.h"
#include "core/frame/PageColours.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QMetaEnum>

namespace velmaro {

// The palette in effect at construction is kept as the base of every skin, so this object has to
// exist before any skin is applied.
TCLSkin::TCLSkin(TCLSettings &settings, QObject *parent)
    : QObject(parent), FChoice(settings), FDefaultPalette(QApplication::palette())
{
}

void TCLSkin::ApplyPalette()
{
    // Each skin starts from the saved palette, so colours of the previous skin do not carry over.
    QPalette palette = FDefaultPalette;
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (const QString &line : SkinPaletteLines(FChoice.StyleSheet())) {
        const qsizetype eq = line.indexOf(u'=');
        bool known = false;
        // The role is looked up by its enum key: 'Window=#202020' sets QPalette::Window. Unknown
        // names, invalid colours and the NColorRoles count itself are ignored.
        const int role = roles.keyToValue(line.left(eq).toLatin1().constData(), &known);
        const QColor color = QColor::fromString(line.mid(eq + 1));
        if (known && color.isValid() && role < QPalette::NColorRoles)
            palette.setColor(QPalette::ColorRole(role), color);
    }
    QApplication::setPalette(palette);
}

QString TCLSkin::PageStyleSheet() const
{
    return PageSkinStyleSheet(FChoice.StyleSheet());
}

QColor TCLSkin::PageColour(const QString &strName) const
{
    QString hex = PageColourValue(FChoice.StyleSheet(), strName).mid(1);
    // Short forms are widened by doubling each digit: abc becomes aabbcc, and abcd becomes
    // aabbccdd.
    if (hex.size() <= 4) {
        QString wide;
        for (const QChar c : std::as_const(hex))
            wide += QString(2, c);
        hex = wide;
    }
    // Pages write the alpha last (#rrggbbaa), Qt first.
    if (hex.size() == 8)
        hex = hex.right(2) + hex.left(6);
    // Example: #11223380 has become #80112233, which Qt reads as alpha 80 over 112233.
    return QColor::fromString(u'#' + hex);
}

QList<std::pair<QString, QString>> TCLSkin::PageVariables() const
{
    return PageSkinVariables(FChoice.StyleSheet());
}

bool TCLSkin::SetSkin(const QString &strName)
{
    if (!FChoice.SetSkin(strName))
        return false;
    // The palette first: a style sheet takes its unset colours from it.
    ApplyPalette();
    // The sheet is set on the application, so every widget picks it up.
    qApp->setStyleSheet(FChoice.StyleSheet());
    CheckChoiceMenu(FMenu, FChoice.Skin());
    if (!FLoading)
        emit Changed();
    return true;
}

QMenu *TCLSkin::CreateMenu(QWidget *pParent, const QString &strObjectName)
{
    // Built once; later calls return the first menu unchanged.
    if (FMenu)
        return FMenu;
    FMenu = new QMenu(pParent);
    FMenu->setObjectName(strObjectName);
    FillChoiceMenu(FMenu, FChoice.SkinList(), this, [this](const QString &name) { SetSkin(name); });
    CheckChoiceMenu(FMenu, FChoice.Skin());
    return FMenu;
}

void FillChoiceMenu(QMenu *pMenu, const QStringList &names, QObject *pReceiver,
                    const std::function<void(const QString &)> &onPick)
{
    // The group is owned by the menu, and checking one item unchecks the rest.
    auto *group = new QActionGroup(pMenu);
    group->setExclusive(true);
    for (const QString &name : names) {
        QAction *item = pMenu->addAction(name);
        item->setCheckable(true);
        // The name stored as data is what CheckChoiceMenu compares against.
        item->setData(name);
        group->addAction(item);
        // The connection's context is pReceiver, so it is dropped when pReceiver is destroyed.
        // Each item's lambda keeps its own copy of the name.
        QObject::connect(item, &QAction::triggered, pReceiver, [onPick, name] { onPick(name); });
    }
    // With one name or none, the menu's own entry in its parent menu is hidden.
    pMenu->menuAction()->setVisible(names.size() > 1);
}

void CheckChoiceMenu(QMenu *pMenu, const QString &strCurrent)
{
    if (!pMenu)
        return;
    for (QAction *item : pMenu->actions()) {
        // Only checkable items carrying data are touched, which leaves other items, such as the
        // language export command, alone.
        if (item->isCheckable() && item->data().isValid())
            item->setChecked(item->data().toString().compare(strCurrent, Qt::CaseInsensitive) == 0);
    }
}

void ApplySkinStrings(QMessageBox &box, const TNameValueList &skinRes)
{
    static const struct {
        QMessageBox::StandardButton Button;
        const char *Key;
    } buttons[] = {
        {QMessageBox::Ok, "MSG_BTN_OK"},         {QMessageBox::Cancel, "MSG_BTN_CANCEL"},
        {QMessageBox::Yes, "MSG_BTN_YES"},       {QMessageBox::No, "MSG_BTN_NO"},
        {QMessageBox::Abort, "MSG_BTN_ABORT"},   {QMessageBox::Retry, "MSG_BTN_RETRY"},
        {QMessageBox::Ignore, "MSG_BTN_IGNORE"}, {QMessageBox::YesToAll, "MSG_BTN_YESTOALL"},
        {QMessageBox::NoToAll, "MSG_BTN_NOTOALL"}, {QMessageBox::Help, "MSG_BTN_HELP"},
        {QMessageBox::Close, "MSG_BTN_CLOSE"},   {QMessageBox::Open, "MSG_BTN_OPEN"},
        {QMessageBox::Save, "MSG_BTN_SAVE"},
    };
    // A button the box does not have, or a key missing or empty in skinRes, keeps the text Qt gave
    // it.
    for (const auto &entry : buttons) {
        QAbstractButton *button = box.button(entry.Button);
        const QString text = skinRes.Value(QLatin1StringView(entry.Key));
        if (button && !text.isEmpty())
            button->setText(text);
    }
    if (QCheckBox *check = box.checkBox()) {
        const QString text = skinRes.Value(QStringLiteral("MSG_CAP_SHOWFLAG"));
        if (!text.isEmpty())
            check->setText(text);
    }
}

} // namespace velmaro
