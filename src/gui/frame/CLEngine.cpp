// The engine's texts, its message box and the title.
#include "gui/frame/CLEngine.h"

#include "core/net/SingleDownloader.h"
#include "core/common/Trace.h"
#include "core/frame/CLSettings.h"
#include "gui/frame/CLSkin.h"
#include "gui/frame/CLLanguage.h"
#include "core/frame/CLShowAgain.h"
#include "core/lang/CLMultiLangData.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QWidget>

namespace velmaro {

namespace {

// Set by the constructor and cleared by the destructor only while it still points at that engine,
// so destroying an older engine after a newer one was built leaves the newer one reachable.
TCLEngine *g_engine = nullptr;

QString LookUp(const TCLEngine &engine, TCLMultiLangData &lang, const QString &strSection,
              const QString &strKey)
{
    // Asked first: it also refreshes the name the language data fills in.
    const QString name = engine.AppName();
    QString value;
    // The lookup passes an empty middle argument to GetProp; a failed lookup gives an empty
    // string, which callers such as ShowMessageEx treat as an unknown key.
    if (!lang.GetProp(strSection, QString(), strKey, value))
        return QString();
    // Every "{AppName}" is replaced, so "Welcome to {AppName}" becomes "Welcome to " followed by
    // the current AppName().
    return value.replace(QStringLiteral("{AppName}"), name);
}

} // namespace

TCLEngine *CLEngine()
{
    return g_engine;
}

TCLEngine::TCLEngine(TCLSettings &settings, TCLMultiLangData &langData,
                     ICLEngineDialogs *pDialogs, QObject *parent)
    : QObject(parent), FSettings(settings), FLangData(langData), FDialogs(pDialogs)
{
    g_engine = this;
    // The store reads the engine's override and default layers through this pointer until the
    // destructor withdraws it.
    FSettings.SetEngineLayers(&FSettingLayers);
}

TCLEngine::~TCLEngine()
{
    if (g_engine == this)
        g_engine = nullptr;
    // Withdrawn before the members are destroyed, so the settings store never reaches the freed
    // layers.
    FSettings.SetEngineLayers(nullptr);
    // Fetchers end with the engine; their callbacks never come.
    for (TCacheEntry *entry : std::as_const(FDownloadCacheList)) {
        // Each cache entry owns its downloader and is heap-allocated, so both are deleted here.
        delete entry->FDownloader;
        delete entry;
    }
    FDownloadCacheList.clear();
}

QString TCLEngine::GetAppString(const QString &strKey) const
{
    return LookUp(*this, FLangData, QStringLiteral("AppRes"), strKey);
}

QString TCLEngine::GetLibString(const QString &strKey) const
{
    return LookUp(*this, FLangData, QStringLiteral("LibRes"), strKey);
}

PromptAnswer TCLEngine::ShowMessageEx(const QString &strKey, PromptButtons buttons,
                                      PromptKind kind, int iShowAgainId, const QStringList &args,
                                      bool bLibrary, std::optional<PromptAnswer> suppressedAnswer)
{
    QString text = bLibrary ? GetLibString(strKey) : GetAppString(strKey);
    if (text.isEmpty())
        text = (bLibrary ? QStringLiteral("[LibRes]") : QStringLiteral("[AppRes]")) + strKey;
    // Placeholders are numbered from 1: args {"a","b"} replace "{1}" with "a" and "{2}" with "b";
    // a placeholder with no matching argument stays literal.
    for (int i = 0; i < args.size(); ++i)
        text.replace(QStringLiteral("{%1}").arg(i + 1), args.at(i));
    // A stored or suppressed answer is returned before the override or the box, so neither sees a
    // message the user silenced.
    if (const auto answer = ShowAgainAnswer(FSettings, iShowAgainId, suppressedAnswer))
        return *answer;
    if (FPromptOverride)
        return FPromptOverride->ShowMessage(strKey, text, buttons, kind, iShowAgainId);
    return ShowBox(text, buttons, kind, iShowAgainId);
}

// The text arrives finished: no lookup and no placeholder filling, but the same order of stored
// answer, override and box as ShowMessageEx.
PromptAnswer TCLEngine::ShowMessage(const QString &strKey, const QString &strText,
                                    PromptButtons buttons, PromptKind kind, int iShowAgainId)
{
    if (const auto answer = ShowAgainAnswer(FSettings, iShowAgainId, std::nullopt))
        return *answer;
    if (FPromptOverride)
        return FPromptOverride->ShowMessage(strKey, strText, buttons, kind, iShowAgainId);
    return ShowBox(strText, buttons, kind, iShowAgainId);
}

PromptAnswer TCLEngine::ShowBox(const QString &strText, PromptButtons buttons, PromptKind kind,
                                int iShowAgainId)
{
    // The box is owned by the main window only while that window exists and is visible; with the
    // window hidden in the tray, the box opens on its own.
    QMessageBox box(FForm && FForm->isVisible() ? FForm.data() : nullptr);
    box.setObjectName(QStringLiteral("msgBox"));
    box.setWindowTitle(AppName());
    QCheckBox *check = nullptr;
    if (iShowAgainId != 0) {
        QString caption;
        // The caption comes from [SkinRes] MSG_CAP_SHOWFLAG; a missing or empty entry falls back
        // to the English text.
        if (!FLangData.GetProp(QStringLiteral("SkinRes"), QString(), QStringLiteral("MSG_CAP_SHOWFLAG"), caption)
            || caption.isEmpty())
            caption = QStringLiteral("Do not display this message again");
        check = new QCheckBox(caption, &box);
        check->setObjectName(QStringLiteral("cbShowFlag"));
        box.setCheckBox(check);
    }
    QString text = strText;
    // Case is ignored, so "<br>" breaks the line too.
    text.replace(QStringLiteral("<BR>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    box.setText(text);
    switch (kind) {
    case PromptKind::Information: box.setIcon(QMessageBox::Information); break;
    case PromptKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptKind::Error: box.setIcon(QMessageBox::Critical); break;
    case PromptKind::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case PromptButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case PromptButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case PromptButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case PromptButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    if (FLanguages)
        ApplySkinStrings(box, FLanguages->SkinStrings());
    box.exec();
    // Cancel is the default, so a box closed without Ok, Yes or No answers Cancel.
    PromptAnswer answer = PromptAnswer::Cancel;
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: answer = PromptAnswer::Ok; break;
    case QMessageBox::Yes: answer = PromptAnswer::Yes; break;
    case QMessageBox::No: answer = PromptAnswer::No; break;
    default: break;
    }
    // Whatever was clicked is remembered, Cancel included, but only when the box was ticked.
    if (check && check->isChecked())
        RememberShowAgainAnswer(FSettings, iShowAgainId, answer);
    return answer;
}

QString TCLEngine::AppName() const
{
    const QString name = FLangData.AppName();
    // The language's name wins; the App.Name setting is used only when the language gives none.
    return name.isEmpty() ? FSettings.GetSettingString(QStringLiteral("App.Name")) : name;
}

void TCLEngine::UpdateTitle()
{
    FAppTitle = AppName();
    // The title is built even with App.NoAutoTitle set, so AppTitle() stays current while nothing
    // is put on screen.
    if (FTitleIncludeVer)
        FAppTitle += QStringLiteral("  ") + FSettings.GetSettingString(QStringLiteral("App.Ver"));
    if (FSettings.GetSettingBool(QStringLiteral("App.NoAutoTitle")))
        return;
    QApplication::setApplicationDisplayName(QString());
    if (FForm)
        FForm->setWindowTitle(FAppTitle);
    // Raised only when the title was applied; with App.NoAutoTitle listeners hear nothing.
    emit OnTitleChange();
}

} // namespace velmaro
