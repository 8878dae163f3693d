// The update check's rules: when it is due, how the dialog starts, what a reply says and
// stores (hostile __MODIFY__. lines refused and traced), and what the dialog then shows.
#include "FileFixtures.h"
#include "frame/CLSettings.h"
#include "services/CLUpdateReply.h"
#include "common/Trace.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace velmaro {
namespace {

using test::MakeTempFolder;

TEST(UpdateSchedule, DueByWholeDays)
{
    const QDateTime now(QDate(2026, 12, 12), QTime(12, 0));
    const double sixDaysAgo = DateTimeToSettingFloat(now.addDays(-6).addSecs(-3600));
    const double sevenDaysAgo = DateTimeToSettingFloat(now.addDays(-7));
    EXPECT_FALSE(IsUpdateDue(now, sixDaysAgo, 7));
    EXPECT_TRUE(IsUpdateDue(now, sevenDaysAgo, 7));
    EXPECT_TRUE(IsUpdateDue(now, 0.0, 7));        // never checked
    EXPECT_TRUE(IsUpdateDue(now, DateTimeToSettingFloat(now), 0)); // Update.Days absent
    // The stored day count round-trips to the same moment (to the millisecond).
    EXPECT_EQ(SettingFloatToDateTime(DateTimeToSettingFloat(now)), now);
    EXPECT_DOUBLE_EQ(DateTimeToSettingFloat(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
}

TEST(UpdateSchedule, ThreeUses)
{
    EXPECT_EQ(UpdateStartOnDemand(true), (TUpdateStart{true, true, true, false, false}));
    EXPECT_EQ(UpdateStartOnDemand(false), (TUpdateStart{false, true, true, false, false}));
    EXPECT_EQ(UpdateStartAuto(true, false, 1, true), (TUpdateStart{false, false, true, false, true}));
    EXPECT_FALSE(UpdateStartAuto(true, false, 0, false).FDoUpdate); // first run
    EXPECT_FALSE(UpdateStartAuto(true, true, 5, false).FDoUpdate);  // NoAutoCheck
    EXPECT_FALSE(UpdateStartAuto(false, false, 5, false).FDoUpdate);
    EXPECT_EQ(UpdateStartWaitFirst(), (TUpdateStart{true, true, false, true, false}));
    EXPECT_EQ(UpdateDelaySeconds(2), 5);
    EXPECT_EQ(UpdateDelaySeconds(10), 10);
}

struct ReplyCase {
    const char *what;
    const char *reply;
    bool doUpdate, visible;
    TUpdateShow show;
    bool accepted;
    int result;
};

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, Shows)
{
    const ReplyCase &c = GetParam();
    const TUpdateReply reply = ParseUpdateReply(QString::fromUtf8(c.reply), QStringLiteral("Magic"));
    EXPECT_EQ(reply.FAccepted, c.accepted);
    EXPECT_EQ(reply.FResult, c.result);
    EXPECT_EQ(DecideReplyShow(reply, c.doUpdate, c.visible), c.show);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyTest,
    ::testing::Values(
        ReplyCase{"newer", "magicword=magic\r\nResult=1\r\ninfo=Version 7 is out", true, false,
                  TUpdateShow::KNewVersion, true, 1},
        ReplyCase{"latest_visible", "MAGICWORD=Magic\nResult=0", true, true, TUpdateShow::KLatest, true, 0},
        ReplyCase{"latest_hidden", "magicword=Magic\nResult=0", true, false, TUpdateShow::KNothing, true, 0},
        ReplyCase{"not_a_number", "magicword=Magic\rResult=abc", true, true, TUpdateShow::KLatest, true, 0},
        ReplyCase{"missing_result", "magicword=Magic", true, true, TUpdateShow::KLatest, true, 0},
        ReplyCase{"other_number", "magicword=Magic\nResult=2", true, true, TUpdateShow::KNothing, true, 2},
        ReplyCase{"first_line_counts", "magicword=Magic\nResult=1\nresult=0", true, true,
                  TUpdateShow::KNewVersion, true, 1},
        ReplyCase{"no_report_wanted", "magicword=Magic\nResult=1", false, true, TUpdateShow::KNothing, true, 1},
        ReplyCase{"wrong_word_visible", "magicword=proxy\nResult=1", true, true, TUpdateShow::KNetError, false, 0},
        ReplyCase{"wrong_word_hidden", "<html>proxy error</html>", true, false, TUpdateShow::KNothing, false, 0}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(UpdateReply, EmptyMagicWordAcceptsAReplyWithoutOne)
{
    EXPECT_TRUE(ParseUpdateReply(QStringLiteral("Result=1"), QString()).FAccepted);
    EXPECT_FALSE(ParseUpdateReply(QStringLiteral("Result=1"), QStringLiteral("m")).FAccepted);
}

TEST(UpdateReply, NetworkErrorShowsOnlyInAVisibleReportingDialog)
{
    EXPECT_EQ(DecideErrorShow(true, true), TUpdateShow::KNetError);
    EXPECT_EQ(DecideErrorShow(true, false), TUpdateShow::KNothing);
    EXPECT_EQ(DecideErrorShow(false, true), TUpdateShow::KNothing);
}

struct KeyCase { const char *key; bool isProtected; };
class ProtectedKeyTest : public ::testing::TestWithParam<KeyCase> {};
TEST_P(ProtectedKeyTest, Refused)
{
    EXPECT_EQ(IsProtectedSettingKey(QString::fromUtf8(GetParam().key)), GetParam().isProtected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ProtectedKeyTest,
    ::testing::Values(KeyCase{"TemporaryDir", true}, KeyCase{"temporarydir", true},
                      KeyCase{"MusicSaveTo", true}, KeyCase{"SaveTo0", true},
                      KeyCase{"saveto12", true}, KeyCase{"Path.Skins", true},
                      KeyCase{"path.languages", true}, KeyCase{"Tpl.ResultFile", true},
                      KeyCase{"App.ConfigPath", true}, KeyCase{"", true},
                      KeyCase{"SaveToCount", false}, KeyCase{"Update.Days", false},
                      KeyCase{"URL.home", false}, KeyCase{"Pattern.id", false},
                      KeyCase{"MusicBitrate", false}));

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString root = MakeTempFolder(QStringLiteral("update"));
        TCLSettingsFolders folders;
        folders.FProgramFolder = root + QStringLiteral("/program");
        folders.FUserAppData = root + QStringLiteral("/appdata");
        folders.FCommonAppData = root + QStringLiteral("/varlib");
        folders.FUserDataOverride = root + QStringLiteral("/user");
        folders.FCommonDataOverride = root + QStringLiteral("/common");
        QDir().mkpath(folders.FProgramFolder);
        FSettings = std::make_unique<TCLSettings>(folders);
    }
    std::unique_ptr<TCLSettings> FSettings;
};

TEST_F(StoreFixture, HostileModifyLinesAreRefusedAndTraced)
{
    FSettings->SetSettingstring(QStringLiteral("TemporaryDir"), QStringLiteral("/safe/tmp"));
    const QString text = QStringLiteral(
        "magicword=Magic\r\nResult=0\r\n"
        "__MODIFY__.Update.Days=3\r\n"
        "__modify__.TemporaryDir=/home\r\n"
        "__MODIFY__.MusicSaveTo=/etc\r\n"
        "__MODIFY__.SaveTo1=/root\r\n"
        "__MODIFY__.Path.Languages=../../etc\r\n"
        "__MODIFY__.Tpl.ResultFile=/etc/passwd\r\n"
        "__MODIFY__.=x\r\n"
        "Banner.Text=Hello\r\n"
        "banner.Url=http://127.0.0.1/b\r\n"
        "Other=ignored\r\n");
    const TUpdateReply reply = ParseUpdateReply(text, QStringLiteral("magic"));
    ASSERT_TRUE(reply.FAccepted);
    testing::internal::CaptureStderr();
    SetDebugMode(true);
    StoreUpdateReply(*FSettings, reply);
    SetDebugMode(false);
    const std::string trace = testing::internal::GetCapturedStderr();

    EXPECT_EQ(FSettings->GetSettingString(QStringLiteral("Update.Days")), QStringLiteral("3"));
    EXPECT_EQ(FSettings->GetSettingString(QStringLiteral("Banner.Text")), QStringLiteral("Hello"));
    EXPECT_EQ(FSettings->GetSettingString(QStringLiteral("banner.url")), QStringLiteral("http://127.0.0.1/b"));
    EXPECT_EQ(FSettings->GetSettingString(QStringLiteral("Other")), QString());
    EXPECT_EQ(FSettings->GetSettingString(QStringLiteral("TemporaryDir")), QStringLiteral("/safe/tmp"));
    for (const char *key : {"MusicSaveTo", "SaveTo1", "Path.Languages", "Tpl.ResultFile"})
        EXPECT_EQ(FSettings->GetSettingString(QString::fromUtf8(key)), QString()) << key;
    EXPECT_EQ(FSettings->GetSettingInteger(QStringLiteral("Update.Times")), 1);
    for (const char *key : {"TemporaryDir", "MusicSaveTo", "SaveTo1", "Path.Languages", "Tpl.ResultFile"})
        EXPECT_NE(trace.find(std::string("refused setting : ") + key), std::string::npos) << key;

    // A second accepted reply counts again; a rejected one stores and counts nothing.
    StoreUpdateReply(*FSettings, ParseUpdateReply(QStringLiteral("magicword=magic"), QStringLiteral("magic")));
    StoreUpdateReply(*FSettings, ParseUpdateReply(QStringLiteral("magicword=x\n__MODIFY__.Update.Days=9"),
                                                  QStringLiteral("magic")));
    EXPECT_EQ(FSettings->GetSettingInteger(QStringLiteral("Update.Times")), 2);
    EXPECT_EQ(FSettings->GetSettingString(QStringLiteral("Update.Days")), QStringLiteral("3"));
}

} // namespace
} // namespace velmaro
