// The update dialog against the stand-in site's update reply: what it shows for each reply,
// what it stores (hostile __MODIFY__. lines refused), the network error, the countdown with
// its 5-second floor, Escape while connecting and the compact layout.
#include "EventWait.h"
#include "FileFixtures.h"
#include "FrameTestEnv.h"
#include "Screenshots.h"
#include "SiteSuite.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/services/CLEngineDialogs.h"
#include "gui/services/CLUpdateForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

// Percent-encodes UTF-8 text so it can sit inside one query value, e.g. "Version 7 is out" becomes
// "Version%207%20is%20out".
QString Q(const char *text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(text)));
}

class UpdateFormTest : public test::SiteSuite {
protected:
    static void SetUpTestSuite()
    {
        test::UseBuiltProgramFolder();
        // The site starts once for the whole suite; SetUp only checks that it is still up.
        ASSERT_TRUE(StartSite()) << SiteUp().message();
    }
    void SetUp() override
    {
        ASSERT_TRUE(SiteUp());
        // Each test gets a fresh engine on the shared settings and language data.
        FEngine = std::make_unique<TCLEngine>(CLSettings(), FLang);
        // A known value that the hostile-settings test checks was left untouched.
        CLSettings().SetSettingstring(QStringLiteral("TemporaryDir"), QStringLiteral("/safe/tmp"));
    }
    void TearDown() override
    {
        FEngine.reset();
        // Only the keys the tests write are blanked. Update.Times and Update.LastDate carry over
        // between tests, so the tests compare them with their value before the check rather than
        // with fixed numbers.
        for (const char *key : {"URL.Update", "Update.Days", "Update.DelaySeconds", "Update.AutoCheck"})
            CLSettings().SetSettingstring(QString::fromLatin1(key), QString());
    }
    // The next request goes to /update with this query (the engine's parameters follow).
    void ReplyWith(const QString &strQuery)
    {
        // The trailing "&" keeps the parameters the engine appends separate from the last test
        // parameter.
        CLSettings().SetSettingstring(QStringLiteral("URL.Update"),
                                      FSite->Url(QStringLiteral("/update?") + strQuery + QStringLiteral("&")));
    }
    // Counter compared before and after a check; see timesDelta in the table.
    int Times() const { return CLSettings().GetSettingInteger(QStringLiteral("Update.Times")); }

    TCLMultiLangData FLang;
    std::unique_ptr<TCLEngine> FEngine;
};

// How a check ends: the result page is shown, or the dialog closes without showing anything.
enum class Ends { KShown, KClosedSilently };

// withPage: the reply names a page, so OK and Cancel are offered; timesDelta: how much
// Update.Times must grow.
struct ReplyCase {
    const char *what;
    QString query;       // empty: the service cannot be reached
    bool visible;        // started showing the connecting state, or hidden (automatic check)
    Ends ends;
    const char *infoKey; // [LibRes] key of the text shown, or nullptr for the reply's info
    const char *info;    // the reply's info when infoKey is nullptr
    bool withPage;
    int timesDelta;
};

class UpdateReplyTable : public UpdateFormTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(UpdateReplyTable, ShowsAndStores)
{
    const ReplyCase &c = GetParam();
    // An empty query points the engine at port 1 on the local host, which this test treats as
    // unreachable.
    if (c.query.isEmpty())
        CLSettings().SetSettingstring(QStringLiteral("URL.Update"), QStringLiteral("http://127.0.0.1:1/update"));
    else
        ReplyWith(c.query);
    const int timesBefore = Times();
    const double lastBefore = CLSettings().GetSettingFloat(QStringLiteral("Update.LastDate"));

    auto *dialog = new TfrmCLUpdateForm(*FEngine, nullptr);
    QSignalSpy shown(dialog, &TfrmCLUpdateForm::OnResultShown);
    QSignalSpy closed(dialog, &TfrmCLUpdateForm::OnClosed);
    // The second option is the case's visible flag; the dialog must already be shown or hidden
    // right after the call.
    dialog->StartUpdate({false, c.visible, true, false, false});
    EXPECT_EQ(dialog->isVisible(), c.visible);
    // Waits up to 30 s for either ending, then gives the event loop 100 ms so visibility and texts
    // reflect it.
    ASSERT_TRUE(test::WaitFor([&] { return shown.size() + closed.size() > 0; }, 30000));
    QTest::qWait(100);

