#include "CliRunner.h"

#include "TestEnv.h"

#include <QProcess>

namespace velmaro::test {

QProcessEnvironment EnvWith(const QStringList &assignments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &assignment : assignments) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        if (eq > 0)
            env.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    return env;
}

CliResult RunProgram(const QString &strProgram, const QStringList &args,
                     const QProcessEnvironment &env, int iTimeoutMs)
{
    CliResult result;
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(BinDir() + QLatin1Char('/') + strProgram, args);
    if (!process.waitForStarted(iTimeoutMs))
        return result;
    process.closeWriteChannel();
    if (!process.waitForFinished(iTimeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
    } else {
        result.finished = process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace velmaro::test
