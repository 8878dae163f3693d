/*
 * Google Test cases check the shell helpers: the registry read, the mapping of shell folder names
 * to this system's folders, and the routines that open addresses and files in other programs.
 * LaunchFixture puts a bin folder at the front of PATH holding the recorder script and an xdg-open
 * link to it, so every launch runs that script. The script writes its working folder and arguments
 * to the file named by VELMARO_TEST_RECORD. Recorded waits for that file, returns its lines and
 * deletes it, so each launch must be followed by one Recorded call before the next launch.
 * TearDown restores PATH and BROWSER.
 */
#include "core/common/ShellUtils.h"

#include "FileFixtures.h"
#include "QtPrinters.h"
#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

using namespace velmaro;
using velmaro::test::MakeTempFolder;
using velmaro::test::ReadBytes;
using velmaro::test::WriteBytes;

namespace {

TEST(RegReadString, GivesTheDefault)
{
    // For the key given here, RegReadString returns the default it was handed.
    EXPECT_EQ(RegReadString(TRegRoot::KCurrentUser, QStringLiteral("Software\\x"), QStringLiteral("CHL"),
                            QStringLiteral("unknow")),
              QStringLiteral("unknow"));
}

TEST(ShellFolders, MapToTheUsersFolders)
{
    const QString root = velmaro::test::IsolatedRoot();
    // Names match without case. AppData and Desktop lie under the isolated home, Personal and My
    // Music follow QStandardPaths, and an unmapped name such as Recent gives an empty string.
    const std::pair<const char *, QString> cases[] = {
        {"AppData", root + QStringLiteral("/home/.local/share")},
        {"appdata", root + QStringLiteral("/home/.local/share")},
        {"Desktop", root + QStringLiteral("/home/Desktop")},
        {"Personal", QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)},
        {"My Music", QStandardPaths::writableLocation(QStandardPaths::MusicLocation)},
        {"Common AppData", QStringLiteral("/var/lib")}, // per-user has none: the shared one
        {"Recent", QString()},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(GetShellFolder(QString::fromUtf8(name)), expected) << name;
    EXPECT_EQ(GetShellFolderAllUsers(QStringLiteral("Common AppData")), QStringLiteral("/var/lib"));
    // The all-users lookup answers only for the common folder; a per-user name gives an empty
    // string.
    EXPECT_EQ(GetShellFolderAllUsers(QStringLiteral("AppData")), QString());
}

// A stand-in for a browser or xdg-open: records its working folder and each argument on a
// line of its own into $VELMARO_TEST_RECORD, then ends.
class LaunchFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDir = MakeTempFolder(QStringLiteral("launch"));
        FRecord = FDir + QStringLiteral("/record.txt");
        FTool = FDir + QStringLiteral("/bin/recorder");
        // The script writes into a temporary file and renames it, so Recorded, which waits only
        // for the file to exist, never reads a half-written record.
        WriteBytes(FTool, "#!/bin/sh\n"
                          "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$VELMARO_TEST_RECORD.tmp\"\n"
                          "mv \"$VELMARO_TEST_RECORD.tmp\" \"$VELMARO_TEST_RECORD\"\n");
        QFile::setPermissions(FTool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QFile::link(FTool, FDir + QStringLiteral("/bin/xdg-open")));
        // The old values are saved so TearDown can restore exactly what was there; FHadBrowser
        // tells an unset BROWSER apart from an empty one.
        FOldPath = qgetenv("PATH");
        FOldBrowser = qgetenv("BROWSER");
        FHadBrowser = qEnvironmentVariableIsSet("BROWSER");
        // The recorder's folder comes first in PATH, so its xdg-open link is found before any
        // installed one.
        qputenv("PATH", QFile::encodeName(FDir + QStringLiteral("/bin:")) + FOldPath);
        qputenv("VELMARO_TEST_RECORD", QFile::encodeName(FRecord));
        // BROWSER is removed so launches take the xdg-open route unless a test sets it.
        qunsetenv("BROWSER");
    }
    void TearDown() override
    {
        qputenv("PATH", FOldPath);
        if (FHadBrowser)
            qputenv("BROWSER", FOldBrowser);
        else
            qunsetenv("BROWSER");
        qunsetenv("VELMARO_TEST_RECORD");
    }
    // The recorded lines (working folder first), waiting a bounded time for the child.
    QStringList Recorded()
    {
        QElapsedTimer timer;
        timer.start();
        // Polls every 20 ms, for at most 15 s, for the child to write its record.
        while (!QFileInfo::exists(FRecord) && timer.elapsed() < 15000)
            QThread::msleep(20);
        QStringList lines = QString::fromUtf8(ReadBytes(FRecord)).split(QLatin1Char('\n'));
        // The final newline leaves an empty last element, which is dropped.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        // Removing the record makes the next call wait for a fresh one.
        QFile::remove(FRecord);
        return lines;
    }
    QString FDir, FRecord, FTool;
    QByteArray FOldPath, FOldBrowser;
    bool FHadBrowser = false;
};

