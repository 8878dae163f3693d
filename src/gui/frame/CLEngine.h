#pragma once

#include "common/UserPrompt.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

namespace velmaro {

class TCLLanguage;
class TCLMultiLangData;
class TCLSettings;
class TCLSkin;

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

    // Skins and languages (CLSkinEngine.cpp). A name that has no usable file gives the
    // built-in "Default" skin / "English" texts. Changes raise OnSkinChanged /
    // OnLanguageChanged, except during LoadSkinAndLanguage.
    void SetSkin(const QString &strName);
    QString Skin() const;
    QStringList SkinList();
    void SetLanguage(const QString &strName);
    QString Language() const;
    QStringList LanguageList();
    // The loading step: the skin and language of the settings "Skin" and "Language".
    void LoadSkinAndLanguage();
    // [SkinRes] text of the current language (the frame's own dialog texts).
    QString GetSkinString(const QString &strKey) const;
    // The "Skins" and "Language" menus for the main window to place (built once, owned by
    // pParent); the language menu offers the template export when bExportItem is set.
    QMenu *SkinMenu(QWidget *pParent);
    QMenu *LanguageMenu(QWidget *pParent, bool bExportItem = false);
    TCLSkin &Skins();
    TCLLanguage &Languages();

signals:
    void OnLanguageChanged();
    void OnSkinChanged();

private:
    void RetitleMenus();

    TCLSkin *FSkins = nullptr;         // child of the engine
    TCLLanguage *FLanguages = nullptr; // child of the engine
    TCLSettings &FSettings;
    TCLMultiLangData &FLangData;
    IUserPrompt *FPromptOverride = nullptr;
};

// The engine of the running program; nullptr when none exists.
TCLEngine *CLEngine();

} // namespace velmaro
