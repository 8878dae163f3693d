#include "PlayerHarness.h"

#include "EventWait.h"
#include "FileFixtures.h"
#include "SiteProcess.h"
#include "TestEnv.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace velmaro::test {

namespace {

// Page actions never load anything: the page object catches them first.
class TNoContent : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override { job->fail(QWebEngineUrlRequestJob::RequestAborted); }
};

// The result page's links go to the action route, as the centre view sends them.
class TResultPage : public QWebEnginePage {
public:
    TResultPage(QWebEngineProfile *profile, TCurrentInfo &current, IActionHandler &handler, QObject *parent)
        : QWebEnginePage(profile, parent), FCurrent(current), FHandler(handler) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        const QString text = url.toString(QUrl::FullyEncoded);
        if (IsActionUrl(text)) {
            RouteActionLink(text, FCurrent, FHandler);
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    TCurrentInfo &FCurrent;
    IActionHandler &FHandler;
};

} // namespace

TPlayerHarness::TPlayerHarness(const SiteProcess &site, bool bWithPlayerPage)
{
    ProgramFolder = MakeTempFolder(QStringLiteral("program")) + u'/';
    WriteBytes(ProgramFolder + QStringLiteral("const.dat"),
               ReadBytes(QDir(BinDir()).filePath(QStringLiteral("const.dat"))));
    QString error;
    if (!site.WriteOemConstDat(ProgramFolder, {}, &error))
        ADD_FAILURE() << error.toStdString();
    QStringList files{QStringLiteral("res/result_en.html"), QStringLiteral("res/loading.html")};
    if (bWithPlayerPage)
        files.append(QStringLiteral("res/player.html"));
    for (const QString &name : files) {
        const QByteArray shipped = ReadBytes(QDir(BinDir()).filePath(name));
        EXPECT_FALSE(shipped.isEmpty()) << name.toStdString();
        WriteBytes(ProgramFolder + name, shipped);
    }

    TCLSettingsFolders folders = TCLSettingsFolders::FromEnvironment();
    folders.FProgramFolder = ProgramFolder;
    Settings = std::make_unique<TCLSettings>(folders);
    Engine = std::make_unique<TCLEngine>(*Settings, Lang);
    Engine->SetPromptOverride(&Prompt);
    const TSettingLookup lookup = [this](const QString &name) { return Settings->GetSettingString(name); };
    const TTextLookup appText = [this](const QString &key) { return Engine->GetAppString(key); };
    Current = std::make_unique<TCurrentInfo>(lookup, Engine.get(), appText);
    Current->PID = -1;
    Current->FlashPlayerWidth = 800;
    Current->FlashPlayerHeight = 70;
    Browser = std::make_unique<TSearchBrowser>(*Current, lookup, appText, ProgramFolder);

    Window = std::make_unique<TfrmMain>(*Engine);
    ResultProfile = new QWebEngineProfile(Window.get());
    ResultProfile->installUrlSchemeHandler("zoz", new TNoContent(ResultProfile));
    ResultView = new QWebEngineView(Window->pnlCenterView);
    ResultView->setPage(new TResultPage(ResultProfile, *Current, *this, ResultView));
    TfrmMain::Dock(Window->pnlCenterView, ResultView);
    QObject::connect(Browser.get(), &TSearchBrowser::OnShowPage, ResultView,
                     [this](TSearchBrowser::EView, const QString &html) {
                         ResultView->setHtml(html, QUrl::fromLocalFile(ProgramFolder));
                     });

    TPlayerHooks hooks;
    hooks.DoUrlAction = [this](const TUrlInfo &info) { return DoUrlAction(info); };
    hooks.Download = [this](const TUrlInfo &info) { Downloads.append(info); };
    hooks.RepeatAction = [this](int mode) {
        RepeatActions.append(mode);
        QAction *actions[] = {Window->actRepeatOff, Window->actRepeatOne, Window->actRepeatAll};
        actions[mode - 1]->trigger();
    };
    hooks.DownloadListAction = [this] { ++DownloadListRuns; };
    hooks.SetStatusInfo = [this](const QString &text) { StatusLines.append(text); };
    hooks.SetBackInfo = [this] { ++BackInfos; };
    hooks.SearchList = [this]() -> const TSearchResult * { return &Browser->SearchResult(); };
    hooks.ExecPageScript = [this](const QString &script) {
        PageScripts.append(script);
        ResultView->page()->runJavaScript(script);
    };
    Player = new TfrmPlayerFrame(*Engine, *Current, ProgramFolder, hooks);
    TfrmMain::Dock(Window->pnlPlayerContainer, Player);
    BindRepeatActions(*Player, Window->actRepeatOff, Window->actRepeatOne, Window->actRepeatAll);
    Window->show();
}

TPlayerHarness::~TPlayerHarness()
{
    Window.reset();
    Browser.reset();
}

bool TPlayerHarness::DoUrlAction(const TUrlInfo &info)
{
    Current->URLInfo = info;
    if (info.Action != UA_PLAY)
        return info.Action != UA_NONE;
    Played.append(info);
    Player->DoPlayAction(info);
    return true;
}

bool TPlayerHarness::Search(const QString &strKeyword)
{
    Current->Keyword = strKeyword;
    Current->PID = -1;
    Current->Page = 1;
    if (!Current->GetMDInfo())
        return false;
    QSignalSpy loaded(ResultView, &QWebEngineView::loadFinished);
    Browser->ShowSearch(strKeyword, 1);
    return loaded.wait(30000) && loaded.first().first().toBool();
}

int TPlayerHarness::VCount() const
{
    return List().Value(QStringLiteral("VCOUNT")).toInt();
}

bool TPlayerHarness::WaitForPlayer()
{
    return WaitFor([this] { return Player->IsPageReady(); }, 60000);
}

QVariant TPlayerHarness::RunJs(QWebEnginePage *page, const QString &strScript)
{
    struct TAnswer {
        bool Done = false;
        QVariant Value;
    };
    auto answer = std::make_shared<TAnswer>();
    page->runJavaScript(strScript, [answer](const QVariant &v) {
        answer->Value = v;
        answer->Done = true;
    });
    WaitFor([answer] { return answer->Done; }, 15000);
    return answer->Value;
}

QVariantMap TPlayerHarness::PlayerState() const
{
    return RunJs(Player->FlashPlayer()->page(), QStringLiteral("PlayerState()")).toMap();
}

bool TPlayerHarness::Click(QWebEngineView *view, const QString &strSelector)
{
    const QVariantList at =
        RunJs(view->page(), QStringLiteral("(function(){var e=document.querySelector(%1);if(!e)return null;"
                                           "e.scrollIntoView({block:'center'});var r=e.getBoundingClientRect();"
                                           "return [r.left+r.width/2, r.top+r.height/2];})()")
                                .arg(u'"' + strSelector + u'"'))
            .toList();
    if (at.size() != 2)
        return false;
    QWidget *target = view->focusProxy() ? view->focusProxy() : view;
    const QPoint point(qRound(at[0].toDouble()), qRound(at[1].toDouble()));
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
    return true;
}

void TPlayerHarness::PageSends(const QString &strScript)
{
    RunJs(Player->FlashPlayer()->page(), strScript);
}

} // namespace velmaro::test
