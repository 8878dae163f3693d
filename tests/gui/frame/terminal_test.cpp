// The terminal that starts velmaro: a normal run on the stand-in site prints nothing there (the
// web engine's diagnostics go to the debug trace), and -d still traces, the engine included.
#include "FileFixtures.h"
#include "MediaTools.h"
#include "SiteSuite.h"
#include "VelmaroProcess.h"

#include "gui/frame/EngineLog.h"

#include <gtest/gtest.h>

namespace velmaro {
namespace {

using test::VelmaroProcess;

// Line the running program prints once its first page has loaded; the test waits for it before
// sending the stop, so the stop only comes after start-up has reached that point.
const QString kReady = QStringLiteral("velmaro: first page loaded");

// One run of the program: name becomes the test's suffix, args are appended after the keyword, and
// debug picks which of the two sets of expectations applies.
struct TTerminalCase {
    const char *name;
    QStringList args;
    bool debug;
};

class QuietTerminal : public ::testing::TestWithParam<TTerminalCase> {};

// Runs the program twice against one program folder that points at the site: first with the
// keyword plus the case's switches, then with -s to stop it, and afterwards checks what each
// printed.
TEST_P(QuietTerminal, OnlyTheDebugTraceReachesStandardError)
{
    const TTerminalCase &c = GetParam();
    test::SiteProcess site;
    ASSERT_TRUE(test::Started(site));
    const QString program = test::MakeTempFolder(QStringLiteral("program"));
    ASSERT_TRUE(test::MakeSiteProgramFolder(site, program));

    // The stop run below gets this same runtime folder and the same program folder as the first
    // run.
    const QString runtime = test::MakeTempFolder(QStringLiteral("runtime"));

    // The keyword first: a switch first means no command parameter.
    VelmaroProcess run(QStringList{QStringLiteral("Mira Lane")} + c.args);
    run.SetEnv(QStringLiteral("VELMARO_PROGRAM_DIR"), program);
    run.UseRuntimeDir(runtime);
    run.Start();
    // On failure, whatever the program wrote to standard error is attached to the message.
    ASSERT_TRUE(run.WaitForLine(kReady)) << run.Errors().toStdString();
    // The keyword given first comes back as the command parameter, which shows it was not taken
    // for a switch.
    ASSERT_TRUE(run.WaitForLine(QStringLiteral("velmaro: command parameter Mira Lane"))) << run.Errors().toStdString();

    // The stop run must exit first, then the running instance, and the running instance must exit
    // with code 0.
    VelmaroProcess stop({QStringLiteral("-s")});
    stop.SetEnv(QStringLiteral("VELMARO_PROGRAM_DIR"), program);
    stop.UseRuntimeDir(runtime);
    stop.Start();
    ASSERT_TRUE(stop.WaitForExit());
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.ExitCode(), 0);
    // Normal run: neither terminal gets a single character, so the engine's diagnostics must be
    // kept off it as well.
    if (!c.debug) {
        EXPECT_EQ(run.TerminalText().toStdString(), "");
        EXPECT_EQ(stop.TerminalText().toStdString(), "");
    } else {
        // Debug run: the trace carries the debug banner and also the engine's own lines under
        // their category.
        EXPECT_TRUE(run.Errors().contains(QStringLiteral("Enter Debug Mode..."))) << run.Errors().toStdString();
        // The engine's context dump is in the trace, marked as the engine's.
        EXPECT_TRUE(run.Errors().contains(QStringLiteral("[qt.webenginecontext]"))) << run.Errors().toStdString();
    }
}

// The name generator gives readable instances, e.g.
// Runs/QuietTerminal.OnlyTheDebugTraceReachesStandardError/Debug.
INSTANTIATE_TEST_SUITE_P(Runs, QuietTerminal,
                         ::testing::Values(TTerminalCase{"Normal", {}, false},
                                           TTerminalCase{"Debug", {QStringLiteral("-d")}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// given is the flag string passed to QuietEngineFlags, debug the debug-mode switch, and expected
// the exact string it must return.
struct TFlagsCase {
    const char *given;
    bool debug;
    const char *expected;
};

class EngineFlags : public ::testing::TestWithParam<TFlagsCase> {};

// Per the table, a run that is not in debug mode and asks for no logging gets " --disable-logging
// --log-level=3" appended, e.g. "--disable-gpu" becomes "--disable-gpu --disable-logging
// --log-level=3", and "" gives the two switches without a leading space. Debug mode, or a string
// already holding --enable-logging or --log-level=, comes back unchanged.
TEST_P(EngineFlags, QuietUnlessDebugOrAskedFor)
{
    const TFlagsCase &c = GetParam();
    EXPECT_EQ(QuietEngineFlags(c.given, c.debug), QByteArray(c.expected));
}

// With no name generator, the instances are numbered 0 to 4 in table order.
INSTANTIATE_TEST_SUITE_P(
    Flags, EngineFlags,
    ::testing::Values(TFlagsCase{"", false, "--disable-logging --log-level=3"},
                      TFlagsCase{"--disable-gpu", false, "--disable-gpu --disable-logging --log-level=3"},
                      TFlagsCase{"--disable-gpu", true, "--disable-gpu"},
                      // A developer who asked for the engine's log keeps it.
                      TFlagsCase{"--enable-logging --v=1", false, "--enable-logging --v=1"},
                      TFlagsCase{"--log-level=0", false, "--log-level=0"}));

// category may be nullptr, as for a message logged without a category.
struct TMessageCase {
    const char *category, *message;
    bool engine;
};

class EngineMessages : public ::testing::TestWithParam<TMessageCase> {};

// Per the table, the categories js, qt.webenginecontext and those under qt.webengine. count as the
// engine's; jsx does not, so js is matched whole. The graphics-backend text counts only under the
// default category or none, never under velmaro.
TEST_P(EngineMessages, OnlyTheEnginesGoToTheTrace)
{
    const TMessageCase &c = GetParam();
    EXPECT_EQ(IsEngineMessage(c.category, QString::fromUtf8(c.message)), c.engine);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, EngineMessages,
    ::testing::Values(TMessageCase{"js", "Uncaught ReferenceError: x is not defined", true},
                      TMessageCase{"qt.webenginecontext", "GL Type: disabled", true},
                      TMessageCase{"qt.webengine.compositor", "anything", true},
                      TMessageCase{"default", "No suitable graphics backend found", true},
                      TMessageCase{nullptr, "No suitable graphics backend found", true},
                      // The program's own warnings, and other categories, stay on the terminal.
                      TMessageCase{"default", "velmaro: the task list could not be saved", false},
                      TMessageCase{"velmaro", "No suitable graphics backend found", false},
                      TMessageCase{"jsx", "a category that only starts like the console's", false},
                      TMessageCase{"qt.qpa.xcb", "could not connect to display", false},
                      TMessageCase{nullptr, "a message without a category", false}));

} // namespace
} // namespace velmaro
