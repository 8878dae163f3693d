/*
 * Runs the program as a child process for window tests. The constructor gives it the offscreen
 * platform and a start-report flag, and keeps stdout and stderr apart; Collect adds both streams
 * to FOutput and FErrors. Tests call SetEnv or UseRuntimeDir before Start, then use WaitForLine or
 * WaitForExit. The destructor kills a process that is still running.
 */
#include "VelmaroProcess.h"

#include "CliRunner.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

namespace velmaro::test {

VelmaroProcess::VelmaroProcess(QStringList args) : FArgs(std::move(args))
{
    FProcess.setProcessEnvironment(
        EnvWith({QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("VELMARO_REPORT_START=1")}));
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
}

VelmaroProcess::~VelmaroProcess()
{
    if (IsRunning()) {
        FProcess.kill();
        FProcess.waitForFinished(10000);
    }
}

void VelmaroProcess::SetEnv(const QString &strName, const QString &strValue)
{
    QProcessEnvironment env = FProcess.processEnvironment();
    env.insert(strName, strValue);
    FProcess.setProcessEnvironment(env);
}

void VelmaroProcess::UseRuntimeDir(const QString &strFolder)
{
    // Owner-only permissions, because an XDG runtime folder is expected to be private to its user.
    QFile::setPermissions(strFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetEnv(QStringLiteral("XDG_RUNTIME_DIR"), strFolder);
}

QString VelmaroProcess::TerminalText() const
{
    QStringList lines = FErrors.split(u'\n', Qt::SkipEmptyParts);
    // Drops lines that begin with this platform-plugin notice, so tests compare only the program's
    // own messages.
    lines.removeIf([](const QString &line) { return line.startsWith(QStringLiteral("This plugin does not support")); });
    return lines.join(u'\n');
}

void VelmaroProcess::Start()
{
    // Starts with the environment that SetEnv has built up, so any SetEnv or UseRuntimeDir call
    // has to come before Start.
    StartProgram(FProcess, QStringLiteral("velmaro"), FArgs, FProcess.processEnvironment());
}

void VelmaroProcess::Collect()
{
    FOutput += QString::fromLocal8Bit(FProcess.readAllStandardOutput());
    FErrors += QString::fromLocal8Bit(FProcess.readAllStandardError());
}

bool VelmaroProcess::HasLine(const QString &strText) const
{
    return FOutput.contains(strText);
}

bool VelmaroProcess::WaitForLine(const QString &strText, int iTimeoutMs)
{
    const QDeadlineTimer deadline(iTimeoutMs);
    for (;;) {
        Collect();
        if (HasLine(strText))
            return true;
        // Collect ran just before this check, so a line written by a process that has already
        // ended is still found. A dead process returns false at once instead of waiting out the
        // timeout.
        if (deadline.hasExpired() || FProcess.state() == QProcess::NotRunning)
            return false;
        // Waits up to 100 ms for new output; qWait then lets the test's own event loop run.
        FProcess.waitForReadyRead(100);
        QTest::qWait(1);
    }
}

bool VelmaroProcess::WaitForExit(int iTimeoutMs)
{
    // A process that has already ended counts as exited without waiting. Collect afterwards picks
    // up its last output.
    const bool ended = FProcess.state() == QProcess::NotRunning || FProcess.waitForFinished(iTimeoutMs);
    Collect();
    return ended;
}

void VelmaroProcess::Kill9()
{
    ::kill(pid_t(FProcess.processId()), SIGKILL);
    FProcess.waitForFinished(10000);
}

} // namespace velmaro::test
