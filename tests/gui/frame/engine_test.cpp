// The engine of the windows: page addresses with their parameters as a browser receives them,
// zenb: links, the message box's show-again memory, the answers to another start, the title,
// cache downloads and the about dialog.
#include "EventWait.h"
#include "FrameTestEnv.h"
#include "FileFixtures.h"
#include "Screenshots.h"
#include "SiteSuite.h"
#include "gui/frame/CLEngine.h"
#include "gui/frame/CLFramePage.h"
#include "core/frame/CLInstance.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"
#include "gui/services/CLAboutForm.h"
#include "gui/services/CLEngineDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

// Each test gets a fresh engine over the shared settings store and its own language data; the
// settings keys the tests write are reset in TearDown so nothing carries over to the next test.
class EngineTest : public ::testing::Test {
protected:
    // UseBuiltProgramFolder runs before the engine is constructed, so the engine is built only
    // after that folder is in place.
    void SetUp() override
    {
        test::UseBuiltProgramFolder();
        // FLang is declared before FEngine, so it is constructed first and is still alive while
        // the engine exists.
        FEngine = std::make_unique<TCLEngine>(CLSettings(), FLang);
    }
    void TearDown() override
    {
        // The engine is destroyed before the settings it was given are reset.
        FEngine.reset();
        // Writing an empty string to URL.home, URL.Redirect and Language undoes what the tests
        // set, so one test's addresses or language do not reach the next.
        for (const char *key : {"URL.home", "URL.Redirect", "Language"})
            CLSettings().SetSettingstring(QString::fromLatin1(key), QString());
        // Clears the show-again memory that ShowAgainAnswerIsKeptAndNothingShowsAgain fills for id
        // 24, so that box shows again on a later run.
        CLSettings().ClearShowAgainFlag();
    }
    TCLMultiLangData FLang;
    std::unique_ptr<TCLEngine> FEngine;
};

// A page with parameters: the anchored pattern fixes the order ACTION, an unnamed five-digit
// field, PID, LANG, DAY, RUNTIME, VER, SVER, WVER, WLANG, CHL, and allows nothing after the last
// one.
TEST_F(EngineTest, AddressCarriesEveryParameterInOrder)
{
    // With true, "help" becomes both the path and the ACTION value.
    const QString url = FEngine->GetURL(QStringLiteral("help"), true);
    static const QRegularExpression shape(QStringLiteral(
        "^http://127\\.0\\.0\\.1:8765/help\\?ACTION=help&\\d{5}&PID=velmaro&LANG=[^&]*&DAY=\\d+"
        "&RUNTIME=\\d+&VER=00010000&SVER=0&WVER=\\d+_\\d+_&WLANG=\\d+&CHL=756E6B6E6F77$"));
    EXPECT_TRUE(shape.match(url).hasMatch()) << url.toStdString();
    // With false, the address stored for InfoURL is returned with no query at all.
    EXPECT_EQ(FEngine->GetURL(QStringLiteral("InfoURL"), false), QStringLiteral("http://127.0.0.1:8765/info"));
}

// With URL.home set to a single space, ShowPage opens the URL.Redirect address, still given the
// ?ACTION=home& query.
TEST_F(EngineTest, ShowPageOpensTheRedirectInTheBrowser)
{
    // The recorder captures opened addresses, so no real browser starts.
    test::InstallBrowserRecorder();
    CLSettings().SetSettingstring(QStringLiteral("URL.home"), QStringLiteral(" "));
    CLSettings().SetSettingstring(QStringLiteral("URL.Redirect"), QStringLiteral("http://127.0.0.1:9/r"));
    FEngine->ShowPage(QStringLiteral("home"));
    // WaitFor polls while processing events; exactly one address must be recorded within 10 s, and
    // the count is printed if not.
    ASSERT_TRUE(test::WaitFor([&] { return test::RecordedAddresses().size() == 1; },
                              10000)) << test::RecordedAddresses().size();
    EXPECT_TRUE(test::RecordedAddresses().first().startsWith(QStringLiteral("http://127.0.0.1:9/r?ACTION=home&")));
}

