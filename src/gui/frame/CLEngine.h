#pragma once

#include "core/common/UserPrompt.h"
#include "core/frame/CLSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>



class QMenu;
class QWidget;

namespace velmaro {

class TCLEngine;
class TCLLanguage;
class TCLMultiLangData;
class TCLSettings;
class TCLSkin;
class TSingleDownloader;
struct TUpdateStart;

// The update and about dialogs live above the frame (gui/services); whoever builds the engine
// hands in what opens them, so the engine asks for them by their job and includes none.
class ICLEngineDialogs {
public:
    virtual ~ICLEngineDialogs() = default;
    // One update check in its dialog, owned by pOwner. With bFreeAfter the dialog is freed
    // as soon as StartUpdate returns (after the dialog has closed when the start is modal);
    // otherwise it frees itself when it closes.
    virtual void RunUpdate(TCLEngine &engine, QWidget *pOwner, const TUpdateStart &start,
                           bool bFreeAfter) = 0;
    // The about dialog, modally; the one instance is kept (owned by pOwner).
    virtual void ShowAbout(TCLEngine &engine, QWidget *pOwner) = 0;
};

// The application engine of the windows: texts of the current language, message boxes with
// show-again memory, and the signal every window listens to when the language changes.
// One exists while the main window lives; CLEngine() reaches it.
//
// Its sources follow its jobs: texts, prompts and the title (CLEngine.cpp); skins and
// languages (CLEngineSkins.cpp); start-up and the running instance (CLEngineStart.cpp); the
// update schedule and the about dialog (CLEngineUpdate.cpp); pages of the web service and
// cache downloads (CLEngineWeb.cpp).
class TCLEngine : public QObject, public IUserPrompt {
    Q_OBJECT
public:
    // pDialogs opens the update and about dialogs (nullptr: AppUpdate, AppUpdateAuto,
    // AppWaitFirstUpdate and AppAbout do nothing); it outlives the engine.
    TCLEngine(TCLSettings &settings, TCLMultiLangData &langData,
              ICLEngineDialogs *pDialogs = nullptr, QObject *parent = nullptr);
    ~TCLEngine() override;

    // [AppRes] / [LibRes] text of the current language over the English default, with
    // "{AppName}" filled in; empty when the key is unknown.
    QString GetAppString(const QString &strKey) const;
    QString GetLibString(const QString &strKey) const;

    // The message box of the program: the text of strKey (AppRes, "{1}", "{2}"... from
    // args, "<BR>" a line break). With iShowAgainId > 0 the box offers "Do not display this
    // message again"; a stored answer is returned without showing anything.
    // bLibrary takes the text from [LibRes]; suppressedAnswer is what a suppressed message
    // answers instead of its stored answer.
    PromptAnswer ShowMessageEx(const QString &strKey, PromptButtons buttons, PromptKind kind,
                               int iShowAgainId = 0, const QStringList &args = {},
                               bool bLibrary = false,
                               std::optional<PromptAnswer> suppressedAnswer = std::nullopt);

    // IUserPrompt: the core's questions arrive here.
    PromptAnswer ShowMessage(const QString &strKey, const QString &strText, PromptButtons buttons,
                             PromptKind kind, int iShowAgainId = 0) override;

    // Tests and scripted runs answer message boxes through this instead of a window
    // (nullptr: show the box).
    void SetPromptOverride(IUserPrompt *prompt) { FPromptOverride = prompt; }

    TCLSettings &Settings() const { return FSettings; }
    TCLMultiLangData &LangData() const { return FLangData; }

    // Skins and languages (CLEngineSkins.cpp). A name that has no usable file gives the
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