    if (c.ends == Ends::KClosedSilently) {
        EXPECT_EQ(shown.size(), 0);
        EXPECT_FALSE(dialog->isVisible());
    } else {
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(dialog->isVisible()); // a silent check that finds news pops up too
        // Expected text: the library string named by infoKey, otherwise the reply's info, with
        // each <BR> turned into a line break.
        QString expected = c.infoKey ? FEngine->GetLibString(QString::fromLatin1(c.infoKey))
                                     : QString::fromUtf8(c.info);
        expected.replace(QStringLiteral("<BR>"), QStringLiteral("\n"));
        EXPECT_EQ(dialog->lbInfo->text(), expected);
        // A page swaps the single-OK panel for the OK/Cancel panel; both OK buttons stay enabled
        // in either case.
        EXPECT_EQ(dialog->pnOkCancel->isVisible(), c.withPage);
        EXPECT_EQ(dialog->btnCancel->isVisible(), c.withPage);
        EXPECT_EQ(dialog->pnOK->isVisible(), !c.withPage);
        EXPECT_TRUE(dialog->btnOK->isEnabled());
        EXPECT_TRUE(dialog->btnOK2->isEnabled());
        test::SaveScreenshot(dialog, QStringLiteral("frame_update_") + QString::fromLatin1(c.what));
    }
    // A reply that passes counts once even when it shows nothing, as result=0 and result=2 do.
    // Network errors, a wrong magic word and an error page count zero.
    EXPECT_EQ(Times(), timesBefore + c.timesDelta);
    // Only an unreachable service leaves Update.LastDate unchecked; a wrong magic word or an error
    // page must still advance it.
    if (!c.query.isEmpty()) {
        EXPECT_GT(CLSettings().GetSettingFloat(QStringLiteral("Update.LastDate")), lastBefore);
    }
    delete dialog;
}

