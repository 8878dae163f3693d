// One running program per user, with real velmaro processes: a later start hands its
// parameter over and ends without a window, -s closes the running one, App.Multiple lets two
// run, and a killed instance leaves nothing that blocks or doubles the next start.
#include "FrameTestEnv.h"
#include "VelmaroProcess.h"
#include "core/frame/CLSettings.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

using test::VelmaroProcess;

const QString kReady = QStringLiteral("velmaro: first page loaded");
const QString kHanded = QStringLiteral("velmaro: handed over");

class InstanceTest : public ::testing::Test {
protected:
    // The started programs and this test share the user's settings file.
    void SetUp() override { test::UseBuiltProgramFolder(); }
    void TearDown() override
    {
        CLSettings().SetSettingstring(QStringLiteral("App.Multiple"), QString());
    }
};

TEST_F(InstanceTest, SecondStartHandsOverItsParameterAndEnds)
{
    VelmaroProcess first({QStringLiteral("own.txt")});
    first.Start();
    ASSERT_TRUE(first.WaitForLine(kReady)) << first.Output().toStdString();
    // The first start's own parameter takes the same way as a handed-over one.
    ASSERT_TRUE(first.WaitForLine(QStringLiteral("velmaro: command parameter own.txt")));

    VelmaroProcess second({QStringLiteral("song.txt"), QStringLiteral("-d")});
    second.Start();
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_TRUE(second.HasLine(kHanded));
    EXPECT_FALSE(second.HasLine(kReady)); // no window of its own
    EXPECT_TRUE(first.WaitForLine(QStringLiteral("velmaro: command parameter song.txt")));
    EXPECT_TRUE(first.WaitForLine(QStringLiteral("velmaro: brought to front")));

    // A switch first: nothing is forwarded.
    VelmaroProcess third({QStringLiteral("-h"), QStringLiteral("other.txt")});
    third.Start();
    ASSERT_TRUE(third.WaitForExit());
    EXPECT_TRUE(third.HasLine(kHanded));
    QTest::qWait(300);
    first.WaitForLine(QStringLiteral("other.txt"), 200);
    EXPECT_FALSE(first.HasLine(QStringLiteral("other.txt")));

    // -s (here written /S) closes the running one without its close query.
    VelmaroProcess stop({QStringLiteral("/S")});
    stop.Start();
    ASSERT_TRUE(stop.WaitForExit());
    EXPECT_TRUE(first.WaitForExit());
    EXPECT_EQ(first.ExitCode(), 0);
}

// Starts without a window: -h, and -a (at log-on: minimised, as the offscreen desktop has no
// tray; no splash either). A later start brings the window forward.
struct THiddenCase {
    const char *name, *sw, *startLine;
};

class HiddenStart : public InstanceTest, public ::testing::WithParamInterface<THiddenCase> {};

TEST_P(HiddenStart, IsBroughtForward)
{
    const THiddenCase &c = GetParam();
    VelmaroProcess first({QString::fromLatin1(c.sw)});
    first.Start();
    if (c.startLine)
        ASSERT_TRUE(first.WaitForLine(QString::fromLatin1(c.startLine))) << first.Output().toStdString();
    else
        ASSERT_TRUE(first.WaitForLine(QStringLiteral("velmaro:")) || first.IsRunning());
    VelmaroProcess second;
    second.Start();
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_TRUE(second.HasLine(kHanded));
    EXPECT_TRUE(first.WaitForLine(QStringLiteral("velmaro: brought to front")));
    VelmaroProcess stop({QStringLiteral("-s")});
    stop.Start();
    ASSERT_TRUE(stop.WaitForExit());
    EXPECT_TRUE(first.WaitForExit());
    EXPECT_EQ(first.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Switches, HiddenStart,
                         ::testing::Values(THiddenCase{"hidden", "-h", nullptr},
                                           THiddenCase{"at_log_on", "-a", "velmaro: started minimised"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(InstanceTest, MultipleLetsTwoRun)
{
    ASSERT_TRUE(CLSettings().SetSettingBool(QStringLiteral("App.Multiple"), true));
    VelmaroProcess first;
    VelmaroProcess second({QStringLiteral("song.txt")});
    first.Start();
    second.Start();
    ASSERT_TRUE(first.WaitForLine(kReady)) << first.Output().toStdString();
    ASSERT_TRUE(second.WaitForLine(kReady)) << second.Output().toStdString();
    EXPECT_TRUE(first.IsRunning());
    EXPECT_TRUE(second.IsRunning());
    EXPECT_FALSE(second.HasLine(kHanded));
}

TEST_F(InstanceTest, KilledInstanceBlocksNothing)
{
    {
        VelmaroProcess killed;
        killed.Start();
        ASSERT_TRUE(killed.WaitForLine(kReady)) << killed.Output().toStdString();
        killed.Kill9(); // its lock file and socket stay behind
    }
    VelmaroProcess next({QStringLiteral("a.txt")});
    next.Start();
    ASSERT_TRUE(next.WaitForLine(kReady)) << next.Output().toStdString();
    // ... and it is the one instance: a further start hands over to it.
    VelmaroProcess later({QStringLiteral("b.txt")});
    later.Start();
    ASSERT_TRUE(later.WaitForExit());
    EXPECT_TRUE(later.HasLine(kHanded));
    EXPECT_TRUE(next.WaitForLine(QStringLiteral("velmaro: command parameter b.txt")));

    // Killed again, while a start that waits for it is under way: exactly one comes up.
    next.Kill9();
    VelmaroProcess racerA, racerB;
    racerA.Start();
    racerB.Start();
    ASSERT_TRUE(racerA.WaitForExit(60000) || racerB.WaitForExit(60000));
    VelmaroProcess &survivor = racerA.IsRunning() ? racerA : racerB;
    VelmaroProcess &ended = racerA.IsRunning() ? racerB : racerA;
    EXPECT_TRUE(survivor.WaitForLine(kReady));
    EXPECT_TRUE(ended.HasLine(kHanded));
}

} // namespace
} // namespace velmaro
