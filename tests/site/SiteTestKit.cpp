/*
 * Helpers for the site tests: raw HTTP requests over a TCP socket, curl and ffprobe run as child
 * processes, the shipped [setting] values read from const.dat, PCRE2 matching that collects first
 * groups, form encoding and decoding, and HTML unescaping. RawRequest and Curl measure their own
 * timeouts and report failures as flags or negative codes instead of throwing. SiteKitSuite's
 * members rewrite shipped addresses to the running test site's base URL and send GET requests to
 * its port.
 */
#include "SiteTestKit.h"

#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>

#include <pcre2.h>

namespace velmaro::test {

// Connects to the loopback address, sends an HTTP/1.0 request with a Host header plus the given
// headers, and reads until the server closes or timeoutMs, counted from before the connect, runs
// out. A failed connect returns with every flag false; a reply without a blank line after the head
// leaves FHeadComplete false.
RawReply RawRequest(quint16 port, const QByteArray &target, const QByteArray &method,
                    const QList<QPair<QByteArray, QByteArray>> &headers, int timeoutMs)
{
    RawReply reply;
    QTcpSocket socket;
    QElapsedTimer clock;
    clock.start();
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return reply;
    reply.FConnected = true;
    QByteArray request = method + ' ' + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    for (const auto &h : headers)
        request += h.first + ": " + h.second + "\r\n";
    request += "\r\n";
    socket.write(request);
    QByteArray all;
    while (clock.elapsed() < timeoutMs) {
        // Each wait is at most 500 ms and never past the deadline, so the loop checks for a closed
        // socket often.
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(int(qMin<qint64>(500, timeoutMs - clock.elapsed()))))
            all += socket.readAll();
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            // Bytes that arrived with the close are collected before leaving.
            all += socket.readAll();
            reply.FClosedByServer = true;
            break;
        }
    }
    reply.FMillis = clock.elapsed();
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    reply.FHeadComplete = true;
    const QList<QByteArray> lines = all.left(end).split('\n');
    // The status is the second word of the first line: "HTTP/1.0 404 Not Found" gives 404, and a
    // missing word gives 0.
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    reply.FStatus = status.value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Header lines are split at the first ':' and stored with lowercase names; lines without a
        // name are skipped, and trimming drops the '\r'.
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            reply.FHeaders.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    reply.FBody = all.mid(end + 4);
    return reply;
}

// Runs curl with -sS and --noproxy "*" before the caller's arguments. Returns the exit code, or -1
// if curl did not start within 5 s, -2 if it outran timeoutMs and was killed, -3 if it crashed.
int Curl(const QStringList &args, QByteArray *pBody, int timeoutMs)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS"), QStringLiteral("--noproxy"),
                                                   QStringLiteral("*")} + args);
    if (!curl.waitForStarted(5000))
        return -1;
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Output is drained while curl runs, so a full pipe cannot hold it back from exiting.
    while (curl.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) {
        curl.waitForReadyRead(200);
        out += curl.readAllStandardOutput();
    }
    if (curl.state() != QProcess::NotRunning) {
        curl.kill();
        curl.waitForFinished(2000);
        return -2;
    }
    out += curl.readAllStandardOutput();
    if (pBody)
        *pBody = out;
    return curl.exitStatus() == QProcess::NormalExit ? curl.exitCode() : -3;
}

