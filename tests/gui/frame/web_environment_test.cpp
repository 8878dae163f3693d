// The engine's switches the program adds to those already in the environment: its media-key
// player stays off whatever features the user turned off himself, and nothing of theirs is lost.
#include "gui/frame/WebEnvironment.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

namespace velmaro::test {
namespace {

struct FlagsCase {
    const char *name;
    const char *before;
    const char *disabled; // the list of features turned off afterwards
    const char *kept;     // a switch of the user's that is still there (nullptr: none)
};

class WebEnvironmentFlags : public ::testing::TestWithParam<FlagsCase> {
protected:
    void SetUp() override { FSaved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"); }
    void TearDown() override { qputenv("QTWEBENGINE_CHROMIUM_FLAGS", FSaved); }
    QByteArray FSaved;
};

TEST_P(WebEnvironmentFlags, MediaKeyPlayerStaysOffBesideTheUsersFeatures)
{
    const FlagsCase &c = GetParam();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", c.before);
    PrepareWebEnvironment();
    const QList<QByteArray> flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ');
    QList<QByteArray> disabled;
    for (const QByteArray &flag : flags)
        if (flag.startsWith("--disable-features="))
            disabled << flag.mid(int(qstrlen("--disable-features=")));
    ASSERT_EQ(disabled.size(), 1) << qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").constData();
    EXPECT_EQ(disabled.first(), QByteArray(c.disabled));
    if (c.kept) {
        EXPECT_TRUE(flags.contains(QByteArray(c.kept))) << qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").constData();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Environments, WebEnvironmentFlags,
    ::testing::Values(FlagsCase{"none", "", "HardwareMediaKeyHandling", nullptr},
                      FlagsCase{"users_features", "--disable-features=Foo,Bar --lang=de",
                                "HardwareMediaKeyHandling,Foo,Bar", "--lang=de"},
                      FlagsCase{"already_off", "--disable-features=Foo,HardwareMediaKeyHandling",
                                "Foo,HardwareMediaKeyHandling", nullptr},
                      FlagsCase{"similar_name", "--disable-features=HardwareMediaKeyHandlingX",
                                "HardwareMediaKeyHandling,HardwareMediaKeyHandlingX", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace velmaro::test
