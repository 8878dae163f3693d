// velmaro-cli fetch as a user runs it against our misbehaving server.
#include "FetchFixture.h"

#include <QProcess>

using velmaro::test::FetchFixture;

namespace {

class CliFetchTest : public FetchFixture {
protected:
    struct TRun {
        int exitCode = -1;
        QByteArray out;
        QString err;
    };

    static TRun Run(const QStringList &args)
    {
        QProcess process;
        process.start(QDir(velmaro::test::BinDir()).filePath(QStringLiteral("velmaro-cli")),
                      QStringList{QStringLiteral("fetch")} + args);
        TRun run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
};

TEST_F(CliFetchTest, PrintsTheAnswerAndSendsTheForm)
{
    const TRun run = Run({OurUrl("/echo"), QStringLiteral("--form"), QStringLiteral("q=a b&c"),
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
        const TRun run = Run({OurUrl(c.path), QStringLiteral("--out"), target});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.path << run.err.toStdString();
        EXPECT_EQ(QFile::exists(target), c.exitCode == 0) << c.path;
    }
    EXPECT_EQ(ReadFile(target), Pattern(30000));
}

TEST_F(CliFetchTest, BadArgumentsAreRefused)
{
    EXPECT_EQ(Run({}).exitCode, 2);
    EXPECT_EQ(Run({OurUrl("/empty"), QStringLiteral("--charset"), QStringLiteral("ebcdic")}).exitCode, 2);
}

} // namespace
