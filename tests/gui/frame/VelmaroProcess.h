#pragma once

#include <QProcess>
#include <QStringList>

// The built velmaro program run by a test: offscreen, in the test's temporary data folders,
// reporting its start on standard output (VELMARO_REPORT_START), ended with the test.
namespace velmaro::test {

class VelmaroProcess {
public:
    explicit VelmaroProcess(QStringList args = {});
    ~VelmaroProcess();
    // One more environment variable for the program (before Start).
    void SetEnv(const QString &strName, const QString &strValue);
    // A runtime folder as a session has one (only the user may enter it), shared by every
    // program started with the same folder; the toolkit warns about any other.
    void UseRuntimeDir(const QString &strFolder);
    void Start();
    // Waits (events processed) for a line of standard output that contains strText.
    bool WaitForLine(const QString &strText, int iTimeoutMs = 60000);
    bool HasLine(const QString &strText) const;
    bool WaitForExit(int iTimeoutMs = 30000);
    void Kill9();
    bool IsRunning() const { return FProcess.state() != QProcess::NotRunning; }
    int ExitCode() const { return FProcess.exitCode(); }
    // It ended by itself (a signal it handled included), not killed by one.
    bool NormalExit() const { return FProcess.exitStatus() == QProcess::NormalExit; }
    QString Output() const { return FOutput; }
    QString Errors() const { return FErrors; }
    // What a terminal would show on a desktop: standard error without the notes of the
    // tests' offscreen platform ("This plugin does not support raise()").
    QString TerminalText() const;
    qint64 Pid() const { return FProcess.processId(); }

private:
    void Collect();
    QStringList FArgs;
    QProcess FProcess;
    QString FOutput;
    QString FErrors;
};

} // namespace velmaro::test