// Worth noting: result=abc is shown as "already the latest", result=2 closes silently even when
// visible, and magic=proxy is treated like a network error.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateReplyTable,
    ::testing::Values(
        ReplyCase{"newer", QStringLiteral("result=1&info=") + Q("Version 7 is out") + QStringLiteral("&page="),
                  true, Ends::KShown, nullptr, "Version 7 is out", false, 1},
        ReplyCase{"newer_with_page",
                  QStringLiteral("result=1&info=New&page=") + Q("http://127.0.0.1:9/get"),
                  true, Ends::KShown, nullptr, "New", true, 1},
        ReplyCase{"not_a_number", QStringLiteral("result=abc"), true, Ends::KShown,
                  "Update.LastVersionAlready", nullptr, false, 1},
        ReplyCase{"latest_hidden", QStringLiteral("result=0"), false, Ends::KClosedSilently,
                  nullptr, nullptr, false, 1},
        ReplyCase{"newer_hidden_pops_up", QStringLiteral("result=1&info=Up"), false, Ends::KShown,
                  nullptr, "Up", false, 1},
        ReplyCase{"other_number", QStringLiteral("result=2"), true, Ends::KClosedSilently,
                  nullptr, nullptr, false, 1},
        ReplyCase{"wrong_magic_word", QStringLiteral("magic=proxy&result=1&info=x"), true, Ends::KShown,
                  "Update.NetError", nullptr, false, 0},
        ReplyCase{"wrong_magic_word_hidden", QStringLiteral("magic=proxy&result=1"), false,
                  Ends::KClosedSilently, nullptr, nullptr, false, 0},
        ReplyCase{"error_page", QStringLiteral("fault=error"), true, Ends::KShown,
                  "Update.NetError", nullptr, false, 0},
        ReplyCase{"unreachable", QString(), true, Ends::KShown, "Update.NetError", nullptr, false, 0},
        ReplyCase{"unreachable_hidden", QString(), false, Ends::KClosedSilently, nullptr, nullptr, false, 0}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(UpdateFormTest, ReplySettingsStoredHostileOnesRefused)
{
    ReplyWith(QStringLiteral("result=2&banner=Hello&extra=")
              + Q("__MODIFY__.Update.Days=3\n__MODIFY__.TemporaryDir=/\n__modify__.Path.Skins=/tmp\n"
                  "__MODIFY__.SaveTo0=/root\n__MODIFY__.MusicSaveTo=/etc\n"
                  "__MODIFY__.Tpl.ResultFile=/etc/passwd\n__MODIFY__.Banner.Hint=ok"));
    auto *dialog = new TfrmCLUpdateForm(*FEngine, nullptr);
    QSignalSpy closed(dialog, &TfrmCLUpdateForm::OnClosed);
    // All options off: a hidden check, so only OnClosed can end the wait.
    dialog->StartUpdate({false, false, false, false, false});
    ASSERT_TRUE(closed.wait(30000));
    TCLSettings &s = CLSettings();
    EXPECT_EQ(s.GetSettingString(QStringLiteral("Update.Days")), QStringLiteral("3"));
    EXPECT_EQ(s.GetSettingString(QStringLiteral("Banner.Text")), QStringLiteral("Hello"));
    EXPECT_EQ(s.GetSettingString(QStringLiteral("Banner.Hint")), QStringLiteral("ok"));
    EXPECT_EQ(s.GetSettingString(QStringLiteral("TemporaryDir")), QStringLiteral("/safe/tmp"));
    EXPECT_EQ(s.GetSettingString(QStringLiteral("Path.Skins")), QStringLiteral("skins"));
    for (const char *key : {"SaveTo0", "MusicSaveTo", "Tpl.ResultFile"})
        EXPECT_EQ(s.GetSettingString(QString::fromLatin1(key)), QString()) << key;
    delete dialog;
}

TEST_F(UpdateFormTest, OkOpensThePageAndKeepsTheCheckBox)
{
    // From here on the addresses the program opens are recorded and read back with
    // RecordedAddresses.
    test::InstallBrowserRecorder();
    ReplyWith(QStringLiteral("result=1&info=New&page=") + Q("http://127.0.0.1:9/get"));
    TfrmCLUpdateForm dialog(*FEngine, nullptr);
    QSignalSpy shown(&dialog, &TfrmCLUpdateForm::OnResultShown);
    dialog.StartUpdate({false, true, true, false, false});
    ASSERT_TRUE(shown.wait(30000));
    // Ticked before OK: the single click must hide the dialog, store Update.AutoCheck and open
    // exactly the reply's page, which is waited for up to 10 s.
    dialog.cbAutoCheckUpdate->setChecked(true);
    QTest::mouseClick(dialog.btnOK, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(CLSettings().GetSettingBool(QStringLiteral("Update.AutoCheck")));
    ASSERT_TRUE(test::WaitFor([&] { return test::RecordedAddresses().size() == 1; },
                              10000)) << test::RecordedAddresses().size();
    EXPECT_EQ(test::RecordedAddresses().first(), QStringLiteral("http://127.0.0.1:9/get"));
}

TEST_F(UpdateFormTest, CountdownHasAFiveSecondFloor)
{
    // 2 s asked for; the dialog raises it to its 5 s floor, as DelaySeconds shows right after
    // construction.
    CLSettings().SetSettingInteger(QStringLiteral("Update.DelaySeconds"), 2);
    // The built-in texts have no countdown line; a language file brings it.
    const QString lan = test::MakeTempFolder(QStringLiteral("lan")) + QStringLiteral("/Test.lan");
    // {1} takes the seconds left, so the label must read "Closes in 5 sec(s)".
    test::WriteBytes(lan, "[Info]\nLanguage=Test\n[LibRes]\nlblTimer.Caption=Closes in {1} sec(s)\n");
    ASSERT_TRUE(FLang.LoadCurrentFromFile(lan));
    ReplyWith(QStringLiteral("result=0"));
    TfrmCLUpdateForm dialog(*FEngine, nullptr);
    EXPECT_EQ(dialog.DelaySeconds(), 5);
    QSignalSpy shown(&dialog, &TfrmCLUpdateForm::OnResultShown);
    QSignalSpy closed(&dialog, &TfrmCLUpdateForm::OnClosed);
    QElapsedTimer clock;
    clock.start();
    // The fifth option is on only here, and this is the only test that expects the countdown.
    dialog.StartUpdate({false, true, true, false, true});
    ASSERT_TRUE(shown.wait(30000));
    const qint64 shownAt = clock.elapsed();
    ASSERT_TRUE(test::WaitFor([&] { return dialog.lblTimer->isVisible(); }, 2000));
    EXPECT_EQ(dialog.lblTimer->text(), QStringLiteral("Closes in 5 sec(s)"));
    test::SaveScreenshot(&dialog, QStringLiteral("frame_update_countdown"));
    ASSERT_TRUE(closed.wait(10000));
    // The dialog must close itself at least 5000 ms after the result was shown, not after the
    // requested 2 s.
    EXPECT_GE(clock.elapsed() - shownAt, 5000);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(UpdateFormTest, EscapeWhileConnectingAbandonsTheCheck)
{
    // fault=stall leaves the request unanswered, so the dialog is still connecting 300 ms later,
    // with btnOK2 disabled.
    ReplyWith(QStringLiteral("fault=stall"));
    TfrmCLUpdateForm dialog(*FEngine, nullptr);
    QSignalSpy shown(&dialog, &TfrmCLUpdateForm::OnResultShown);
    const int timesBefore = Times();
    dialog.StartUpdate({false, true, true, false, false});
    QTest::qWait(300);
    EXPECT_TRUE(dialog.IsUpdating());
    EXPECT_FALSE(dialog.btnOK2->isEnabled());
    // Escape hides the dialog, stops the check and rejects it; 500 ms later no result may appear
    // and Update.Times must be unchanged.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.IsUpdating());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    QTest::qWait(500);
    EXPECT_EQ(shown.size(), 0);
    EXPECT_EQ(Times(), timesBefore);
}

TEST_F(UpdateFormTest, CompactLayoutWhileWaitingForTheFirstCheck)
{
    ReplyWith(QStringLiteral("fault=stall"));
    TfrmCLUpdateForm dialog(*FEngine, nullptr);
    // Compact layout: only the process panel, 51 pixels high and frameless.
    dialog.StartUpdate({false, true, false, true, false}); // as AppWaitFirstUpdate, not modal
    EXPECT_TRUE(dialog.pnProcess->isVisible());
    EXPECT_FALSE(dialog.pnInfo->isVisible());
    EXPECT_FALSE(dialog.pnOK->isVisible());
    EXPECT_EQ(dialog.height(), 51);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(dialog.lbProcess->text().isEmpty());
    test::SaveScreenshot(&dialog, QStringLiteral("frame_update_compact"));
    QTest::mouseClick(dialog.btnCancelProcess, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // After Cancel the dialog may still report that it is updating, but only while hidden.
    EXPECT_FALSE(dialog.IsUpdating() && dialog.isVisible());
}

// The update dialogs the program has: how many exist now.
int UpdateForms()
{
    // Counts top-level widgets that are update dialogs, so leftovers from earlier cases do not
    // skew the comparison.
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += qobject_cast<TfrmCLUpdateForm *>(w) ? 1 : 0;
    return n;
}

struct EngineUpdateCase {
    const char *what;
    bool withDialogs; // the engine was built with the program's dialogs
    bool wait;        // AppUpdate(bWait)
};

// The engine opens its update dialog through the dialogs it was built with: a waited-for check
// is modal and freed when AppUpdate returns, another frees itself when closed; an engine built
// without them opens nothing.
TEST_F(UpdateFormTest, EngineRunsTheUpdateThroughTheDialogsItWasGiven)
{
    ReplyWith(QStringLiteral("result=0"));
    // The fixture's engine is dropped; each case below builds its own.
    FEngine.reset();
    const EngineUpdateCase cases[] = {
        {"waited for", true, true},
        {"not waited for", true, false},
        {"without dialogs", false, true},
    };
    for (const EngineUpdateCase &c : cases) {
        SCOPED_TRACE(c.what);
        const int before = UpdateForms();
        TCLEngineDialogs dialogs;
        TCLEngine engine(CLSettings(), FLang, c.withDialogs ? &dialogs : nullptr);
        int modal = 0;
        // Every 50 ms, an update dialog that is the active modal widget is counted and closed with
        // Escape; only this lets a waited-for AppUpdate return.
        QTimer closer;
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *form = qobject_cast<TfrmCLUpdateForm *>(QApplication::activeModalWidget())) {
                ++modal;
                QTest::keyClick(form, Qt::Key_Escape);
            }
        });
        closer.start();
        engine.AppUpdate(c.wait);
        closer.stop();
        // Exactly one modal dialog only for a waited-for check with dialogs. A check that is not
        // waited for leaves one visible dialog behind, closed here with Escape.
        EXPECT_EQ(modal, c.withDialogs && c.wait ? 1 : 0);
        if (c.withDialogs && !c.wait) {
            ASSERT_EQ(UpdateForms(), before + 1);
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<TfrmCLUpdateForm *>(w); form && form->isVisible())
                    QTest::keyClick(form, Qt::Key_Escape);
        }
        // Within 5 s the number of dialogs must be back to where it was, so closed dialogs must be
        // freed.
        EXPECT_TRUE(test::WaitFor([&] { return UpdateForms() == before; }, 5000))
            << UpdateForms() - before << " left";
    }
}

} // namespace
} // namespace velmaro