TEST_F(EngineTest, ZenbLinkInAPageOpensItsPage)
{
    test::InstallBrowserRecorder();
    QWebEngineView view;
    // The page is parented to the view and is given the engine, which handles the zenb: links it
    // meets.
    auto *page = new TCLFramePage(*FEngine, &view);
    view.setPage(page);
    view.resize(400, 200);
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml(QStringLiteral("<html><body><a id='l' href='zenb:open?PAGE=support'>Support</a>"
                                "<p id='p'>still here</p></body></html>"));
    view.show();
    // Clicking before loadFinished would find no link; the long timeout covers the web engine's
    // first start.
    ASSERT_TRUE(loaded.wait(60000));
    // Kept to show that the click did not navigate the view away.
    const QUrl before = view.url();
    // A real click on the link.
    page->runJavaScript(QStringLiteral("document.getElementById('l').click();"));
    ASSERT_TRUE(test::WaitFor([&] { return test::RecordedAddresses().size() == 1; },
                              15000)) << test::RecordedAddresses().size();
    // zenb:open?PAGE=support becomes the support page's full address, with ACTION=support, opened
    // in the browser.
    EXPECT_TRUE(test::RecordedAddresses().first().startsWith(
        QStringLiteral("http://127.0.0.1:8765/support?ACTION=support&")));
    EXPECT_EQ(view.url(), before); // the page stayed
}

TEST_F(EngineTest, ShowAgainAnswerIsKeptAndNothingShowsAgain)
{
    int shown = 0;
    // Answers the box like a person: ticks the check box, clicks OK.
    QTimer clicker;
    // The timer fires every 50 ms, also inside ShowMessageEx's modal loop, so it can answer the
    // box while that call is still waiting.
    clicker.setInterval(50);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        // Between boxes there is no modal widget and the tick does nothing; once OK is clicked the
        // box closes, so the count rises once per box shown.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        ++shown;
        auto *check = box->findChild<QCheckBox *>(QStringLiteral("cbShowFlag"));
        // A failed ASSERT inside the lambda only returns from the lambda; it does not end the
        // test.
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->text(), QStringLiteral("Do not display this message again"));
        test::SaveScreenshot(box, QStringLiteral("frame_show_again_box"));
        check->setChecked(true);
        box->button(QMessageBox::Ok)->click();
    });
    clicker.start();
    // The first call shows the box, and the clicked OK comes back as its answer.
    EXPECT_EQ(FEngine->ShowMessageEx(QStringLiteral("MsgBox.Test"), PromptButtons::OkCancel,
                                     PromptKind::Information, 24),
              PromptAnswer::Ok);
    EXPECT_EQ(shown, 1);
    // Two later calls return Ok with no box; the 120 ms waits give the timer at least two ticks to
    // find a box if one were shown.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(FEngine->ShowMessageEx(QStringLiteral("MsgBox.Test"), PromptButtons::OkCancel,
                                         PromptKind::Information, 24),
                  PromptAnswer::Ok);
        QTest::qWait(120);
    }
    EXPECT_EQ(shown, 1);
    // The core's questions take the same memory; a suppressed answer given by the caller wins.
    EXPECT_EQ(FEngine->ShowMessage(QStringLiteral("k"), QStringLiteral("t"), PromptButtons::OkCancel,
                                   PromptKind::Question, 24),
              PromptAnswer::Ok);
    // With PromptAnswer::No passed as the suppressed answer, No is returned in place of the stored
    // Ok, and still no box appears.
    EXPECT_EQ(FEngine->ShowMessageEx(QStringLiteral("MsgBox.Test"), PromptButtons::YesNo,
                                     PromptKind::Question, 24, {}, false, PromptAnswer::No),
              PromptAnswer::No);
    // The store now holds false as the show-again flag for id 24, and 1 as its result.
    EXPECT_FALSE(CLSettings().GetMessageShowAgainFlag(24));
    EXPECT_EQ(CLSettings().GetMessageShowAgainResult(24), 1);
    EXPECT_EQ(shown, 1);
}

