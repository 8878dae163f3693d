// GoogleTest main for core suites: a QCoreApplication, and every data folder of the program
// pointed into a temporary directory so no test touches the real home or system folders.
#include "TestEnv.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    velmaro::test::IsolateEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
