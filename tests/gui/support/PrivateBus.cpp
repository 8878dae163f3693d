/*
 * Runs a dbus-daemon of the test's own as a child process. Start launches it and reads the bus
 * address it prints, and the destructor ends it if it still runs. Address is empty until Start
 * returns true.
 */
#include "PrivateBus.h"

#include <QDeadlineTimer>

namespace velmaro::test {

PrivateBus::~PrivateBus()
{
    // Kills only a daemon that still runs, and waits up to 5 s for it to end.
    if (FDaemon.state() != QProcess::NotRunning) {
        FDaemon.kill();
        FDaemon.waitForFinished(5000);
    }
}

bool PrivateBus::Start(QString *pError)
{
    // --nofork keeps the daemon itself as the QProcess child, so kill reaches it.
    // --print-address=1 writes the address, ended by a newline, to standard output.
    FDaemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--print-address=1")});
    if (!FDaemon.waitForStarted(10000)) {
        if (pError)
            *pError = QStringLiteral("dbus-daemon did not start: ") + FDaemon.errorString();
        return false;
    }
    const QDeadlineTimer deadline(20000);
    QByteArray out;
    // Output can come in pieces, so it is appended in 200 ms steps. The loop stops at a newline,
    // after 20 s, or when the daemon exits.
    while (!out.contains('\n') && !deadline.hasExpired() && FDaemon.state() == QProcess::Running) {
        FDaemon.waitForReadyRead(200);
        out += FDaemon.readAllStandardOutput();
    }
    FAddress = QString::fromUtf8(out).trimmed();
    if (FAddress.isEmpty() && pError)
        *pError = QStringLiteral("dbus-daemon gave no address: ") + QString::fromUtf8(FDaemon.readAllStandardError());
    return !FAddress.isEmpty();
}

} // namespace velmaro::test
