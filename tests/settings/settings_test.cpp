/*
 * Tests TCLSettings directly against a temporary installation: each fixture sets up a program
 * folder for the shipped files and two data folders, and each Open() builds a new TCLSettings,
 * which counts as one run. Construction reads the shipped and user files, chooses the per-user or
 * all-users data folder, bumps the run counter and saves it. Lookups are checked through the
 * layers in order: engine overwrite, user file, OEM file, const file, engine default, with
 * FakeEngine supplying the engine lists through SetEngineLayers. The tests always reset that
 * pointer to nullptr before the FakeEngine leaves scope. Parameterised suites cover the layer
 * order, the choice of data folder and how the folders are named; other tests cover damaged,
 * unwritable and unreadable files.
 */
#include "core/frame/CLSettings.h"

#include "core/common/IniFile.h"
#include "core/common/NameValueList.h"
#include "FileAccessAsUser.h"
#include "FileFixtures.h"
#include "TestEnv.h"
#include "QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace velmaro;
using velmaro::test::MakeTempFolder;
using velmaro::test::ReadBytes;
using velmaro::test::WriteBytes;

namespace {

// What an engine contributes, as plain lists.
struct FakeEngine : ISettingEngineLayers {
    // Filled with "Name=Value" entries through Add; FOverwrite beats every file, FDefault loses to
    // all of them.
    TNameValueList FOverwrite;
    TNameValueList FDefault;
    const TNameValueList &SettingOverwrite() const override { return FOverwrite; }
    const TNameValueList &SettingDefault() const override { return FDefault; }
};

// One installation: a program folder with its shipped files, and the two data folders.
class SettingsFixture : public ::testing::Test {
protected:
    // FUserAppData and FCommonAppData are base folders; the two overrides name the data folders
    // directly, and ConfigWordTest clears them so the names are derived instead. The program
    // folder is made here so it exists even when a test writes no shipped file, as
    // RunDaysFromTheOldestFolder needs when it sets the folder's times.
    void SetUp() override
    {
        FRoot = MakeTempFolder(QStringLiteral("settings"));
        FFolders.FProgramFolder = FRoot + QStringLiteral("/program");
        FFolders.FUserAppData = FRoot + QStringLiteral("/appdata");
        FFolders.FCommonAppData = FRoot + QStringLiteral("/varlib");
        FFolders.FUserDataOverride = FRoot + QStringLiteral("/user");
        FFolders.FCommonDataOverride = FRoot + QStringLiteral("/common");
        QDir().mkpath(FFolders.FProgramFolder);
    }
    void ConstFile(const QByteArray &text) { WriteBytes(FFolders.FProgramFolder + QStringLiteral("/const.dat"), text); }
    void OemFile(const QByteArray &text) { WriteBytes(FFolders.FProgramFolder + QStringLiteral("/oem.const.dat"), text); }
    // Both folder helpers end with '/', the form UserDataPath() is compared against.
    QString UserFolder() const { return FRoot + QStringLiteral("/user/"); }
    QString CommonFolder() const { return FRoot + QStringLiteral("/common/"); }
    // Makes the all-users folder impossible to create, whoever runs the tests.
    void BlockCommonFolder()
    {
        // A regular file named blocker becomes the parent of the common folder; no directory can
        // be created below a file, whatever the permissions.
        WriteBytes(FRoot + QStringLiteral("/blocker"), "file");
        FFolders.FCommonDataOverride = FRoot + QStringLiteral("/blocker/common");
    }
    // Every call is a new run over the current FFolders; destroying the object ends that run.
    std::unique_ptr<TCLSettings> Open() { return std::make_unique<TCLSettings>(FFolders); }

