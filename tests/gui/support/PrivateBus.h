#pragma once

#include <QProcess>
#include <QString>

// A D-Bus daemon of the test's own (a session bus nobody else uses), ended with the test.
// Programs get its address through DBUS_SESSION_BUS_ADDRESS; the test process itself talks
// to it through a named connection, never through its own session bus.
namespace velmaro::test {

class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    // Starts dbus-daemon and waits for its address; false (with the reason) when it fails.
    bool Start(QString *pError = nullptr);
    QString Address() const { return FAddress; }

private:
    QProcess FDaemon;
    QString FAddress;
};

} // namespace velmaro::test
