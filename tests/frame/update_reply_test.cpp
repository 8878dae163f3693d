// The update check's rules: when it is due, how the dialog starts, what a reply says and
// stores (only its allow-list, on the shipped hosts, never over the OEM file or forced values;
// every refusal traced), and what the dialog then shows.
#include "FileFixtures.h"
#include "QtPrinters.h"
#include "SettingsFolders.h"
#include "core/frame/CLSettings.h"
#include "core/services/CLUpdateReply.h"
#include "core/common/Trace.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace velmaro {
namespace {

using test::LookupFoldersUnder;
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
        const TCLSettingsFolders folders = LookupFoldersUnder(root);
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

// A program folder whose shipped files name the site on 127.0.0.1:8765 (const.dat) and whose
// OEM file fixes the update schedule and the download address on a host of its own; the engine
// forces GetMethod. Replies are judged against these layers.
class LayeredStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FRoot = MakeTempFolder(QStringLiteral("layers"));
        test::WriteBytes(FRoot + QStringLiteral("/program/const.dat"),
                         "[setting]\n"
                         "SearchKeyURL=http://127.0.0.1:8765/results?search_query=\n"
                         "DownloadURL=http://127.0.0.1:8765/download?v=\n"
                         "URL.HomeURL=http://127.0.0.1:8765/hot\n"
                         "URL.InfoURL=http://127.0.0.1:8765/info\n"
                         "URL.help=%exepath%/help.html\n"
                         "c_0_url=http://127.0.0.1:8765/charts?c=0\n"
                         "Update.BeginAuto=1\n"
                         "Update.Days=7\n"
                         "GetMethod=0\n"
                         "Pattern.id=old id\n");
        test::WriteBytes(FRoot + QStringLiteral("/program/oem.const.dat"),
                         "[setting]\n"
                         "Update.BeginAuto=0\n"
                         "Update.Days=14\n"
                         "DownloadURL=http://oem.example:8080/get?v=\n");
        FLayers.FSettingOverwrite.SetValue(QStringLiteral("GetMethod"), QStringLiteral("1"));
        Open();
    }
    void Open()
    {
        FSettings.reset();
        FSettings = std::make_unique<TCLSettings>(LookupFoldersUnder(FRoot));
        FSettings->SetEngineLayers(&FLayers);
    }
    // Stores one accepted reply; returns the trace it wrote.
    std::string Store(const QString &strLines)
    {
        testing::internal::CaptureStderr();
        SetDebugMode(true);
        StoreUpdateReply(*FSettings, ParseUpdateReply(QStringLiteral("magicword=m\r\n") + strLines,
                                                      QStringLiteral("m")));
        SetDebugMode(false);
        return testing::internal::GetCapturedStderr();
    }
    QString Get(const QString &strKey) const { return FSettings->GetSettingString(strKey); }

    QString FRoot;
    TSettingEngineLayers FLayers;
    std::unique_ptr<TCLSettings> FSettings;
};

struct ModifyCase {
    const char *what;
    QString line;     // one reply line
    QString key;      // the setting it aims at
    QString after;    // the setting's value afterwards
    bool stored;      // false: refused and traced
};

class ModifyLine : public LayeredStoreFixture, public ::testing::WithParamInterface<ModifyCase> {};

TEST_P(ModifyLine, StoredOnlyWhenAllowed)
{
    const ModifyCase &c = GetParam();
    const std::string trace = Store(c.line);
    EXPECT_EQ(Get(c.key), c.after);
    const bool traced = trace.find("refused setting : " + c.key.toStdString()) != std::string::npos;
    EXPECT_EQ(traced, !c.stored) << trace;
    EXPECT_EQ(FSettings->GetSettingInteger(QStringLiteral("Update.Times")), 1) << "the reply counts all the same";
    // Whatever was refused, the file reads back whole: every setting still in its section.
    const QString search = Get(QStringLiteral("SearchKeyURL"));
    Open();
    EXPECT_EQ(Get(c.key), c.after);
    EXPECT_EQ(Get(QStringLiteral("SearchKeyURL")), search);
    EXPECT_EQ(FSettings->GetSettingInteger(QStringLiteral("Update.Times")), 1);
    EXPECT_EQ(FSettings->GetSettingInteger(QStringLiteral("RunTimes")), 2);
}

const QString kSearch = QStringLiteral("http://127.0.0.1:8765/results?search_query=");