TEST_F(EngineTest, AnswersAnotherStartAndSetsTheTitle)
{
    TfrmMain window(*FEngine);
    QSignalSpy cmd(FEngine.get(), &TCLEngine::OnCmdFile);
    // The start parameter is held back: KMsgIfBusy answers 1 until the window is loaded and the
    // post-initialisation step has run.
    FEngine->SetStartParam(QStringLiteral("first.txt"));
    EXPECT_EQ(FEngine->HandleInstanceMessage(KMsgIfBusy, {}), 1);
    // Loaded sets the window title to the name and version, joined by two spaces.
    FEngine->Loaded(&window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmaro  0.1.0.0"));
    // Busy drops to 0 only after "CL InitPost"; only then is the held first.txt emitted through
    // OnCmdFile.
    ASSERT_TRUE(test::WaitFor([&] { return FEngine->HandleInstanceMessage(KMsgIfBusy, {}) == 0; },
                              5000)); // after "CL InitPost"
    ASSERT_TRUE(test::WaitFor([&] { return cmd.size() == 1; }, 5000)) << cmd.size();
    EXPECT_EQ(cmd.at(0).at(0).toString(), QStringLiteral("first.txt"));

    // KMsgCopyData carries a file name; a non-ASCII name arrives unchanged as the second OnCmdFile
    // emission, sent asynchronously, hence the wait.
    EXPECT_EQ(FEngine->HandleInstanceMessage(KMsgGetAppID, {}), 1001);
    EXPECT_EQ(FEngine->HandleInstanceMessage(KMsgCopyData, CopyDataBytes(QStringLiteral("Sóng.txt"))), 0);
    ASSERT_TRUE(test::WaitFor([&] { return cmd.size() == 2; }, 5000)) << cmd.size();
    EXPECT_EQ(cmd.at(1).at(0).toString(), QStringLiteral("Sóng.txt"));

    // A hidden window is shown again by KMsgBringToFront, which answers 1.
    window.hide();
    EXPECT_EQ(FEngine->HandleInstanceMessage(KMsgBringToFront, {}), 1);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(EngineTest, CacheDownloadOncePerAddressAndCancel)
{
    test::SiteProcess site;
    ASSERT_TRUE(test::Started(site));
    const QString folder = test::MakeTempFolder(QStringLiteral("cache"));
    int done = 0;
    qint64 size = 0;
    // A second request for the same address while the first is running runs neither its own
    // download nor its callback: only hot.html is written and done reaches 1.
    const QString url = site.Url(QStringLiteral("/hot"));
    FEngine->DownloadtoCache(url, folder + QStringLiteral("/sub/hot.html"),
                             [&](const QString &, qint64 iSize) { ++done; size = iSize; });
    FEngine->DownloadtoCache(url, folder + QStringLiteral("/sub/again.html"),
                             [&](const QString &, qint64) { ++done; });
    ASSERT_TRUE(test::WaitFor([&] { return done == 1; }, 20000)) << done;
    EXPECT_GT(size, 0);
    // The size passed to the callback equals the written file's size; the missing sub folder is
    // created on the way.
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/sub/hot.html")).size(), size);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/sub/again.html")));

    int cancelled = 0;
    const QString other = site.Url(QStringLiteral("/info"));
    FEngine->DownloadtoCache(other, folder + QStringLiteral("/info.html"),
                             [&](const QString &, qint64) { ++cancelled; });
    // The address given to cancel has "http" lower case and the rest in capitals (host, port, path
    // such as /INFO); the cancel still matches, the file is written, and its callback never runs.
    FEngine->DownloadtoCacheCancel(other.toUpper().replace(QStringLiteral("HTTP"), QStringLiteral("http")));
    ASSERT_TRUE(test::WaitFor([&] { return QFileInfo(folder + QStringLiteral("/info.html")).size() > 0; },
                              20000));
    // The 300 ms after the file appears give a late callback time to show.
    QTest::qWait(300);
    EXPECT_EQ(cancelled, 0);
    // done is still 1: finishing another address does not run an earlier request's callback.
    EXPECT_EQ(done, 1);
}

