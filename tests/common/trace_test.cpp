/*
 * Checks that the test harness puts the home folder, the generic data folder and
 * VELMARO_USER_DATA_DIR under one isolated root. It also checks that the debug mode switch reads
 * back each value it is set to.
 */
#include "core/common/Trace.h"
#include "TestEnv.h"

#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

TEST(TestHarness, DataFoldersAreIsolated)
{
    const QString root = velmaro::test::IsolatedRoot();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_TRUE(QDir::homePath().startsWith(root));
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).startsWith(root));
    EXPECT_TRUE(qEnvironmentVariable("VELMARO_USER_DATA_DIR").startsWith(root));
}

TEST(Trace, DebugModeSwitch)
{
    velmaro::SetDebugMode(true);
    EXPECT_TRUE(velmaro::IsDebugMode());
    velmaro::SetDebugMode(false);
    EXPECT_FALSE(velmaro::IsDebugMode());
}
