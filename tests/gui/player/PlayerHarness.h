#pragma once

#include "browse/ActionLink.h"
#include "browse/PlayerFrame.h"
#include "browse/SearchBrowser.h"
#include "common/UserPrompt.h"
#include "download/CurrentInfo.h"
#include "frame/CLEngine.h"
#include "frame/CLSettings.h"
#include "lang/CLMultiLangData.h"
#include "main/MainWindow.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// A main window with a result view and the player docked, over a program folder of its own
// that points at the stand-in site. What the player asks of the window is recorded.
namespace velmaro::test {

class SiteProcess;

struct TRecordedPrompt : IUserPrompt {
    PromptAnswer ShowMessage(const QString &strKey, const QString &strText, PromptButtons,
                             PromptKind, int) override
    {
        Keys.append(strKey);
        Texts.append(strText);
        return PromptAnswer::Ok;
    }
    QStringList Keys, Texts;
};

class TPlayerHarness : public IActionHandler {
public:
    // bWithPlayerPage false: the installation lacks res/player.html.
    TPlayerHarness(const SiteProcess &site, bool bWithPlayerPage = true);
    ~TPlayerHarness() override;

    // Searches the site and shows the result page; false when no page arrived.
    bool Search(const QString &strKeyword);
    const TSearchResult &List() const { return Browser->SearchResult(); }
    int VCount() const;

    // Waits until the player page has loaded.
    bool WaitForPlayer();
    // Runs a script in a page and waits for its value.
    static QVariant RunJs(QWebEnginePage *page, const QString &strScript);
    QVariantMap PlayerState() const;
    // Clicks (a real mouse click) the element a CSS selector finds in a view.
    bool Click(QWebEngineView *view, const QString &strSelector);
    // The page sends a command as its buttons do.
    void PageSends(const QString &strScript);

    // IActionHandler: the result view's links.
    void ShowCategoryPage(const QString &, const QString &) override {}
    void ShowCategoryList() override {}
    bool DoUrlAction(const TUrlInfo &info) override;

    QString ProgramFolder;
    std::unique_ptr<TCLSettings> Settings;
    TCLMultiLangData Lang;
    std::unique_ptr<TCLEngine> Engine;
    TRecordedPrompt Prompt;
    std::unique_ptr<TCurrentInfo> Current;
    std::unique_ptr<TSearchBrowser> Browser;
    std::unique_ptr<TfrmMain> Window;
    QWebEngineProfile *ResultProfile = nullptr;
    QWebEngineView *ResultView = nullptr;
    TfrmPlayerFrame *Player = nullptr;

    QList<TUrlInfo> Played;      // records handed to DoUrlAction with UA_PLAY
    QList<TUrlInfo> Downloads;   // records handed to the window's Download
    QList<int> RepeatActions;
    int DownloadListRuns = 0;
    QStringList StatusLines;
    int BackInfos = 0;
    QStringList PageScripts;
};

} // namespace velmaro::test