TEST_F(EngineTest, AboutNamesTheTranslatorOfAnotherLanguage)
{
    const QStringList english = TfrmCLAboutForm::InfoText(*FEngine).split(QLatin1Char('\n'));
    ASSERT_EQ(english.size(), 3);
    EXPECT_EQ(english.at(0), QStringLiteral("Velmaro"));
    EXPECT_EQ(english.at(1), QStringLiteral("Version : 0.1.0.0"));
    EXPECT_TRUE(english.at(2).startsWith(QStringLiteral("Copyright")));

    const QString folder = test::MakeTempFolder(QStringLiteral("about"));
    // A minimal language file: only its Info section with the language name and translator.
    test::WriteBytes(folder + QStringLiteral("/French.lan"),
                     "[Info]\nLanguage=French\nTranslator=B\n");
    ASSERT_TRUE(FLang.LoadCurrentFromFile(folder + QStringLiteral("/French.lan")));
    CLSettings().SetSettingstring(QStringLiteral("Language"), QStringLiteral("French"));
    // With Language set to French, a fourth line names the translator from the loaded file.
    EXPECT_EQ(TfrmCLAboutForm::InfoText(*FEngine).split(QLatin1Char('\n')).value(3),
              QStringLiteral("French is tranlated by B"));
    CLSettings().SetSettingstring(QStringLiteral("Language"), QStringLiteral("english"));
    // The fourth line is still there for the setting "english" in lower case while the French data
    // stays loaded.
    EXPECT_EQ(TfrmCLAboutForm::InfoText(*FEngine).split(QLatin1Char('\n')).size(), 4);

    TfrmCLAboutForm about(*FEngine, nullptr);
    about.show();
    // The shipped logo has the designed size (without one: PicturesTest.AboutLogo).
    EXPECT_TRUE(about.pnLogo->isVisible());
    // 373 by 262 is the designed size with the shipped logo, the same as the "shipped" AboutLogo
    // case.
    EXPECT_EQ(about.size(), QSize(373, 262));
    // The support label carries the support page's address with its parameters.
    EXPECT_TRUE(about.lblSupport->text().contains(QStringLiteral("/support?ACTION=support&")));
    EXPECT_FALSE(test::SaveScreenshot(&about, QStringLiteral("frame_about")).isEmpty());
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
    // Escape closes the dialog as Accepted, as its OK button does.
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST_F(EngineTest, AboutOpensThroughTheDialogsTheEngineWasGiven)
{
    QList<QPointer<QWidget>> shown;
    // Closes the about dialog like a person, the moment it is up.
    QTimer closer;
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *about = qobject_cast<TfrmCLAboutForm *>(QApplication::activeModalWidget());
        if (!about)
            return;
        shown << about;
        QTest::keyClick(about, Qt::Key_Escape);
    });
    closer.start();
    // The SetUp engine was made without a dialogs object, so AppAbout opens nothing; a modal
    // dialog would have been found by the timer during its own loop.
    FEngine->AppAbout(); // built without dialogs: nothing opens (a modal one would be seen)
    EXPECT_TRUE(shown.isEmpty());

    // The first engine is released before a second one is built over the same settings and
    // language, now with dialogs.
    FEngine.reset();
    TCLEngineDialogs dialogs;
    TCLEngine engine(CLSettings(), FLang, &dialogs);
    // Each AppAbout runs the dialog modally until the timer's Escape closes it, so the second call
    // starts after the first has ended.
    engine.AppAbout();
    engine.AppAbout();
    closer.stop();
    ASSERT_EQ(shown.size(), 2);
    // The QPointers compare the same object: both calls reuse one dialog instance.
    EXPECT_EQ(shown.at(0), shown.at(1)); // the one instance is kept
    // Deleting it here also turns the QPointers in shown null.
    delete shown.at(0).data(); // it has no owner here
}

} // namespace
} // namespace velmaro
