/*
 * Builds a program folder that points at the test site, then starts the real main window over it
 * and records what the window and its player emit into the harness's public lists. The constructor
 * connects every recorder before showing the window, so each Play action, current-song download,
 * repeat action, download-list run and status line from then on is captured. Search, WaitForPlayer
 * and RunJs wait through WaitFor with a time limit and report the outcome. Click and PlayerState
 * are both built on RunJs.
 */
#include "PlayerHarness.h"

#include "EventWait.h"
#include "MediaTools.h"
#include "SiteProcess.h"
#include "TestEnv.h"

#include "gui/browse/CenterView.h"
#include "core/frame/CLSettings.h"
#include "gui/main/StatusFrame.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace velmaro::test {

QString TPlayerHarness::MakeProgramFolder(const SiteProcess &site, bool bWithPlayerPage)
{
    // The two kinds of folder get different names so they never share files. A folder that already
    // exists is reused, not copied again.
    const QString folder = IsolatedRoot() + (bWithPlayerPage ? QStringLiteral("/program") : QStringLiteral("/program-noplayer"));
    QString error;
    if (!QDir(folder).exists() && !CopyProgramFolder(folder, {})) {
        ADD_FAILURE() << "program folder not made";
        return QString();
    }
    // The folder may be reused, so the removal runs each time and simply finds nothing after the
    // first.
    if (!bWithPlayerPage)
        QFile::remove(folder + QStringLiteral("/res/player.html"));
    // Each test suite has its own site and port.
    if (!site.WriteOemConstDat(folder, {}, &error)) {
        ADD_FAILURE() << "program folder: " << error.toStdString();
        return QString();
    }
    // The trailing slash lets callers append names such as "res/player.html" directly.
    return folder + u'/';
}

TPlayerHarness::TPlayerHarness(const QString &strProgramFolder) : ProgramFolder(strProgramFolder)
{
    // Set before the engine and window below are created, and it stays set for the rest of the
    // process.
    qputenv("VELMARO_PROGRAM_DIR", QFile::encodeName(ProgramFolder));
    Lang = std::make_unique<TCLMultiLangData>();
    Engine = std::make_unique<TCLEngine>(CLSettings(), *Lang);
    // The recorded prompt answers Ok at once, so no message box blocks the test; its keys and
    // texts stay readable.
    Engine->SetPromptOverride(&Prompt);
    Window = std::make_unique<TfrmMain>(*Engine);
    Current = &Window->CurrentInfo();
    Player = Window->frmPlayerFrame;
    ResultView = Window->frmCenterView->wbMain;

    QObject::connect(Window.get(), &TfrmMain::OnUrlAction, Window.get(), [this](const TUrlInfo &info) {
        if (info.Action == UA_PLAY)
            Played.append(info);
    });
    if (Player)
        QObject::connect(Player, &TfrmPlayerFrame::OnDownloadCurrent, Window.get(),
                         [this](const TUrlInfo &info) { Downloads.append(info); });
    // Numbers follow the list order: 1 off, 2 one, 3 all. Each lambda captures mode by value, so
    // each keeps its own number.
    int mode = 1;
    for (QAction *action : {Window->actRepeatOff, Window->actRepeatOne, Window->actRepeatAll}) {
        QObject::connect(action, &QAction::triggered, Window.get(), [this, mode] { RepeatActions.append(mode); });
        ++mode;
    }
    QObject::connect(Window->actDownloadList, &QAction::triggered, Window.get(), [this] { ++DownloadListRuns; });
    TfrmStatus *status = Window->frmStatus;
    // The text is read inside the slot, so StatusLines keeps each line as it was at that moment.
    QObject::connect(status, &TfrmStatus::StatusInfoChange, status,
                     [this, status] { StatusLines.append(status->StatusInfo()); });

    Window->show();
    QApplication::setActiveWindow(Window.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
}

// Destroyed in reverse order of creation: the window was built on the engine, and the engine on
// Lang.
TPlayerHarness::~TPlayerHarness()
{
    Window.reset();
    Engine.reset();
    Lang.reset();
    FreeCLSettings();
}

bool TPlayerHarness::Search(const QString &strKeyword)
{
    bool loaded = false;
    // This connection has no context object and captures a local by reference, so it is
    // disconnected before returning. Otherwise a later page load would write to a dead stack
    // variable.
    const QMetaObject::Connection c = QObject::connect(
        Window->frmCenterView, &TfrmCenterView::OnPageLoaded,
        [&](QWebEngineView *v, TfrmCenterView::EPageKind k, bool ok) {
            // Only a successful content-page load in ResultView counts, and once true it stays
            // true.
            loaded = loaded || (v == ResultView && k == TfrmCenterView::KContentPage && ok);
        });
    Window->StartSearch(strKeyword, 1);
    const bool ok = WaitFor([&] { return loaded; }, 30000);
    QObject::disconnect(c);
    return ok;
}

const TSearchResult &TPlayerHarness::List() const
{
    return Window->frmCenterView->Browser().SearchResult();
}

int TPlayerHarness::VCount() const
{
    return List().Value(QStringLiteral("VCOUNT")).toInt();
}

bool TPlayerHarness::WaitForPlayer()
{
    return Player && WaitFor([this] { return Player->IsPageReady(); }, 60000);
}

QVariant TPlayerHarness::RunJs(QWebEnginePage *page, const QString &strScript)
{
    struct TAnswer {
        bool Done = false;
        QVariant Value;
    };
    // Shared, because after a timeout the callback can still run once RunJs has returned. A
    // timeout yields an invalid QVariant.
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
    // Returns the element's centre in view coordinates after scrolling it into view. No match
    // gives null, which becomes an empty list.
    const QVariantList at =
        RunJs(view->page(), QStringLiteral("(function(){var e=document.querySelector(%1);if(!e)return null;"
                                           "e.scrollIntoView({block:'center'});var r=e.getBoundingClientRect();"
                                           "return [r.left+r.width/2, r.top+r.height/2];})()")
                                .arg(u'"' + strSelector + u'"'))
            .toList();
    if (at.size() != 2)
        return false;
    // When a focus proxy exists, mouse events go to it rather than to the view itself.
    QWidget *target = view->focusProxy() ? view->focusProxy() : view;
    const QPoint point(qRound(at[0].toDouble()), qRound(at[1].toDouble()));
    QTest::mouseMove(target, point);
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
    return true;
}

void TPlayerHarness::PageSends(const QString &strScript)
{
    RunJs(Player->FlashPlayer()->page(), strScript);
}

QString TPlayerHarness::StatusText() const
{
    return Window->frmStatus->StatusInfo();
}

} // namespace velmaro::test