// An address that a shell would split and run parts of.
const QString kTrickyUrl = QStringLiteral("http://127.0.0.1:8080/a b?x=\"q\"&y='z'; touch \"$TMPDIR/pwned\" $(id)");

struct BrowserCase {
    const char *browser; // with {tool} for the recorder's path
    QStringList expectedArgs;
};

// Lets Google Test print a row as its browser template rather than as raw bytes.
void PrintTo(const BrowserCase &c, std::ostream *os) { *os << c.browser; }

class BrowserTest : public LaunchFixture, public ::testing::WithParamInterface<BrowserCase> {};

TEST_P(BrowserTest, StartsTheCommandWithTheAddressAsOneArgument)
{
    QString browser = QString::fromUtf8(GetParam().browser);
    browser.replace(QStringLiteral("{tool}"), FTool);
    qputenv("BROWSER", browser.toUtf8());
    // Asserting on the launch avoids waiting the full 15 s in Recorded when nothing was started.
    ASSERT_TRUE(OpenURLInBrowser(kTrickyUrl));
    const QStringList lines = Recorded();
    ASSERT_FALSE(lines.isEmpty());
    // The first recorded line is the working folder, so only the arguments are compared.
    EXPECT_EQ(lines.mid(1), GetParam().expectedArgs);
}

// Rows fix how BROWSER is read. %s or %S is replaced by the address within the same argument, as
// in --url=, and the address is appended when there is no placeholder. Single and double quotes
// group words, and colon-separated commands are tried in turn until one starts.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrowserTest,
    ::testing::Values(BrowserCase{"{tool} %s", {kTrickyUrl}},
                      BrowserCase{"{tool} --new-tab %S --x", {QStringLiteral("--new-tab"), kTrickyUrl, QStringLiteral("--x")}},
                      BrowserCase{"{tool} --url=%s", {QStringLiteral("--url=") + kTrickyUrl}},
                      BrowserCase{"{tool}", {kTrickyUrl}},
                      BrowserCase{"'{tool}' -a", {QStringLiteral("-a"), kTrickyUrl}},
                      BrowserCase{"\"{tool}\" 'a b' \"%s\"", {QStringLiteral("a b"), kTrickyUrl}},
                      BrowserCase{"/no/such/browser %s:{tool} %s", {kTrickyUrl}}));

TEST_F(LaunchFixture, WithoutBrowserVariableUsesXdgOpen)
{
    ASSERT_TRUE(OpenURLInBrowser(kTrickyUrl));
    EXPECT_EQ(Recorded().mid(1), QStringList{kTrickyUrl});
    // The shell metacharacters in the address were passed as plain text: the file named by its
    // touch command was not created.
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + QStringLiteral("/pwned")));
}

TEST_F(LaunchFixture, BrowserThatCannotStartIsReported)
{
    qputenv("BROWSER", "/no/such/browser %s");
    // A browser command that cannot be started makes OpenURLInBrowser return false.
    EXPECT_FALSE(OpenURLInBrowser(QStringLiteral("http://127.0.0.1/")));
}

TEST_F(LaunchFixture, ShellOpenFileOpensDocumentsAndStartsPrograms)
{
    const QString docs = FDir + QStringLiteral("/docs");
    WriteBytes(docs + QStringLiteral("/song one.mp3"), "ID3");

    // An absolute document goes to xdg-open, run in the document's folder.
    ASSERT_TRUE(ShellOpenFile(docs + QStringLiteral("/song one.mp3"), QString()));
    EXPECT_EQ(Recorded(), (QStringList{docs, docs + QStringLiteral("/song one.mp3")}));

    // A relative name is taken from the program folder.
    qputenv("VELMARO_PROGRAM_DIR", QFile::encodeName(docs));
    // The result is stored and the variable removed before asserting, so a failure cannot leave
    // the override set.
    const bool bRelative = ShellOpenFile(QStringLiteral("song one.mp3"), QString());
    qunsetenv("VELMARO_PROGRAM_DIR");
    ASSERT_TRUE(bRelative);
    // The relative name is resolved against the canonical program folder.
    EXPECT_EQ(Recorded().value(1), QFileInfo(docs).canonicalFilePath() + QStringLiteral("/song one.mp3"));

    // An executable is started itself with the parameters.
    ASSERT_TRUE(ShellOpenFile(FTool, QStringLiteral("-x \"two words\"")));
    // The parameter string is split like a command line, with double quotes keeping "two words" as
    // one argument, and the program runs in its own folder.
    EXPECT_EQ(Recorded(), (QStringList{FDir + QStringLiteral("/bin"), QStringLiteral("-x"),
                                       QStringLiteral("two words")}));
}

} // namespace
