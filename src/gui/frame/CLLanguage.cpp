/*
 * Ties the language choice to the frame: the SkinRes texts cached for the frame's dialogs, the
 * language menu, and the export of a template. SetLanguage refreshes the cache and the menu's
 * check mark, and emits Changed unless SetLoading(true) is in force. The menu is built once, and
 * its items call SetLanguage. ExportLanguageTemplate has every client window dump its present
 * texts into the language data, then writes them over the built-in defaults to a .lan file.
 */
#include "gui/frame/CLLanguage.h"

#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "gui/frame/CLSkin.h"
#include "core/lang/CLMultiLangData.h"
#include "core/lang/CLMultiLangLan.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>

namespace velmaro {

TCLLanguage::TCLLanguage(TCLMultiLangData &langData, TCLSettings &settings, QObject *parent)
    : QObject(parent), FLangData(langData), FChoice(langData, settings)
{
    FLangData.GetSectionStrings(QStringLiteral("SkinRes"), FSkinStrings);
}

bool TCLLanguage::SetLanguage(const QString &strName)
{
    if (!FChoice.SetLanguage(strName))
        return false;
    // The list is emptied first, so it holds only what the new language's section gives.
    FSkinStrings = TNameValueList();
    FLangData.GetSectionStrings(QStringLiteral("SkinRes"), FSkinStrings);
    // Before CreateMenu the menu is null, and CheckChoiceMenu does nothing.
    CheckChoiceMenu(FMenu, FChoice.Language());
    if (!FLoading)
        emit Changed();
    return true;
}

QMenu *TCLLanguage::CreateMenu(QWidget *pParent, const QString &strObjectName, bool bExportItem)
{
    // A later call returns the first menu; its parent, name and export item are not changed.
    if (FMenu)
        return FMenu;
    FMenu = new QMenu(pParent);
    FMenu->setObjectName(strObjectName);
    const QStringList names = FChoice.LanguageList();
    FillChoiceMenu(FMenu, names, this, [this](const QString &name) { SetLanguage(name); });
    CheckChoiceMenu(FMenu, FChoice.Language());
    if (bExportItem) {
        FMenu->addSeparator();
        FExportAction = FMenu->addAction(QString());
        connect(FExportAction, &QAction::triggered, this, &TCLLanguage::ExportFromMenu);
        FMenu->menuAction()->setVisible(true); // the export is there even with English alone
    }
    return FMenu;
}

void TCLLanguage::ExportFromMenu()
{
    // Without the engine there is no caption or message to show, so nothing is exported.
    TCLEngine *engine = CLEngine();
    if (!engine)
        return;
    const QString file = QFileDialog::getSaveFileName(
        FMenu ? FMenu->parentWidget() : nullptr, engine->GetAppString(QStringLiteral("Text.ExportLanguage")),
        QDir::home().filePath(QStringLiteral("Template.lan")), QStringLiteral("*.lan"));
    // An empty name means the save dialog was cancelled.
    if (file.isEmpty())
        return;
    const bool ok = ExportLanguageTemplate(FLangData, file);
    engine->ShowMessageEx(ok ? QStringLiteral("MsgBox.LanguageExported")
                             : QStringLiteral("MsgBox.LanguageExportFailed"),
                          PromptButtons::Ok, ok ? PromptKind::Information : PromptKind::Error, 0,
                          {QDir::toNativeSeparators(file)});
}

bool ExportLanguageTemplate(TCLMultiLangData &langData, const QString &strFileName)
{
    // The browser of the windows here is left out as the list leaves out the browser classes
    // it names.
    const QStringList excluded = langData.ExcludeProps();
    // UpdateClients has every registered window export its components under the widened exclusion
    // list. The list is then put back as it was.
    langData.SetExcludeProps(excluded + QStringList{QStringLiteral("QWebEngineView:")});
    langData.UpdateClients();
    langData.SetExcludeProps(excluded);
    TCLMultiLangLan out;
    // The built-in data is laid down first. Each key the current data gives overrides it, and keys
    // it lacks keep their default.
    out.SetData(langData.DefaultData());
    QString section;
    for (const QString &raw : langData.CurrentData()) {
        const QString line = raw.trimmed();
        // Blank lines and ;-comments are skipped, and a [name] line starts a section.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines before any section, or with no key before '=', are dropped. Example: under
        // [MainForm], 'btnOk.Caption = OK' becomes property btnOk.Caption of MainForm with the
        // decoded value OK.
        if (section.isEmpty() || eq <= 0)
            continue;
        out.SetProp(section, QString(), line.left(eq).trimmed(),
                    TCLMultiLangLan::DecodeValue(line.mid(eq + 1).trimmed()));
    }
    // Language, Translator and Version are added empty to Info when absent; values already there
    // are kept.
    for (const char *key : {"Language", "Translator", "Version"}) {
        QString value;
        if (!out.GetProp(QStringLiteral("Info"), QString(), QLatin1StringView(key), value))
            out.SetProp(QStringLiteral("Info"), QString(), QLatin1StringView(key), QString());
    }
    return out.SaveToFile(strFileName);
}

} // namespace velmaro
