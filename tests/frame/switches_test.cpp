// The start-up switches, the debug decision and the order in which the switches end a start.
#include "core/frame/CLCommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmaro {
namespace {

QStringList Args(std::initializer_list<const char *> list)
{
    QStringList args;
    for (const char *a : list)
        args << QString::fromUtf8(a);
    return args;
}

QStringList ToList(const std::vector<const char *> &list)
{
    QStringList args;
    for (const char *a : list)
        args << QString::fromUtf8(a);
    return args;
}

struct SwitchCase {
    const char *what;
    std::vector<const char *> args;
    char letter;
    bool expected;
};

class SwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, Found)
{
    const SwitchCase &c = GetParam();
    EXPECT_EQ(HasSwitch(ToList(c.args), QLatin1Char(c.letter)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchTest,
    ::testing::Values(
        SwitchCase{"dash", {"-s"}, 's', true},
        SwitchCase{"slash_upper", {"/S"}, 's', true},
        SwitchCase{"upper_letter_lower_switch", {"-H"}, 'h', true},
        SwitchCase{"word_is_not_a_switch", {"-save"}, 's', false},
        SwitchCase{"bare_letter", {"s"}, 's', false},
        SwitchCase{"any_position", {"song.txt", "-x", "/d"}, 'd', true},
        SwitchCase{"other_letter", {"-d"}, 'h', false},
        SwitchCase{"dash_alone", {"-"}, 's', false},
        SwitchCase{"double_dash", {"--s"}, 's', false},
        SwitchCase{"none", {}, 'i', false}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(FirstCmdParam, OnlyTheFirstParameterAndNeverASwitch)
{
    EXPECT_EQ(FirstCmdParam(Args({"song.txt", "-h"})), QStringLiteral("song.txt"));
    EXPECT_EQ(FirstCmdParam(Args({"-h", "song.txt"})), QString());
    EXPECT_EQ(FirstCmdParam(Args({"/x"})), QString());
    // An absolute path is a file, not a switch, although it begins with "/".
    EXPECT_EQ(FirstCmdParam(Args({"/tmp/list.txt"})), QStringLiteral("/tmp/list.txt"));
    EXPECT_EQ(FirstCmdParam(Args({})), QString());
}

struct DebugCase {
    const char *what;
    bool sw, enabled, ctrlShift, disabled, expected;
};

class DebugTest : public ::testing::TestWithParam<DebugCase> {};

TEST_P(DebugTest, Decision)
{
    const DebugCase &c = GetParam();
    EXPECT_EQ(DecideDebug(c.sw, c.enabled, c.ctrlShift, c.disabled), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DebugTest,
    ::testing::Values(DebugCase{"nothing", false, false, false, false, false},
                      DebugCase{"setting", false, true, false, false, true},
                      DebugCase{"keys", false, false, true, false, true},
                      DebugCase{"keys_but_disabled", false, false, true, true, false},
                      DebugCase{"setting_but_disabled", false, true, false, true, false},
                      DebugCase{"switch_beats_disabled", true, false, false, true, true}),
    [](const auto &info) { return std::string(info.param.what); });

struct PlanCase {
    const char *what;
    std::vector<const char *> args;
    bool autorun;
    TStartStep step;
    bool closeFirst;
};

class PlanTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTest, Order)
{
    const PlanCase &c = GetParam();
    const TStartPlan plan = PlanStart(ParseSwitches(ToList(c.args)), c.autorun);
    EXPECT_EQ(plan.FStep, c.step);
    EXPECT_EQ(plan.FCloseOtherFirst, c.closeFirst);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanTest,
    ::testing::Values(
        PlanCase{"plain", {}, false, TStartStep::KRun, false},
        PlanCase{"install_before_stop", {"-s", "/I"}, true, TStartStep::KExit, false},
        PlanCase{"uninstall", {"-u"}, true, TStartStep::KExit, false},
        PlanCase{"stop_before_restart", {"-r", "-s"}, true, TStartStep::KCloseOtherAndExit, false},
        PlanCase{"restart", {"-r"}, false, TStartStep::KRun, true},
        PlanCase{"autorun_off", {"-a"}, false, TStartStep::KExit, false},
        PlanCase{"autorun_on", {"-a"}, true, TStartStep::KRun, false},
        PlanCase{"save_is_no_stop", {"-save"}, false, TStartStep::KRun, false}),
    [](const auto &info) { return std::string(info.param.what); });

} // namespace
} // namespace velmaro
