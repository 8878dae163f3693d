#include "MainWindowFixture.h"

#include "EventWait.h"
#include "MediaTools.h"
#include "SiteSuite.h"
#include "TestEnv.h"

#include "gui/browse/SearchFrame.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"

#include <QApplication>
#include <cstdio>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace velmaro::test {

void MainWindowTest::SetUpTestSuite()
{
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    // Three songs a page, so a few words give more than one result page; every request is
    // logged, so that a test can count what a program asked for.
    if (!StartSite({QStringLiteral("--per-page"), QStringLiteral("3"), QStringLiteral("--log")}))
        return;
    // One program folder per suite: each suite starts its own site.
    static int suite = 0;
    FProgramFolder = IsolatedRoot() + QStringLiteral("/program%1").arg(++suite);
    if (const ::testing::AssertionResult made = MakeSiteProgramFolder(*FSite, FProgramFolder); !made)
        FStartError = QString::fromUtf8(made.message());
    qputenv("VELMARO_PROGRAM_DIR", FProgramFolder.toLocal8Bit());
    // Settings written by one suite (the site's port among them) stay out of the next.
    qputenv("VELMARO_USER_DATA_DIR", (IsolatedRoot() + QStringLiteral("/user%1").arg(suite)).toLocal8Bit());
}

void MainWindowTest::SetUp()
{
    ASSERT_TRUE(SiteUp());
    Lang = std::make_unique<TCLMultiLangData>();
    Engine = std::make_unique<TCLEngine>(CLSettings(), *Lang);
    Engine->SetPromptOverride(&Prompt);
    Window = std::make_unique<TfrmMain>(*Engine);
}

void MainWindowTest::TearDown()
{
    Window.reset();
    Engine.reset();
    Lang.reset();
    // Each test starts from the settings files as they are now, read afresh.
    FreeCLSettings();
}

void MainWindowTest::ShowWindow()
{
    Window->show();
    QApplication::setActiveWindow(Window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    ASSERT_TRUE(WaitForPage(Window->frmCenterView->wbMain, TfrmCenterView::KWelcomePage));
}

bool MainWindowTest::WaitForPage(QWebEngineView *view, TfrmCenterView::EPageKind kind, int iTimeoutMs)
{
    // Fetches and loads start later than the click or key that asked for them: the page last
    // asked for must be of the kind and must have finished loading.
    if (WaitFor([&] { return Window->frmCenterView->ShownKind(view) == kind; }, iTimeoutMs))
        return true;
    // What the view was doing, for the failure's report.
    std::fprintf(stderr, "%s: asked for kind %d, shown %d, loading %d, at %s\n", qPrintable(view->objectName()),
                 int(Window->frmCenterView->PageKind(view)), int(Window->frmCenterView->ShownKind(view)),
                 int(view->page()->isLoading()), qPrintable(view->url().toString().left(200)));
    return false;
}

void MainWindowTest::TypeKeywordAndEnter(const QString &strKeyword)
{
    // Keys go where a person's keys go: to the box, which has the focus and hands them to its
    // editor. The focus in the box takes the grey hint away.
    QWidget *box = Window->frmSearchFrame->cbKeyword;
    QApplication::setActiveWindow(Window.get());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, strKeyword);
    QTest::keyClick(box, Qt::Key_Return);
}

QVariant MainWindowTest::RunJs(QWebEngineView *view, const QString &strScript)
{
    QVariant result;
    bool done = false;
    // A page whose own scripts are off (the site's hot songs page) is read from the program's
    // world, which runs regardless.
    const quint32 world = view->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled)
        ? QWebEngineScript::MainWorld
        : QWebEngineScript::ApplicationWorld;
    view->page()->runJavaScript(strScript, world, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    WaitFor([&] { return done; }, 10000);
    return result;
}

bool MainWindowTest::ClickElement(QWebEngineView *view, const QString &strSelector)
{
    const QVariantList rect =
        RunJs(view, QStringLiteral("(function(){var e=document.querySelector(%1); if(!e) return null;"
                                   "e.scrollIntoView({block:'center'}); var r=e.getBoundingClientRect();"
                                   "return [r.left+r.width/2, r.top+r.height/2];})()")
                        .arg(QStringLiteral("'") + strSelector + QStringLiteral("'")))
            .toList();
    if (rect.size() != 2)
        return false;
    QWidget *target = view->focusProxy();
    if (!target)
        return false;
    const QPoint point(int(rect.at(0).toDouble()), int(rect.at(1).toDouble()));
    QTest::mouseMove(target, point);
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
    return true;
}

} // namespace velmaro::test
