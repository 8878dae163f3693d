#pragma once

#include "common/UserPrompt.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace velmaro {

class TCLMultiLangData;
class TCLSettings;

// The application engine of the windows: texts of the current language, message boxes with
// show-again memory, and the signal every window listens to when the language changes.
// One exists while the main window lives; CLEngine() reaches it.
class TCLEngine : public QObject, public IUserPrompt {
    Q_OBJECT
public:
    TCLEngine(TCLSettings &settings, TCLMultiLangData &langData, QObject *parent = nullptr);
    ~TCLEngine() override;

    // [AppRes] / [LibRes] text of the current language over the English default, with
    // "{AppName}" filled in; empty when the key is unknown.
    QString GetAppString(const QString &strKey) const;
    QString GetLibString(const QString &strKey) const;

    // The message box of the program: the text of strKey (AppRes, "{1}", "{2}"... from
    // args, "<BR>" a line break). With iShowAgainId > 0 the box offers "Do not display this
    // message again"; a stored answer is returned without showing anything.
    PromptAnswer ShowMessageEx(const QString &strKey, PromptButtons buttons, PromptKind kind,
                               int iShowAgainId = 0, const QStringList &args = {});

    // IUserPrompt: the core's questions arrive here.
    PromptAnswer ShowMessage(const QString &strKey, const QString &strText, PromptButtons buttons,
                             PromptKind kind, int iShowAgainId = 0) override;

    // Tests and scripted runs answer message boxes through this instead of a window
    // (nullptr: show the box).
    void SetPromptOverride(IUserPrompt *prompt) { FPromptOverride = prompt; }

    TCLSettings &Settings() const { return FSettings; }
    TCLMultiLangData &LangData() const { return FLangData; }

signals:
    void OnLanguageChanged();

private:
    TCLSettings &FSettings;
    TCLMultiLangData &FLangData;
    IUserPrompt *FPromptOverride = nullptr;
};

// The engine of the running program; nullptr when none exists.
TCLEngine *CLEngine();

} // namespace velmaro
