#pragma once

#include "gui/browse/PlayerFrame.h"
#include "core/common/UserPrompt.h"
#include "core/song/CurrentInfo.h"
#include "gui/frame/CLEngine.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QWebEnginePage;
class QWebEngineView;

// The real main window with its player, over a program folder of its own that points at the
// stand-in site. What the player hands to the window is recorded.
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

class TPlayerHarness {
public:
    // A program folder (programs, installation data, addresses of the site); without
    // res/player.html when bWithPlayerPage is false. Empty when it could not be made.
    static QString MakeProgramFolder(const SiteProcess &site, bool bWithPlayerPage);

    // Creates and shows the main window of the program in strProgramFolder.
    explicit TPlayerHarness(const QString &strProgramFolder);
    ~TPlayerHarness();

    // Searches as the search button does and waits for the result page.
    bool Search(const QString &strKeyword);
    const TSearchResult &List() const;
    int VCount() const;

    bool WaitForPlayer();
    static QVariant RunJs(QWebEnginePage *page, const QString &strScript);
    QVariantMap PlayerState() const;
    // A real mouse click on the element a CSS selector finds in a view.
    static bool Click(QWebEngineView *view, const QString &strSelector);
    // Runs a script in the player page (it sends a command as its buttons do).
    void PageSends(const QString &strScript);
    QString StatusText() const;

    QString ProgramFolder;
    TRecordedPrompt Prompt;
    std::unique_ptr<TCLMultiLangData> Lang;
    std::unique_ptr<TCLEngine> Engine;
    std::unique_ptr<TfrmMain> Window;
    TCurrentInfo *Current = nullptr;
    TfrmPlayerFrame *Player = nullptr;
    QWebEngineView *ResultView = nullptr;

    QList<TUrlInfo> Played;     // records DoUrlAction played
    QList<TUrlInfo> Downloads;  // records DOWNLOAD CURRENT handed to the window's Download
    QList<int> RepeatActions;   // repeat actions run (1 off, 2 one, 3 all)
    int DownloadListRuns = 0;
    QStringList StatusLines;    // every line the status frame showed
};

} // namespace velmaro::test
