// velmaro-cli fetch as a user runs it against our misbehaving server.
#include "CliRunner.h"
#include "FetchFixture.h"
#include "FileFixtures.h"

#include <utility>

using velmaro::test::CliResult;
using velmaro::test::EnvWith;
using velmaro::test::FetchFixture;
using velmaro::test::RunProgram;

namespace {

// Runs velmaro-cli as a child process and checks its exit code, its output and the files it leaves
// behind.
class CliFetchTest : public FetchFixture {
protected:
    // velmaro-cli COMMAND args; strUserData: a data folder of its own for the run.
    static CliResult Run(const QStringList &args, const QString &strUserData = QString(),
                         const QString &strCommand = QStringLiteral("fetch"))
    {
        // Without strUserData, the run gets EnvWith with no extra entries. With it,
        // VELMARO_USER_DATA_DIR points the program at that folder, so settings written there apply
        // only to runs given the same folder.
        return RunProgram(QStringLiteral("velmaro-cli"), QStringList{strCommand} + args,
                          strUserData.isEmpty() ? EnvWith({})
                                                : EnvWith({QStringLiteral("VELMARO_USER_DATA_DIR=") + strUserData}));
    }
};

TEST_F(CliFetchTest, PrintsTheAnswerAndSendsTheForm)
{
    // The echo path answers with the request itself. The form makes it a POST, and in the body the
    // space becomes + and & becomes %26.
    const CliResult run = Run({OurUrl("/echo"), QStringLiteral("--form"), QStringLiteral("q=a b&c"),
                               QStringLiteral("--agent"), QStringLiteral("cli-test")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("POST /echo HTTP/1.0\n")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("\nUser-Agent: cli-test\n"));
    EXPECT_TRUE(run.out.endsWith("\n\nq=a+b%26c"));
}

TEST_F(CliFetchTest, FileOutcomesShowInTheExitCode)
{
    const QString target = QDir(velmaro::test::IsolatedRoot()).filePath(QStringLiteral("cli/out.bin"));
    const struct {
        const char *path;
        int exitCode;
    } cases[] = {{"/bytes?size=100&length=200", 1}, {"/bytes?size=30000", 0}};
    for (const auto &c : cases) {
        QFile::remove(target);
        const CliResult run = Run({OurUrl(c.path), QStringLiteral("--out"), target});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.path << run.err.toStdString();
        EXPECT_EQ(QFile::exists(target), c.exitCode == 0) << c.path;
    }
    // target holds only the last case's output, the server's 30000-byte pattern.
    EXPECT_EQ(ReadFile(target), Pattern(30000));
}

// The size caps are settings: what a user sets is what a fetch accepts.
TEST_F(CliFetchTest, SizeCapsFollowTheSettings)
{
    const QString data = velmaro::test::MakeTempFolder(QStringLiteral("caps"));
    const QString target = QDir(data).filePath(QStringLiteral("out.bin"));
    // config set writes each cap into the data folder, and the fetches below are given the same
    // folder.
    for (const auto &[key, value] : {std::pair{"Settings.MaxPageSize", "1000"}, std::pair{"Settings.MaxMediaSize", "2000"}})
        ASSERT_EQ(Run({QStringLiteral("set"), QString::fromLatin1(key), QString::fromLatin1(value)}, data,
                      QStringLiteral("config")).exitCode, 0);
    // The page cap of 1000 governs an answer printed without --out and with no declared length:
    // 1000 bytes pass and 1001 fail. The media cap of 2000 governs fetches into a file, and the
    // endless answer goes past it.
    const struct {
        const char *path;
        bool toFile;
        int exitCode;
    } cases[] = {
        {"/bytes?size=1000&nolength=1", false, 0},
        {"/bytes?size=1001&nolength=1", false, 1},
        {"/bytes?size=2000", true, 0},
        {"/bytes?size=2001", true, 1},
        {"/endless?length=5000", true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        QFile::remove(target);
        const QStringList args = c.toFile ? QStringList{OurUrl(c.path), QStringLiteral("--out"), target}
                                          : QStringList{OurUrl(c.path)};
        const CliResult run = Run(args, data);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // A file remains only after a successful fetch into one.
        EXPECT_EQ(QFile::exists(target), c.toFile && c.exitCode == 0);
    }
}

TEST_F(CliFetchTest, BadArgumentsAreRefused)
{
    // Exit code 2 marks refused arguments: no URL at all, or a charset name the program does not
    // know.
    EXPECT_EQ(Run({}).exitCode, 2);
    EXPECT_EQ(Run({OurUrl("/empty"), QStringLiteral("--charset"), QStringLiteral("ebcdic")}).exitCode, 2);
}

} // namespace
