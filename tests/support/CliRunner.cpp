/*
 * Runs programs under QProcess for tests, with a given environment, working directory and standard
 * input, and collects their exit state and output. RunProgram calls StartProgram, closes standard
 * input once the program has started, and then waits for it to finish. Both waits are limited by
 * options.timeoutMs. EnvWith builds the environment on top of the system one, and AsText turns a
 * result into its text form.
 */
#include "CliRunner.h"

#include "TestEnv.h"

#include <QDir>
#include <QProcess>

namespace velmaro::test {

// Assignments are added on top of the system environment and split at the first '=', so "A=b=c"
// sets A to "b=c". Entries with no '=' or with '=' first are skipped, and a later assignment to
// the same name replaces an earlier one.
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

QString ProgramPath(const QString &strProgram)
{
    // A name containing '/' is used as given. Any other name is looked up in the test binaries'
    // folder.
    return strProgram.contains(u'/') ? strProgram : QDir(BinDir()).filePath(strProgram);
}

void StartProgram(QProcess &process, const QString &strProgram, const QStringList &args,
                  const QProcessEnvironment &env, const RunOptions &options)
{
    process.setProcessEnvironment(env);
    if (!options.workingDir.isEmpty())
        process.setWorkingDirectory(options.workingDir);
    process.start(ProgramPath(strProgram), args);
    // The input is written right after start is requested. RunProgram closes the write channel
    // afterwards, so the program reads that input and then end of file.
    if (!options.input.isEmpty())
        process.write(options.input);
}

CliResult RunProgram(const QString &strProgram, const QStringList &args, const QProcessEnvironment &env,
                     const RunOptions &options)
{
    CliResult result;
    QProcess process;
    StartProgram(process, strProgram, args, env, options);
    // If the program does not start in time, the result is returned as default-constructed, with
    // no output read.
    if (!process.waitForStarted(options.timeoutMs))
        return result;
    // Closing the write channel gives a program that reads standard input an end of file once the
    // pending input is written.
    process.closeWriteChannel();
    // On a timeout the program is killed and given up to 5 seconds to exit, and finished and
    // exitCode keep their defaults. A program that crashes gets finished false and exit code -1.
    if (!process.waitForFinished(options.timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
    } else {
        result.finished = process.exitStatus() == QProcess::NormalExit;
        result.exitCode = result.finished ? process.exitCode() : -1;
    }
    // Output is read on every path after start, so a killed program's partial output is kept.
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

CliText AsText(const CliResult &result)
{
    // Copies the exit code and the text forms of both output streams.
    return CliText{result.exitCode, result.OutText(), result.ErrText()};
}

} // namespace velmaro::test
