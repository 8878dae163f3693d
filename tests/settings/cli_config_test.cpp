// velmaro-cli config, run as a user runs it, with every folder of its own.
#include "CliRunner.h"
#include "FileFixtures.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using velmaro::test::CliResult;
using velmaro::test::EnvWith;
using velmaro::test::MakeTempFolder;
using velmaro::test::ReadBytes;
using velmaro::test::RunProgram;
using velmaro::test::WriteBytes;

namespace {

// Each test gets a fresh temporary root holding separate program, user and common folders. The
// shipped files are written in SetUp: const.dat uses a lowercase [setting] header while
// oem.const.dat uses [Setting], and the lookups below expect both to be read.
class CliConfigFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FRoot = MakeTempFolder(QStringLiteral("cli"));
        FProgram = FRoot + QStringLiteral("/program");
        FUser = FRoot + QStringLiteral("/user");
        FCommon = FRoot + QStringLiteral("/common");
        // Setting.NoAllUser=1 keeps every run on FUser; AllUsersFolderWhenAllowedAndWritable
        // rewrites this file without it and then sees FCommon chosen instead.
        WriteBytes(FProgram + QStringLiteral("/const.dat"),
                   "[setting]\nFromConst=const\nInOem=const\nInUser=const\nSetting.NoAllUser=1\n"
                   "Path.Languages=translations\n");
        // The OEM file overrides const.dat for InOem and InUser; LayeredLookup then overrides
        // InUser again from the user file.
        WriteBytes(FProgram + QStringLiteral("/oem.const.dat"), "[Setting]\nInOem=oem\nInUser=oem\n");
    }
    // Points the program's three folders at this fixture through its environment, so each call is
    // one complete run against the test folders only.
    CliResult Cli(const QStringList &args)
    {
        return RunProgram(QStringLiteral("velmaro-cli"), args,
                          EnvWith({QStringLiteral("VELMARO_PROGRAM_DIR=") + FProgram,
                                   QStringLiteral("VELMARO_USER_DATA_DIR=") + FUser,
                                   QStringLiteral("VELMARO_COMMON_DATA_DIR=") + FCommon}));
    }
    QString Get(const QString &strKey)
    {
        const CliResult r = Cli({QStringLiteral("config"), QStringLiteral("get"), strKey});
        EXPECT_TRUE(r.finished);
        // EXPECT rather than ASSERT, so a failed run is reported and the caller still compares its
        // output; the text returned keeps the program's trailing newline.
        EXPECT_EQ(r.exitCode, 0) << r.ErrText().toStdString();
        return r.OutText();
    }
    QString FRoot, FProgram, FUser, FCommon;
};

TEST_F(CliConfigFixture, LayeredLookup)
{
    // The value holds a comma and blanks and is passed as a single argument; the check on
    // setting.dat at the end expects it stored verbatim.
    const CliResult set = Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("InUser"),
                               QStringLiteral("mine, with blanks")});
    ASSERT_TRUE(set.finished);
    ASSERT_EQ(set.exitCode, 0) << set.ErrText().toStdString();
    // An empty value (a null QString passed as its own argument) is accepted with exit 0, unlike a
    // missing value, which BadUsageExitsWithTwo expects to fail with 2.
    ASSERT_EQ(Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("Emptied"), QString()}).exitCode, 0);
    // const.dat gains a value for Emptied only after the user's empty value is saved, so the
    // lookup must prefer the user's empty string over a real value beneath it.
    WriteBytes(FProgram + QStringLiteral("/const.dat"),
               ReadBytes(FProgram + QStringLiteral("/const.dat")) + "Emptied=from const\n");

    // Each pair is a key and the exact stdout of `config get`; "inoem" in lowercase shows that key
    // lookup ignores case, and a missing key prints just a newline.
    const std::pair<const char *, const char *> cases[] = {
        {"FromConst", "const\n"},
        {"inoem", "oem\n"},
        {"InUser", "mine, with blanks\n"},
        {"Emptied", "\n"}, // an empty user value is a value
        {"Nowhere", "\n"},
        {"Path.Skins", "skins\n"},              // the engine's default
        {"Path.Languages", "translations\n"},   // a file over the engine's default
    };
    for (const auto &[key, expected] : cases)
        EXPECT_EQ(Get(QString::fromUtf8(key)), QString::fromUtf8(expected)) << key;
    // The value sits in FUser's setting.dat, unquoted.
    EXPECT_TRUE(ReadBytes(FUser + QStringLiteral("/setting.dat")).contains("InUser=mine, with blanks\n"));
}

