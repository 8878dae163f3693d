// The engine's skin and language part; the work is done by TCLSkin and TCLLanguage.
#include "gui/frame/CLEngine.h"

#include "core/frame/CLSettings.h"
#include "gui/frame/CLSkin.h"
#include "gui/frame/CLLanguage.h"

#include <QMenu>

namespace velmaro {

TCLSkin &TCLEngine::Skins()
{
    // Created on first use as a child of the engine; its Changed is forwarded as OnSkinChanged.
    if (!FSkins) {
        FSkins = new TCLSkin(FSettings, this);
        connect(FSkins, &TCLSkin::Changed, this, &TCLEngine::OnSkinChanged);
    }
    return *FSkins;
}

TCLLanguage &TCLEngine::Languages()
{
    if (!FLanguages) {
        FLanguages = new TCLLanguage(FLangData, FSettings, this);
        connect(FLanguages, &TCLLanguage::Changed, this, [this] {
            // The menus are retitled before OnLanguageChanged, so listeners already find the new
            // menu titles.
            RetitleMenus();
            emit OnLanguageChanged();
            UpdateTitle(); // the window's caption came from the language: the title goes back on
        });
    }
    return *FLanguages;
}

void TCLEngine::SetSkin(const QString &strName)
{
    Skins().SetSkin(strName);
}

QString TCLEngine::Skin() const
{
    // Does not create the skin object: the result is empty until something has called Skins().
    return FSkins ? FSkins->Skin() : QString();
}

QStringList TCLEngine::SkinList()
{
    return Skins().SkinList();
}

void TCLEngine::SetLanguage(const QString &strName)
{
    Languages().SetLanguage(strName);
}

QString TCLEngine::Language() const
{
    return FLanguages ? FLanguages->Language() : QString();
}

QStringList TCLEngine::LanguageList()
{
    return Languages().LanguageList();
}

void TCLEngine::LoadSkinAndLanguage()
{
    Skins().SetLoading(true);
    Languages().SetLoading(true);
    SetSkin(FSettings.GetSettingString(QStringLiteral("Skin")));
    SetLanguage(FSettings.GetSettingString(QStringLiteral("Language")));
    // Retitled by hand, because the header says no change signal is raised during this loading
    // step.
    RetitleMenus();
    Skins().SetLoading(false);
    Languages().SetLoading(false);
}

QString TCLEngine::GetSkinString(const QString &strKey) const
{
    // Empty until Languages() has created the language object.
    return FLanguages ? FLanguages->SkinStrings().Value(strKey) : QString();
}

QMenu *TCLEngine::SkinMenu(QWidget *pParent)
{
    QMenu *menu = Skins().CreateMenu(pParent, QStringLiteral("miSkins"));
    // Retitled at once, so a newly built menu shows the current language rather than waiting for
    // the next language change.
    RetitleMenus();
    return menu;
}

QMenu *TCLEngine::LanguageMenu(QWidget *pParent, bool bExportItem)
{
    QMenu *menu = Languages().CreateMenu(pParent, QStringLiteral("miLanguages"), bExportItem);
    RetitleMenus();
    return menu;
}

void TCLEngine::RetitleMenus()
{
    if (FSkins && FSkins->Menu())
        FSkins->Menu()->setTitle(GetAppString(QStringLiteral("Text.Skins")));
    if (FLanguages && FLanguages->Menu()) {
        QMenu *menu = FLanguages->Menu();
        menu->setTitle(GetAppString(QStringLiteral("Text.Languages")));
        const QList<QAction *> items = menu->actions();
        // The last action is renamed as the export item only when it is neither checkable nor a
        // separator; a menu ending in a checkable entry keeps its texts.
        if (!items.isEmpty() && !items.last()->isCheckable() && !items.last()->isSeparator())
            items.last()->setText(GetAppString(QStringLiteral("Text.ExportLanguage")));
    }
}

} // namespace velmaro
