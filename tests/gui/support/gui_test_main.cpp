// GoogleTest main for window suites: every data folder in a temporary directory, the
// offscreen platform, the web engine prepared as the program prepares it, one QApplication.
#include "TestEnv.h"
#include "gui/frame/WebEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    velmaro::test::IsolateEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    velmaro::PrepareWebEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