// Reads const.dat from BinDir(), taking only the keys of [setting] sections, whose header may be
// in any case. Comment lines starting with ';' and lines with no name before '=' are skipped, and
// both sides are trimmed: "Path.Skins = skins" maps "Path.Skins" to "skins". A missing file gives
// an empty map.
QMap<QString, QString> ShippedSettings()
{
    QMap<QString, QString> map;
    QFile file(QDir(BinDir()).filePath(QStringLiteral("const.dat")));
    if (!file.open(QIODevice::ReadOnly))
        return map;
    bool inSetting = false;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inSetting = line.compare(QStringLiteral("[setting]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSetting || line.startsWith(u';') || eq <= 0)
            continue;
        map.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return map;
}

// Returns capture group 1 of every match, or an empty string for a match where that group is unset
// or absent, and a single "<bad pattern>" entry if compiling fails. With bDotAllLazy, '.' also
// matches newlines and quantifiers are lazy; any newline sequence counts as a line end. Offsets
// are bytes of the UTF-8 subject.
QStringList MatchAll(const QString &pattern, const QString &subject, bool bDotAllLazy)
{
    QStringList found;
    const QByteArray pat = pattern.toUtf8();
    const QByteArray sub = subject.toUtf8();
    int err = 0;
    PCRE2_SIZE errOffset = 0;
    uint32_t options = PCRE2_UTF;
    if (bDotAllLazy)
        options |= PCRE2_DOTALL | PCRE2_UNGREEDY;
    pcre2_compile_context *cctx = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cctx, PCRE2_NEWLINE_ANY);
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pat.constData()), PCRE2_SIZE(pat.size()), options,
                                     &err, &errOffset, cctx);
    pcre2_compile_context_free(cctx);
    if (!code)
        return {QStringLiteral("<bad pattern>")};
    pcre2_match_data *md = pcre2_match_data_create_from_pattern(code, nullptr);
    PCRE2_SIZE start = 0;
    // The <= allows one empty match at the very end of the subject.
    while (start <= PCRE2_SIZE(sub.size())) {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(sub.constData()), PCRE2_SIZE(sub.size()), start,
                                   0, md, nullptr);
        if (rc < 0)
            break;
        const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(md);
        if (rc > 1 && ov[2] != PCRE2_UNSET)
            found.append(QString::fromUtf8(sub.constData() + ov[2], qsizetype(ov[3] - ov[2])));
        else
            found.append(QString());
        // After an empty match the search moves one byte on; otherwise it would find the same
        // empty match forever.
        start = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
    }
    pcre2_match_data_free(md);
    pcre2_code_free(code);
    return found;
}

// Runs the whole search and keeps the first entry, so a bad pattern yields "<bad pattern>".
QString MatchFirst(const QString &pattern, const QString &subject, bool bDotAllLazy)
{
    const QStringList all = MatchAll(pattern, subject, bDotAllLazy);
    return all.isEmpty() ? QString() : all.first();
}

QString FormDecode(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // '+' becomes a space before percent decoding, so an encoded "%2B" survives as '+': "a+b%2Bc"
    // gives "a b+c".
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// Describes the first audio stream as "codec|sample rate|channels|duration", for example
// "mp3|44100|2|12.5". Returns an empty string if ffprobe fails, does not finish within 30 s, or
// finds no audio stream.
QString ProbeAudio(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                 QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,sample_rate,channels:format=duration"),
                 QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return {};
    QMap<QString, QString> v;
    for (const QString &line : QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            v.insert(line.left(eq), line.mid(eq + 1).trimmed());
    }
    if (!v.contains(QStringLiteral("codec_name")))
        return {};
    return QStringList{v.value(QStringLiteral("codec_name")), v.value(QStringLiteral("sample_rate")),
                       v.value(QStringLiteral("channels")), v.value(QStringLiteral("duration"))}
        .join(u'|');
}

} // namespace velmaro::test

namespace velmaro::test {

// Works on the UTF-8 bytes: letters, digits and *@._-$!'() stay as they are, a space becomes '+',
// and every other byte becomes lowercase %xx, so "a b&" gives "a+b%26" and "é" gives "%c3%a9".
QString FormEncode(const QString &text)
{
    static const char kHex[] = "0123456789abcdef";
    QString out;
    for (const char ch : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || QByteArrayView("*@._-$!'()").contains(char(c)))
            out += QLatin1Char(char(c));
        else if (c == ' ')
            out += u'+';
        else
            out += QStringLiteral("%") + QLatin1Char(kHex[c >> 4]) + QLatin1Char(kHex[c & 15]);
    }
    return out;
}

QString UnescapeHtml(QString text)
{
    // &amp; is replaced last, so "&amp;quot;" becomes "&quot;" rather than a quote.
    return text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

} // namespace velmaro::test

namespace velmaro::test {

// Takes a shipped setting and swaps the fixed loopback address for the running site's base URL; an
// unknown key gives an empty string.
QString SiteKitSuite::Address(const QString &key)
{
    return ShippedSettings().value(key).replace(QStringLiteral("http://127.0.0.1:8765"), FSite->BaseUrl());
}

// A URL on the test site is cut down to its path for the request line; any other URL is sent
// unchanged as the target.
RawReply SiteKitSuite::Get(const QString &url, const QList<QPair<QByteArray, QByteArray>> &headers)
{
    const QString base = FSite->BaseUrl();
    const QString target = url.startsWith(base) ? url.mid(base.size()) : url;
    return RawRequest(FSite->Port(), target.toUtf8(), "GET", headers);
}

} // namespace velmaro::test
