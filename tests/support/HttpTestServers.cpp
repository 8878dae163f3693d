/*
 * Runs Python HTTP servers as child processes for tests, and makes a test CA and a server
 * certificate with openssl. StartPython is the common start path: it kills any earlier child,
 * launches python3 unbuffered, and reads standard output until the subclass's port pattern
 * matches, which sets the port and base URL. Standard error is collected into FErrors on each
 * ErrorOutput call, and RequestedPaths parses the request log out of everything collected so far.
 * Kill runs at every start and in the destructor.
 */
#include "HttpTestServers.h"

#include "TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace velmaro::test {

QString PythonExecutable()
{
    // A pyenv shim would look for its root under HOME, which the tests move.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStringLiteral("python3");
}

void BypassProxyForLoopback()
{
    // Both spellings are set, since tools read either one. Child processes started afterwards
    // inherit them.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
}

TTestServerProcess::~TTestServerProcess()
{
    // The child never outlives its object.
    Kill();
}

void TTestServerProcess::Kill()
{
    if (!FProcess)
        return;
    // Only a live child is killed, and the wait is bounded so a stuck child cannot hang the test.
    // reset then deletes the QProcess.
    if (FProcess->state() != QProcess::NotRunning) {
        FProcess->kill();
        FProcess->waitForFinished(5000);
    }
    FProcess.reset();
}

QString TTestServerProcess::ErrorOutput()
{
    // readAllStandardError drains the channel, so the bytes are kept in FErrors; otherwise each
    // call would see only what arrived since the last one.
    if (FProcess)
        FErrors += FProcess->readAllStandardError();
    return QString::fromUtf8(FErrors);
}

QStringList TTestServerProcess::RequestedPaths()
{
    // From a log line '"GET /a?x=1 HTTP/1.1" 200 -' this captures "/a?x=1". Paths keep the order
    // in which they were logged.
    static const QRegularExpression request(QStringLiteral(R"("[A-Z]+ (\S+) HTTP/[0-9.]+")"));
    QStringList paths;
    for (auto it = request.globalMatch(ErrorOutput()); it.hasNext();)
        paths.append(it.next().captured(1));
    return paths;
}

bool TTestServerProcess::StartPython(const QStringList &args, const QString &strPortPattern,
                                     bool bSecure)
{
    BypassProxyForLoopback();
    // The old child goes first and the old log is cleared, so RequestedPaths covers only the new
    // server.
    Kill();
    FErrors.clear();
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::SeparateChannels);
    // "-u" unbuffers Python's output, so the port line reaches the pipe while the server runs
    // instead of waiting in a buffer until exit.
    FProcess->start(PythonExecutable(), QStringList{QStringLiteral("-u")} + args);
    if (!FProcess->waitForStarted(10000))
        return false;
    const QRegularExpression pattern(strPortPattern);
    QByteArray seen;
    // Polls in 200 ms slices for up to 15 s, stopping early if the child exits. seen accumulates,
    // so a line split across reads still matches.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && FProcess->state() == QProcess::Running) {
        FProcess->waitForReadyRead(200);
        seen += FProcess->readAllStandardOutput();
        const auto match = pattern.match(QString::fromUtf8(seen));
        if (match.hasMatch()) {
            FPort = quint16(match.captured(1).toUInt());
            FBaseUrl = (bSecure ? QStringLiteral("https://127.0.0.1:")
                                : QStringLiteral("http://127.0.0.1:"))
                + QString::number(FPort);
            return true;
        }
    }
    // On timeout or exit, no port was found; the child is killed and false returned.
    Kill();
    return false;
}

bool TPythonFileServer::Start(const QString &strFolder)
{
    return StartPython({QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                        QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                        QStringLiteral("--directory"), strFolder},
                       QStringLiteral(R"(port (\d+))"), false);
}

bool TMisbehavingServer::Start(const QString &strCertFile, const QString &strKeyFile)
{
    // Given a certificate, the script speaks TLS, and the base URL becomes https.
    QStringList args{SourceDir() + QStringLiteral("/tests/support/misbehaving_http_server.py")};
    if (!strCertFile.isEmpty())
        args << QStringLiteral("--cert") << strCertFile << QStringLiteral("--key") << strKeyFile;
    return StartPython(args, QStringLiteral(R"(PORT (\d+))"), !strCertFile.isEmpty());
}

namespace {
// Runs in strFolder so the relative file names land there. Success needs a normal exit with code
// 0; a start failure or a 60 s overrun gives false.
bool RunOpenssl(const QString &strFolder, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(strFolder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), args);
    if (!process.waitForFinished(60000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

// Three steps, each needing the previous one's files: a self-signed CA (ca.key, ca.pem), then a
// server key and request with CN strHostName, then the CA signs the request into server.pem. &&
// stops at the first failure. -nodes leaves the keys unencrypted, so the server loads them without
// a passphrase.
bool MakeTestCertificates(const QString &strFolder, const QString &strHostName)
{
    QDir().mkpath(strFolder);
    QFile ext(QDir(strFolder).filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    // For "localhost" this writes "basicConstraints=CA:FALSE\nsubjectAltName=DNS:localhost\n". It
    // marks the leaf as no CA and names the host a client checks.
    ext.write("basicConstraints=CA:FALSE\nsubjectAltName=DNS:" + strHostName.toUtf8() + "\n");
    ext.close();
    const QString ec = QStringLiteral("ec");
    return RunOpenssl(strFolder, {QStringLiteral("req"), QStringLiteral("-x509"),
                                  QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"),
                                  QStringLiteral("ec_paramgen_curve:prime256v1"),
                                  QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                                  QStringLiteral("ca.key"), QStringLiteral("-out"),
                                  QStringLiteral("ca.pem"), QStringLiteral("-days"),
                                  QStringLiteral("2"), QStringLiteral("-subj"),
                                  QStringLiteral("/CN=Velmaro Test CA"), QStringLiteral("-addext"),
                                  QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                  QStringLiteral("-addext"),
                                  QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})
        && RunOpenssl(strFolder, {QStringLiteral("req"), QStringLiteral("-newkey"), ec,
                                  QStringLiteral("-pkeyopt"),
                                  QStringLiteral("ec_paramgen_curve:prime256v1"),
                                  QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                                  QStringLiteral("server.key"), QStringLiteral("-out"),
                                  QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                  QStringLiteral("/CN=") + strHostName})
        && RunOpenssl(strFolder, {QStringLiteral("x509"), QStringLiteral("-req"),
                                  QStringLiteral("-in"), QStringLiteral("server.csr"),
                                  QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                                  QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                                  QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                                  QStringLiteral("server.pem"), QStringLiteral("-days"),
                                  QStringLiteral("2"), QStringLiteral("-extfile"),
                                  QStringLiteral("server.ext")});
}

} // namespace velmaro::test