INSTANTIATE_TEST_SUITE_P(
    Cases, ModifyLine,
    ::testing::Values(
        // Addresses: http or https on the shipped host and port only.
        ModifyCase{"search_other_host", QStringLiteral("__MODIFY__.SearchKeyURL=http://192.0.2.7/results?q="),
                   QStringLiteral("SearchKeyURL"), kSearch, false},
        ModifyCase{"search_other_port", QStringLiteral("__MODIFY__.SearchKeyURL=http://127.0.0.1:9/results?q="),
                   QStringLiteral("SearchKeyURL"), kSearch, false},
        ModifyCase{"search_user_info", QStringLiteral("__MODIFY__.SearchKeyURL=http://127.0.0.1:8765@192.0.2.7/r?q="),
                   QStringLiteral("SearchKeyURL"), kSearch, false},
        ModifyCase{"search_backslash", QStringLiteral("__MODIFY__.SearchKeyURL=http://192.0.2.7\\@127.0.0.1:8765/r?q="),
                   QStringLiteral("SearchKeyURL"), kSearch, false},
        ModifyCase{"search_same_site", QStringLiteral("__MODIFY__.SearchKeyURL=http://127.0.0.1:8765/v2/results?q="),
                   QStringLiteral("SearchKeyURL"), QStringLiteral("http://127.0.0.1:8765/v2/results?q="), true},
        ModifyCase{"home_file", QStringLiteral("__MODIFY__.URL.HomeURL=file:///etc/hostname"),
                   QStringLiteral("URL.HomeURL"), QStringLiteral("http://127.0.0.1:8765/hot"), false},
        ModifyCase{"info_relative", QStringLiteral("__MODIFY__.URL.InfoURL=http/../../../etc/passwd"),
                   QStringLiteral("URL.InfoURL"), QStringLiteral("http://127.0.0.1:8765/info"), false},
        ModifyCase{"info_scheme_relative", QStringLiteral("__MODIFY__.URL.InfoURL=//192.0.2.7/info"),
                   QStringLiteral("URL.InfoURL"), QStringLiteral("http://127.0.0.1:8765/info"), false},
        ModifyCase{"info_same_site", QStringLiteral("__MODIFY__.URL.InfoURL=http://127.0.0.1:8765/news"),
                   QStringLiteral("URL.InfoURL"), QStringLiteral("http://127.0.0.1:8765/news"), true},
        // A key shipped without an address takes the hosts of the shipped addresses.
        ModifyCase{"help_to_site", QStringLiteral("__MODIFY__.URL.help=http://127.0.0.1:8765/help"),
                   QStringLiteral("URL.help"), QStringLiteral("http://127.0.0.1:8765/help"), true},
        ModifyCase{"new_category_url", QStringLiteral("__MODIFY__.c_14_url=http://127.0.0.1:8765/charts?c=14"),
                   QStringLiteral("c_14_url"), QStringLiteral("http://127.0.0.1:8765/charts?c=14"), true},
        ModifyCase{"new_category_elsewhere", QStringLiteral("__MODIFY__.c_15_url=http://192.0.2.7/charts"),
                   QStringLiteral("c_15_url"), QString(), false},
        // The OEM file and the engine keep their values.
        ModifyCase{"oem_begin_auto", QStringLiteral("__MODIFY__.Update.BeginAuto=1"),
                   QStringLiteral("Update.BeginAuto"), QStringLiteral("0"), false},
        ModifyCase{"oem_days", QStringLiteral("__MODIFY__.Update.Days=1"), QStringLiteral("Update.Days"),
                   QStringLiteral("14"), false},
        ModifyCase{"oem_address_on_its_host", QStringLiteral("__MODIFY__.DownloadURL=http://oem.example:8080/v2?v="),
                   QStringLiteral("DownloadURL"), QStringLiteral("http://oem.example:8080/get?v="), false},
        ModifyCase{"forced", QStringLiteral("__MODIFY__.GetMethod=2"), QStringLiteral("GetMethod"),
                   QStringLiteral("1"), false},
        // Names: brackets, control characters and anything off the list.
        ModifyCase{"bracket_key", QStringLiteral("__MODIFY__.[zzz]=1"), QStringLiteral("[zzz]"), QString(), false},
        ModifyCase{"banner_bracket_key", QStringLiteral("Banner.[zzz]=1"), QStringLiteral("Banner.[zzz]"), QString(), false},
        ModifyCase{"control_in_key", QStringLiteral("__MODIFY__.Pattern.id\x01=x"), QStringLiteral("Pattern.id\x01"),
                   QString(), false},
        ModifyCase{"magic_word", QStringLiteral("__MODIFY__.App.MagicWord=x"), QStringLiteral("App.MagicWord"),
                   QString(), false},
        ModifyCase{"update_times", QStringLiteral("__MODIFY__.Update.Times=50"), QStringLiteral("Update.Times"),
                   QStringLiteral("1"), false},
        ModifyCase{"user_choice", QStringLiteral("__MODIFY__.MusicBitrate=8"), QStringLiteral("MusicBitrate"),
                   QString(), false},
        // Values: numbers are numbers, texts hold no control characters.
        ModifyCase{"number_with_text", QStringLiteral("__MODIFY__.c_pages=3x"), QStringLiteral("c_pages"), QString(), false},
        ModifyCase{"number_too_large", QStringLiteral("__MODIFY__.categories_count=2000000"),
                   QStringLiteral("categories_count"), QString(), false},
        ModifyCase{"number", QStringLiteral("__MODIFY__.categories_count=20"), QStringLiteral("categories_count"),
                   QStringLiteral("20"), true},
        ModifyCase{"control_in_value", QStringLiteral("__MODIFY__.Pattern.id=a\x07z"), QStringLiteral("Pattern.id"),
                   QStringLiteral("old id"), false},
        ModifyCase{"pattern", QStringLiteral("__MODIFY__.Pattern.id=<a href=\"/w\\?v=([^\"]+)\""),
                   QStringLiteral("Pattern.id"), QStringLiteral("<a href=\"/w\\?v=([^\"]+)\""), true},
        ModifyCase{"banner", QStringLiteral("Banner.Text=Hello"), QStringLiteral("Banner.Text"), QStringLiteral("Hello"), true}),
    [](const auto &info) { return std::string(info.param.what); });

} // namespace
} // namespace velmaro
