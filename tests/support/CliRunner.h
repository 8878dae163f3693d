#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs one of the built programs (build/bin) the way a user does and collects its output.
namespace velmaro::test {

struct CliResult {
    int exitCode = -1;
    bool finished = false; // false: it did not start, crashed or ran out of time
    QByteArray out;
    QByteArray err;
    QString OutText() const { return QString::fromUtf8(out); }
    QString ErrText() const { return QString::fromUtf8(err); }
};

// The environment of this test process (already isolated) with the given overrides.
QProcessEnvironment EnvWith(const QStringList &assignments); // "NAME=value"

// Runs build/bin/<strProgram> with args; waits at most iTimeoutMs.
CliResult RunProgram(const QString &strProgram, const QStringList &args,
                     const QProcessEnvironment &env, int iTimeoutMs = 60000);

} // namespace velmaro::test
