#pragma once

#include "core/common/NameValueList.h"
#include "core/frame/CLSkinLanguage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
#include <QMenu>
class QWidget;

namespace velmaro {

class TCLMultiLangData;
class TCLSettings;

// Languages of the windows: the choice of <name>.lan (built-in English when it cannot be
// used), the [SkinRes] texts of the frame's own dialogs, and the language menu. Loading a
// language re-applies every registered window; Changed() follows unless loading. Owned by
// the engine.
class TCLLanguage : public QObject {
    Q_OBJECT
public:
    TCLLanguage(TCLMultiLangData &langData, TCLSettings &settings, QObject *parent = nullptr);

    bool SetLanguage(const QString &strName);
    QString Language() const { return FChoice.Language(); }
    QStringList LanguageList() { return FChoice.LanguageList(); }
    EDataFileProblem LastProblem() const { return FChoice.LastProblem(); }
    void SetLoading(bool bLoading) { FLoading = bLoading; }

    // [SkinRes] of the current language over the built-in English.
    const TNameValueList &SkinStrings() const { return FSkinStrings; }

    // The menu of languages (one checkable item each, hidden with only English). With
    // bExportItem a last item writes a language template (the translator's starting file).
    QMenu *CreateMenu(QWidget *pParent, const QString &strObjectName, bool bExportItem);
    QMenu *Menu() const { return FMenu; }

signals:
    void Changed();

private:
    void ExportFromMenu();

    TCLMultiLangData &FLangData;
    TCLLanguageChoice FChoice;
    TNameValueList FSkinStrings;
    QPointer<QMenu> FMenu;
    QPointer<QAction> FExportAction;
    bool FLoading = false;
};

// Writes a complete language template: the texts of every open translated window (their
// present captions, hints, items...) over the current and the built-in language, in the
// canonical order, with an [Info] section to fill in. False when the file cannot be written.
bool ExportLanguageTemplate(TCLMultiLangData &langData, const QString &strFileName);

} // namespace velmaro