    // --- Start-up and the running instance ---------------------------------------------
    // The main window's loading step: the engine takes the window (title, bring to front),
    // and "CL InitPost" is queued for when the message loop runs.
    void Loaded(QWidget *aForm);
    // Post-initialisation: language and skin events, title, the automatic update check, the
    // command parameter of the start; then the busy flag is cleared.
    void InitPost();
    // The start's first non-switch parameter, delivered at the end of InitPost.
    void SetStartParam(const QString &strParam) { FStartParam = strParam; }
    // Answers a message of another start (see CLInstance.h); the reply it gets.
    int HandleInstanceMessage(const QString &strMessage, const QByteArray &data);
    bool IsBusy() const { return FInInited; }
    bool Debug() const { return FDebug; }
    void SetDebug(bool b) { FDebug = b; }
    QWidget *Form() const { return FForm; }
    QString ParamFile() const { return FParamFile; }
    // True for five minutes after the desktop session asked to end.
    bool SessionEnding() const;
    // The splash shown while the main window is built; closed by SplashClose.
    void SetSplash(QWidget *splash);
    void SplashClose();

    // --- Title ---------------------------------------------------------------------------
    QString AppName() const;
    QString AppTitle() const { return FAppTitle; }
    bool TitleIncludeVer() const { return FTitleIncludeVer; }
    void SetTitleIncludeVer(bool b) { FTitleIncludeVer = b; }
    // Builds the title (name, two spaces, App.Ver) and, unless App.NoAutoTitle, puts it on
    // the application and the main window.
    void UpdateTitle();

    // --- Pages of the web service ------------------------------------------------------
    QString GetURL(const QString &strPage, bool bAddParams) const;
    QString GetURLParam() const;
    void ShowPage(const QString &strPage);
    void ShowPageByURL(const QString &strURL);
    // Before-navigate of the frame's own views: a zenb: address opens its PAGE and is
    // cancelled (true); other addresses are left alone (false).
    bool WebBeforeNavigate2(const QUrl &url);

    // --- Update, about -------------------------------------------------------------------
    void AppUpdate(bool bWait);
    void AppUpdateAuto();
    void AppWaitFirstUpdate();
    void AppAbout();

    // --- Cache downloads ---------------------------------------------------------------
    using TDoneFile = std::function<void(const QString &strFileName, qint64 iFileSize)>;
    // Fetches strURL into strCacheFile once per run (a second call for the same text does
    // nothing and gets no callback).
    void DownloadtoCache(const QString &strURL, const QString &strCacheFile, TDoneFile onDone);
    // The callback of strURL (without case) never comes; the fetch itself goes on.
    void DownloadtoCacheCancel(const QString &strURL);

signals:
    void OnLanguageChanged();
    void OnSkinChanged();
    void OnTitleChange();
    // The start's command parameter, or one handed over by a later start.
    void OnCmdFile(const QString &strFileName);

private:
    PromptAnswer ShowBox(const QString &strText, PromptButtons buttons, PromptKind kind,
                         int iShowAgainId);

    void RetitleMenus();

    TCLSettings &FSettings;
    TCLMultiLangData &FLangData;
    IUserPrompt *FPromptOverride = nullptr;
    // SettingOverwrite (empty) and SettingDefault ("Path.Skins=skins", "Path.Languages=lang"),
    // consulted by the settings store while the engine lives.
    TSettingEngineLayers FSettingLayers;

    QPointer<QWidget> FForm;
    bool FDebug = false;
    bool FInInited = true;
    bool FTitleIncludeVer = true;
    QString FAppTitle;
    QString FParamFile;
    QString FStartParam;
    qint64 FQueryEndSessionTime = -1; // msecs since the epoch; -1: never asked
    ICLEngineDialogs *FDialogs = nullptr;
    bool FAboutShowing = false;
    QPointer<QWidget> FSplash;
    struct TCacheEntry {
        QString FURL;
        TSingleDownloader *FDownloader = nullptr;
        TDoneFile FOnDone;
    };
    QList<TCacheEntry *> FDownloadCacheList;

    TCLSkin *FSkins = nullptr;         // child of the engine
    TCLLanguage *FLanguages = nullptr; // child of the engine
};

// The engine of the running program; nullptr when none exists.
TCLEngine *CLEngine();

} // namespace velmaro