    QString FRoot;
    TCLSettingsFolders FFolders;
};

struct LayerCase {
    const char *what;
    // The five layer fields run from highest precedence to lowest.
    const char *overwrite, *user, *oem, *constant, *engineDefault; // nullptr: not in that layer
    const char *expected;
};

class LayerTest : public SettingsFixture, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(LayerTest, FirstLayerThatHasTheNameWins)
{
    const LayerCase &c = GetParam();
    // Builds a one-key [setting] section, so each shipped file holds only the case's value.
    auto line = [](const char *value) { return QByteArray("[setting]\nKey=") + value + "\n"; };
    if (c.constant)
        ConstFile(line(c.constant));
    if (c.oem)
        OemFile(line(c.oem));
    auto settings = Open();
    if (c.user) {
        // The user value is saved into whichever data folder Open() chose, so this must come after
        // Open().
        ASSERT_TRUE(settings->SetSettingstring(QStringLiteral("Key"), QString::fromUtf8(c.user)));
    }
    FakeEngine engine;
    if (c.overwrite)
        engine.FOverwrite.Add(QStringLiteral("Key=") + QString::fromUtf8(c.overwrite));
    if (c.engineDefault)
        engine.FDefault.Add(QStringLiteral("Key=") + QString::fromUtf8(c.engineDefault));
    settings->SetEngineLayers(&engine);
    // Looking up "KEY" for a value stored as "Key" also checks that names ignore case.
    EXPECT_EQ(settings->GetSettingString(QStringLiteral("KEY")), QString::fromUtf8(c.expected));
    settings->SetEngineLayers(nullptr);
}

// The expected value is the first non-null layer in the order overwrite, user, OEM, const, engine
// default; in empty_user the user's "" still wins over "o". The lambda turns each case's what into
// its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerTest,
    ::testing::Values(LayerCase{"const", nullptr, nullptr, nullptr, "c", "d", "c"},
                      LayerCase{"oem", nullptr, nullptr, "o", "c", "d", "o"},
                      LayerCase{"user", nullptr, "u", "o", "c", "d", "u"},
                      LayerCase{"empty_user", nullptr, "", "o", "c", "d", ""},
                      LayerCase{"overwrite", "w", "u", "o", "c", "d", "w"},
                      LayerCase{"engine_default", nullptr, nullptr, nullptr, nullptr, "d", "d"},
                      LayerCase{"nowhere", nullptr, nullptr, nullptr, nullptr, nullptr, ""}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(SettingsFixture, EngineDefaultsOnlyWhileTheEngineExists)
{
    auto settings = Open();
    // With no engine attached, Path.Skins comes from no layer and reads empty.
    EXPECT_EQ(settings->GetSettingString(QStringLiteral("Path.Skins")), QString());
    {
        FakeEngine engine;
        engine.FDefault.Add(QStringLiteral("Path.Skins=skins"));
        settings->SetEngineLayers(&engine);
        EXPECT_EQ(settings->GetSettingString(QStringLiteral("Path.Skins")), QStringLiteral("skins"));
        settings->SetEngineLayers(nullptr);
    }
    // Once detached, the engine's default is gone again.
    EXPECT_EQ(settings->GetSettingString(QStringLiteral("Path.Skins")), QString());
}

TEST_F(SettingsFixture, FreshStartCreatesSettingFileAndCountsRuns)
{
    {
        auto settings = Open();
        // RunTimes() reports the count from before this run, 0, while the file already holds 1;
        // the second object then reports 1 and stores 2.
        EXPECT_EQ(settings->RunTimes(), 0);
        // On a fresh start the file holds only the counter.
        EXPECT_EQ(ReadBytes(settings->SettingFileName()), QByteArray("[setting]\nRunTimes=1\n"));
    }
    auto second = Open();
    EXPECT_EQ(second->RunTimes(), 1);
    EXPECT_EQ(second->GetSettingInteger(QStringLiteral("RunTimes")), 2);
}

TEST_F(SettingsFixture, DamagedFilesReadWhatTheyCanAndSaveWhole)
{
    // The shipped files are damaged: const.dat starts with bytes that are not valid text, a
    // 300000-character line and an unclosed section header; oem.const.dat is 1000 NUL bytes.
    ConstFile(QByteArray("\xFF\xFE\x00") + QByteArray(300000, 'z') + "\n[setting\nFromConst=yes\n");
    OemFile(QByteArray(1000, '\0'));
    // The user file mixes a lone byte 0xE9, embedded NULs, a repeated [setting] header, a 1 MiB
    // value and no final newline; sizeof - 1 keeps the NULs, which a QByteArray built from a plain
    // char pointer would cut off.
    static const char head[] = "[setting]\nRunTimes=5\nName=caf\xE9\n\0\0\0\n[setting]\nLong=";
    WriteBytes(CommonFolder() + QStringLiteral("setting.dat"),
               QByteArray(head, sizeof(head) - 1) + QByteArray(1 << 20, 'L') + "\nTail=1");
    auto settings = Open();
    EXPECT_EQ(settings->RunTimes(), 5);
    // The lone 0xE9 byte reads back as é.
    EXPECT_EQ(settings->GetSettingString(QStringLiteral("Name")), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(settings->GetSettingString(QStringLiteral("Long")).size(), 1 << 20);
    // The last line is read even without a newline after it.
    EXPECT_EQ(settings->GetSettingString(QStringLiteral("Tail")), QStringLiteral("1"));
    EXPECT_EQ(settings->GetSettingString(QStringLiteral("Missing")), QString());
    settings.reset();

    auto again = Open();
    // The second open saw 5 and saved 6, and both long and accented values came through that save
    // whole.
    EXPECT_EQ(again->RunTimes(), 6);
    EXPECT_EQ(again->GetSettingString(QStringLiteral("Name")), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(again->GetSettingString(QStringLiteral("Long")).size(), 1 << 20);
}

TEST_F(SettingsFixture, RunCounterStopsAtTheLargestNumber)
{
    WriteBytes(CommonFolder() + QStringLiteral("setting.dat"), "[setting]\nRunTimes=2147483647\n");
    auto settings = Open();
    // 2147483647 is the largest int; the next run keeps it there instead of wrapping to a negative
    // count.
    EXPECT_EQ(settings->RunTimes(), 2147483647);
    EXPECT_EQ(settings->GetSettingInteger(QStringLiteral("RunTimes")), 2147483647);
}

struct FolderCase {
    const char *what;
    // The flag file always lives in the per-user folder, whichever folder is chosen.
    const char *flagFile;   // UserFlag.ini before the start; nullptr: none
    const char *constFile;  // const.dat
    bool bCommonWritable;
    bool bExpectAllUser;
    const char *flagAfter;  // UserFlag.ini after the start; nullptr: must not exist
};

class FolderChoiceTest : public SettingsFixture, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderChoiceTest, ChoosesTheDataFolder)
{
    const FolderCase &c = GetParam();
    const QString flagPath = UserFolder() + QStringLiteral("UserFlag.ini");
    if (c.flagFile)
        WriteBytes(flagPath, c.flagFile);
    ConstFile(c.constFile);
    if (!c.bCommonWritable)
        BlockCommonFolder();
    auto settings = Open();
    EXPECT_EQ(settings->AllUser(), c.bExpectAllUser);
    EXPECT_EQ(settings->UserDataPath(), c.bExpectAllUser ? CommonFolder() : UserFolder());
    // The chosen folder always receives a setting.dat.
    EXPECT_TRUE(QFileInfo::exists(settings->UserDataPath() + QStringLiteral("setting.dat")));
    if (c.flagAfter)
        EXPECT_EQ(ReadBytes(flagPath), QByteArray(c.flagAfter));
    else
        EXPECT_FALSE(QFileInfo::exists(flagPath));
}

// first_start cases write the flag from what was possible; an AllUsers=1 flag over an unwritable
// common folder is rewritten to 0; a flag of 0 keeps the per-user folder even when the common one
// is writable; a flag in other case with blanks around '=' is honoured and left as it is;
// Setting.NoAllUser ignores an existing flag without touching it and writes none when there is
// none.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderChoiceTest,
    ::testing::Values(
        FolderCase{"first_start_writable", nullptr, "", true, true, "[Flag]\nAllUsers=1\n"},
        FolderCase{"first_start_unwritable", nullptr, "", false, false, "[Flag]\nAllUsers=0\n"},
        FolderCase{"flag_set_but_unwritable", "[Flag]\nAllUsers=1\n", "", false, false, "[Flag]\nAllUsers=0\n"},
        FolderCase{"flag_cleared_stays", "[Flag]\nAllUsers=0\n", "", true, false, "[Flag]\nAllUsers=0\n"},
        FolderCase{"flag_set_and_writable", "[flag]\nallusers = 1\n", "", true, true, "[flag]\nallusers = 1\n"},
        FolderCase{"no_all_user_ignores_flag", "[Flag]\nAllUsers=1\n", "[setting]\nSetting.NoAllUser=1\n", true, false, "[Flag]\nAllUsers=1\n"},
        FolderCase{"no_all_user_writes_no_flag", nullptr, "[setting]\nSetting.NoAllUser=1\n", true, false, nullptr}),
    [](const auto &info) { return std::string(info.param.what); });

struct WordCase {
    const char *what;
    const char *constFile;
    const char *moduleFile; // the executable's path
    const char *word;       // the data folders' name below the base folders
};

class ConfigWordTest : public SettingsFixture, public ::testing::WithParamInterface<WordCase> {};

TEST_P(ConfigWordTest, NamesTheDataFolders)
{
    const WordCase &c = GetParam();
    // With the overrides cleared, both data folders are built from the base folders plus the word.
    FFolders.FUserDataOverride.clear();
    FFolders.FCommonDataOverride.clear();
    FFolders.FModuleFile = QString::fromUtf8(c.moduleFile);
    ConstFile(c.constFile);
    auto settings = Open();
    const QString word = QString::fromUtf8(c.word);
    EXPECT_EQ(settings->ConfigPathWord(), word);
    EXPECT_EQ(settings->UserDataPathCurrentUser(), FFolders.FUserAppData + QLatin1Char('/') + word + QLatin1Char('/'));
    // The all-users folder uses the word in lowercase, the per-user folder keeps its case.
    EXPECT_EQ(settings->UserDataPathAllUsers(), FFolders.FCommonAppData + QLatin1Char('/') + word.toLower() + QLatin1Char('/'));
    EXPECT_EQ(settings->UserDataPath(), settings->UserDataPathAllUsers()); // writable here
    EXPECT_TRUE(QFileInfo::exists(settings->UserDataPathCurrentUser() + QStringLiteral("UserFlag.ini")));
    EXPECT_TRUE(QFileInfo::exists(settings->UserDataPath() + QStringLiteral("setting.dat")));
}

// Without App.ConfigPath the word is the executable path with every '/', '\\' and ':' turned into
// '_', so "C:\\Apps\\tool.exe" gives "C__Apps_tool.exe"; App.Name is not used. In App.ConfigPath,
// a blank value falls back to the path, backslashes become '/', a trailing slash is dropped, and
// "." and ".." parts are removed; with no path at all the word is "Velmaro".
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigWordTest,
    ::testing::Values(
        WordCase{"from_windows_style_path", "", "C:\\Apps\\tool.exe", "C__Apps_tool.exe"},
        WordCase{"from_executable_path", "", "/opt/velmaro/bin/velmaro", "_opt_velmaro_bin_velmaro"},
        WordCase{"name_is_not_used", "[setting]\nApp.Name=Tune Finder\n", "/usr/bin/tf", "_usr_bin_tf"},
        WordCase{"blank_config_path", "[setting]\nApp.ConfigPath=  \n", "/usr/bin/tf", "_usr_bin_tf"},
        WordCase{"config_path", "[setting]\nApp.Name=Tune Finder\nApp.ConfigPath=tunes\n", "/usr/bin/tf", "tunes"},
        WordCase{"nested_config_path", "[setting]\nApp.ConfigPath=Maker\\Tune Finder/\n", "/usr/bin/tf", "Maker/Tune Finder"},
        WordCase{"config_path_cannot_climb", "[setting]\nApp.ConfigPath=../.././escape\n", "/usr/bin/tf", "escape"},
        WordCase{"nothing_at_all", "", "", "Velmaro"}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(SettingsFixture, TypedValuesAndTheirFallbacks)
{
    ConstFile("[setting]\nInt=42\nBadInt=4x2\nBoolTwo=2\nBoolWord=yes\nFloat=46000.25\nCommaFloat=1,5\n");
    auto settings = Open();
    EXPECT_EQ(settings->GetSettingInteger(QStringLiteral("Int")), 42);
    // "4x2" reads as 0, not as its leading 4.
    EXPECT_EQ(settings->GetSettingInteger(QStringLiteral("BadInt")), 0);
    EXPECT_TRUE(settings->GetSettingBool(QStringLiteral("BoolTwo")));
    // Booleans are numeric: "2" reads true, while "yes" reads false like a missing value.
    EXPECT_FALSE(settings->GetSettingBool(QStringLiteral("BoolWord")));
    EXPECT_FALSE(settings->GetSettingBool(QStringLiteral("Missing")));
    EXPECT_DOUBLE_EQ(settings->GetSettingFloat(QStringLiteral("Float")), 46000.25);
    EXPECT_DOUBLE_EQ(settings->GetSettingFloat(QStringLiteral("Missing")), 0.0);

    ASSERT_TRUE(settings->SetSettingFloat(QStringLiteral("Update.LastDate"), 46001.123456789));
    ASSERT_TRUE(settings->SetSettingBool(QStringLiteral("Update.AutoCheck"), true));
    ASSERT_TRUE(settings->SetSettingInteger(QStringLiteral("Settings.MaxTasks"), -3));
    auto again = Open();
    // A new object rereads the saved values from the file; the bool is stored as "1".
    EXPECT_DOUBLE_EQ(again->GetSettingFloat(QStringLiteral("Update.LastDate")), 46001.123456789);
    EXPECT_EQ(again->GetSettingString(QStringLiteral("Update.AutoCheck")), QStringLiteral("1"));
    EXPECT_EQ(again->GetSettingInteger(QStringLiteral("Settings.MaxTasks")), -3);
}

TEST_F(SettingsFixture, ShowAgainMemoryIsKeptInTheUserFileOnly)
{
    // const.dat tries to preset message 7, but the asserts below expect the defaults, true and 1:
    // these values are read only from the user file.
    ConstFile("[ShowAgain]\n7=0\n[ShowAgainModuleResult]\n7=6\n");
    auto settings = Open();
    EXPECT_TRUE(settings->GetMessageShowAgainFlag(7));
    EXPECT_EQ(settings->GetMessageShowAgainResult(7), 1);
    EXPECT_TRUE(settings->GetMessageShowAgainFlag(24));
    EXPECT_EQ(settings->GetMessageShowAgainResult(24), 1);

    ASSERT_TRUE(settings->SetMessageShowAgainFlag(24, false));
    ASSERT_TRUE(settings->SetMessageShowAgainResult(24, 6));
    // The flag is saved straight away, under its own [ShowAgain] section in the user's file.
    EXPECT_TRUE(ReadBytes(settings->SettingFileName()).contains("[ShowAgain]\n24=0\n"));
    auto again = Open();
    EXPECT_FALSE(again->GetMessageShowAgainFlag(24));
    EXPECT_EQ(again->GetMessageShowAgainResult(24), 6);

    // Clearing removes both sections from the file and restores the defaults, leaving [setting]
    // untouched; RunTimes is 2 after the two opens in this test.
    ASSERT_TRUE(again->ClearShowAgainFlag());
    EXPECT_TRUE(again->GetMessageShowAgainFlag(24));
    EXPECT_EQ(again->GetMessageShowAgainResult(24), 1);
    const TIniFile onDisk(again->SettingFileName());
    EXPECT_FALSE(onDisk.SectionExists(QStringLiteral("ShowAgain")));
    EXPECT_FALSE(onDisk.SectionExists(QStringLiteral("ShowAgainModuleResult")));
    EXPECT_EQ(onDisk.ReadInteger(QStringLiteral("setting"), QStringLiteral("RunTimes"), 0), 2);
}

TEST_F(SettingsFixture, UnwritableSettingFileIsReportedAndLeftWhole)
{
    // The first run saves Skin, so the file has real content to protect.
    auto first = Open();
    ASSERT_TRUE(first->SetSettingstring(QStringLiteral("Skin"), QStringLiteral("Blue")));
    const QString file = first->SettingFileName();
    first.reset();
    const QByteArray before = ReadBytes(file);

    // The file's name is taken over by a folder: nothing can replace it.
    const QString aside = file + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(file, aside));
    QDir().mkpath(file);
    auto settings = Open();
    QStringList reported;
    // The handler is set after construction, so only the two setters below are reported, once each
    // and with the file's path.
    settings->OnSaveError = [&reported](const QString &strFile) { reported.append(strFile); };
    EXPECT_FALSE(settings->SetSettingstring(QStringLiteral("Language"), QStringLiteral("French")));
    EXPECT_FALSE(settings->SetMessageShowAgainFlag(3, false));
    EXPECT_EQ(reported, (QStringList{file, file}));
    // The value still holds for this run.
    EXPECT_EQ(settings->GetSettingString(QStringLiteral("Language")), QStringLiteral("French"));
    EXPECT_TRUE(QFileInfo(file).isDir());
    // The moved-aside copy is untouched.
    EXPECT_EQ(ReadBytes(aside), before);
}

TEST_F(SettingsFixture, UnreadableSettingFileIsNeverReplaced)
{
    const test::TFileAccessAsUser user(FRoot);
    // Skipped when TFileAccessAsUser cannot run the test as an ordinary user.
    if (!user.Ordinary())
        GTEST_SKIP() << "the superuser reads every file, and no ordinary identity could be taken";
    const QString file = UserFolder() + QStringLiteral("setting.dat");
    WriteBytes(FRoot + QStringLiteral("/blocker"), "file");
    // Blocking the common folder forces the per-user folder, where the file is prepared.
    FFolders.FCommonDataOverride = FRoot + QStringLiteral("/blocker/common"); // per-user folder
    WriteBytes(file, "[setting]\nSkin=Blue\nRunTimes=7\n");
    // Writable but not readable: only the refusal to save keeps its content.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0200), 0);
    ASSERT_FALSE(QFile(file).open(QIODevice::ReadOnly));
    QStringList reported;
    // Passing the handler to the constructor catches the run counter's failed save during
    // construction, which the assignment used in the previous test would miss.
    auto settings = std::make_unique<TCLSettings>(
        FFolders, QString(), [&reported](const QString &strFile) { reported.append(strFile); });
    EXPECT_EQ(reported, QStringList{file}); // the run counter could not be saved
    EXPECT_FALSE(settings->SetSettingstring(QStringLiteral("Language"), QStringLiteral("French")));
    settings.reset();
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    // After the mode is restored the content is exactly what was written, so neither the counter
    // nor Language reached the file.
    EXPECT_EQ(ReadBytes(file), QByteArray("[setting]\nSkin=Blue\nRunTimes=7\n"));
}

TEST_F(SettingsFixture, RunDaysFromTheOldestFolder)
{
    auto settings = Open();
    EXPECT_EQ(settings->GetRunDays(), 0);
    const QString program = FFolders.FProgramFolder;
    // Where birth times exist they cannot be set back, so the age could not be faked.
    if (QFileInfo(program).birthTime().isValid())
        GTEST_SKIP() << "this file system records birth times, which cannot be set back";
    // The extra hour keeps the elapsed time clearly past ten whole days: 10 * 86400 + 3600 seconds
    // gives 10.
    const time_t tenDaysAgo = time(nullptr) - 10 * 86400 - 3600;
    struct utimbuf times{tenDaysAgo, tenDaysAgo};
    ASSERT_EQ(::utime(QFile::encodeName(program).constData(), &times), 0);
    EXPECT_EQ(settings->GetRunDays(), 10);
}

TEST(SettingsAccessor, CreatesOnceFromTheEnvironment)
{
    // CLSettings() returns the same object on every call until FreeCLSettings(); the next call
    // then builds a new one, which counts one more run.
    TCLSettings &first = CLSettings();
    EXPECT_EQ(&CLSettings(), &first);
    const int iRuns = first.RunTimes();
    // The accessor takes its data folders from the test environment's variables.
    EXPECT_TRUE(first.UserDataPath().startsWith(qEnvironmentVariable("VELMARO_COMMON_DATA_DIR"))
                || first.UserDataPath().startsWith(qEnvironmentVariable("VELMARO_USER_DATA_DIR")));
    FreeCLSettings();
    EXPECT_EQ(CLSettings().RunTimes(), iRuns + 1);
    FreeCLSettings();
}

} // namespace
