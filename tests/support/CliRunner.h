#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

// Runs one of the built programs (build/bin) the way a user does and collects its output.
namespace velmaro::test {

struct CliResult {
    int exitCode = -1;     // -1 unless it ended by itself
    bool finished = false; // false: it did not start, crashed or ran out of time
    QByteArray out;
    QByteArray err;
    QString OutText() const { return QString::fromUtf8(out); }
    QString ErrText() const { return QString::fromUtf8(err); }
};

// The environment of this test process (already isolated) with the given overrides.
QProcessEnvironment EnvWith(const QStringList &assignments); // "NAME=value"

// What a run needs besides its program, arguments and environment.
struct RunOptions {
    int timeoutMs = 60000; // to start, and again to end
    QString workingDir;    // empty: this process's
    QByteArray input;      // its standard input (closed after it)

    RunOptions &Timeout(int iMs) { timeoutMs = iMs; return *this; }
    RunOptions &In(const QString &strDir) { workingDir = strDir; return *this; }
    RunOptions &Input(const QByteArray &bytes) { input = bytes; return *this; }
};

// build/bin/<strProgram>; a path (one with a '/') as it is, for a copy of a program.
QString ProgramPath(const QString &strProgram);

// Starts the program without waiting (for a test that reads its output as it comes or stops
// it); the input of options is written, the time limit is the caller's.
void StartProgram(QProcess &process, const QString &strProgram, const QStringList &args,
                  const QProcessEnvironment &env, const RunOptions &options = RunOptions());

// Runs the program to its end; a run that outlives the time limit is killed.
CliResult RunProgram(const QString &strProgram, const QStringList &args, const QProcessEnvironment &env,
                     const RunOptions &options);
inline CliResult RunProgram(const QString &strProgram, const QStringList &args,
                            const QProcessEnvironment &env, int iTimeoutMs = 60000)
{
    return RunProgram(strProgram, args, env, RunOptions().Timeout(iTimeoutMs));
}

// A run's outcome as text, for the suites that compare what velmaro-cli printed.
struct CliText {
    int exitCode = -1;
    QString out, err;
    // What it printed on standard output, a line each, empty lines left out.
    QStringList Lines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};
CliText AsText(const CliResult &result);

// Runs build/bin/velmaro-cli with args to its end.
inline CliText RunCli(const QStringList &args, const QProcessEnvironment &env,
                      const RunOptions &options = RunOptions())
{
    return AsText(RunProgram(QStringLiteral("velmaro-cli"), args, env, options));
}

} // namespace velmaro::test