TEST_F(CliConfigFixture, EveryRunCountsAndTheFirstTracesTheMissingCounter)
{
    // -d turns on tracing to stderr; on a fresh user folder the run counter is looked up before it
    // exists, and that miss is traced.
    const CliResult first = Cli({QStringLiteral("-d"), QStringLiteral("config"), QStringLiteral("path")});
    ASSERT_TRUE(first.finished);
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_TRUE(first.ErrText().contains(QStringLiteral("[CLSettings] Setting Not Found :RunTimes")))
        << first.ErrText().toStdString();
    // The printed path is the per-user folder with a trailing slash.
    EXPECT_EQ(first.OutText(), FUser + QStringLiteral("/\n"));

    Cli({QStringLiteral("config"), QStringLiteral("path")});
    // An unknown command still counts as a run, so with the two runs above and the get below the
    // counter reads 4.
    Cli({QStringLiteral("no-such-command")});
    // This run counts itself before it answers.
    EXPECT_EQ(Get(QStringLiteral("RunTimes")), QStringLiteral("4\n"));

    // Without -d a missing key leaves stderr empty.
    const CliResult quiet = Cli({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("Nowhere")});
    EXPECT_TRUE(quiet.err.isEmpty()) << quiet.ErrText().toStdString();
}

TEST_F(CliConfigFixture, AllUsersFolderWhenAllowedAndWritable)
{
    // Without Setting.NoAllUser the CLI moves to the writable common folder, records that choice
    // as exactly these bytes in FUser's UserFlag.ini, and creates its setting.dat there.
    WriteBytes(FProgram + QStringLiteral("/const.dat"), "[setting]\nApp.Name=Velmaro\n");
    EXPECT_EQ(Cli({QStringLiteral("config"), QStringLiteral("path")}).OutText(), FCommon + QStringLiteral("/\n"));
    EXPECT_EQ(ReadBytes(FUser + QStringLiteral("/UserFlag.ini")), QByteArray("[Flag]\nAllUsers=1\n"));
    EXPECT_TRUE(QFileInfo::exists(FCommon + QStringLiteral("/setting.dat")));
}

TEST_F(CliConfigFixture, WriteFailureIsReported)
{
    // This first run creates FUser's setting.dat through the run counter, so the removal below has
    // a file to take away.
    Cli({QStringLiteral("config"), QStringLiteral("path")});
    const QString file = FUser + QStringLiteral("/setting.dat");
    ASSERT_TRUE(QFile::remove(file));
    QDir().mkpath(file); // the name is taken: the file cannot be replaced

    // Said once per run, whether the run counter or the value found it out.
    const QString said = QStringLiteral("velmaro-cli: cannot write ") + file + QLatin1Char('\n');
    const CliResult r = Cli({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("Skin"), QStringLiteral("Blue")});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    // Comparing the whole of stderr means a second report of the same failure would break this
    // check.
    EXPECT_EQ(r.ErrText(), said);
    EXPECT_TRUE(QFileInfo(file).isDir());

    // Reading still works; the counter that could not be saved is reported all the same.
    const CliResult get = Cli({QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("FromConst")});
    // A failed save of the counter does not change the exit code of a read.
    EXPECT_EQ(get.exitCode, 0);
    EXPECT_EQ(get.OutText(), QStringLiteral("const\n"));
    EXPECT_EQ(get.ErrText(), said);
}

TEST_F(CliConfigFixture, BadUsageExitsWithTwo)
{
    // Each argument list must exit with 2 and print nothing to stdout: no subcommand, get without
    // a key, set without a value, an unknown subcommand, and keys that are empty, contain '=',
    // start with '[' or ';' or a blank, or hold a newline or tab.
    for (const QStringList &args : {QStringList{QStringLiteral("config")},
                                    QStringList{QStringLiteral("config"), QStringLiteral("get")},
                                    QStringList{QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("OnlyKey")},
                                    QStringList{QStringLiteral("config"), QStringLiteral("remove"), QStringLiteral("X")},
                                    // Names that would not read back as themselves.
                                    QStringList{QStringLiteral("config"), QStringLiteral("set"), QString(), QStringLiteral("v")},
                                    QStringList{QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("a=b"), QStringLiteral("v")},
                                    QStringList{QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("[x"), QStringLiteral("v")},
                                    QStringList{QStringLiteral("config"), QStringLiteral("set"), QStringLiteral(";x"), QStringLiteral("v")},
                                    QStringList{QStringLiteral("config"), QStringLiteral("set"), QStringLiteral(" x"), QStringLiteral("v")},
                                    QStringList{QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("x\ny"), QStringLiteral("v")},
                                    QStringList{QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("x\ty"), QStringLiteral("v")}}) {
        const CliResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

} // namespace
