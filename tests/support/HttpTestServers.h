#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// HTTP servers on 127.0.0.1 for tests, each in a child process that ends with its object:
// Python's own http.server (code we did not write) over a folder, and a small server of ours
// that misbehaves on request (tests/support/misbehaving_http_server.py, paths listed there).
namespace velmaro::test {

// python3 of the system (falls back to the first on PATH).
QString PythonExecutable();

// Makes sure loopback requests never go through a proxy from the environment.
void BypassProxyForLoopback();

class TTestServerProcess {
public:
    TTestServerProcess() = default;
    ~TTestServerProcess();
    TTestServerProcess(const TTestServerProcess &) = delete;
    TTestServerProcess &operator=(const TTestServerProcess &) = delete;

    // "http://127.0.0.1:PORT" (or https), no trailing "/"; empty until started.
    QString BaseUrl() const { return FBaseUrl; }
    quint16 Port() const { return FPort; }
    bool IsRunning() const { return FProcess && FProcess->state() == QProcess::Running; }
    void Kill();
    // What the server wrote to standard error so far (Python's http.server logs each request
    // there: '... "GET /path HTTP/1.1" 200 -').
    QString ErrorOutput();
    // The paths (with queries) of the requests logged so far, in order.
    QStringList RequestedPaths();

protected:
    // Starts python3 with args and waits (bounded) for the port line matched by portPattern
    // (one capture group) on its standard output.
    bool StartPython(const QStringList &args, const QString &strPortPattern, bool bSecure);

private:
    std::unique_ptr<QProcess> FProcess;
    QByteArray FErrors;
    QString FBaseUrl;
    quint16 FPort = 0;
};

// python3 -m http.server over strFolder.
class TPythonFileServer : public TTestServerProcess {
public:
    bool Start(const QString &strFolder);
};

// Our misbehaving server; with certificate and key files it speaks TLS.
class TMisbehavingServer : public TTestServerProcess {
public:
    bool Start(const QString &strCertFile = {}, const QString &strKeyFile = {});
};

// A test CA and a server certificate it signed for strHostName, made with the openssl
// command line in strFolder: ca.pem, server.pem, server.key. False when openssl failed.
bool MakeTestCertificates(const QString &strFolder, const QString &strHostName);

} // namespace velmaro::test
