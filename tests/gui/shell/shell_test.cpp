// The window shell and the web engine as the windows use them: the containers exist with
// their names, and a page put into a view offscreen loads and can be grabbed.
#include "Screenshots.h"
#include "TestEnv.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"

#include <QFile>
#include <QSignalSpy>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

TEST(WindowShell, ContainersAndEngineWork)
{
    // The installation data the window's frames load (the tests run from another folder).
    qputenv("VELMARO_PROGRAM_DIR", QFile::encodeName(test::BinDir() + u'/'));
    TCLMultiLangData lang;
    TCLEngine engine(CLSettings(), lang);
    TfrmMain window(engine);
    for (QWidget *w : {window.pnlCenterView, window.pnlSearch, window.pnlPlayerContainer,
                       window.pnlStatusInfo, window.pnlDownloadList})
        ASSERT_NE(w, nullptr);

    auto *view = new QWebEngineView;
    TfrmMain::Dock(window.pnlCenterView, view);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->setHtml(QStringLiteral("<html><body><h1>Shell</h1></body></html>"));
    window.show();
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_FALSE(test::SaveScreenshot(&window, QStringLiteral("shell")).isEmpty());
}

} // namespace
} // namespace velmaro
