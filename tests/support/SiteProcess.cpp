/*
 * Launches the velmaro-site binary as a child process on a port the site picks itself, then learns
 * that port from the first "listening on" line of its standard output. Standard error goes to a
 * per-start temp log that ErrorOutput reads back. Stop ends the child, first with terminate and
 * then with kill. WriteOemConstDat builds oem.const.dat from the shipped const.dat by swapping the
 * fixed shipped base address for BaseUrl, so it needs a successful Start first; otherwise the
 * written addresses name port 0. The free functions parse the tab-separated catalog into SiteSong
 * records for tests to compare against.
 */
#include "SiteProcess.h"

#include "TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <atomic>

namespace velmaro::test {

namespace {
// Combined with the process id, this makes each Start's log name distinct, also across several
// SiteProcess objects in one process.
std::atomic<int> g_serial{0};
// WriteOemConstDat keeps only shipped lines holding this text, and replaces it with this site's
// BaseUrl.
const QString kShippedBase = QStringLiteral("http://127.0.0.1:8765");
} // namespace

SiteProcess::SiteProcess(QStringList extraArgs) : FExtraArgs(std::move(extraArgs)) {}

SiteProcess::~SiteProcess() { Stop(); }

QString SiteProcess::Program() { return QDir(BinDir()).filePath(QStringLiteral("velmaro-site")); }

QString SiteProcess::CatalogPath() { return QDir(BinDir()).filePath(QStringLiteral("site-data/catalog.tsv")); }

QString SiteProcess::MediaCacheDir() { return QDir(BinDir()).absoluteFilePath(QStringLiteral("../site-cache")); }

bool SiteProcess::Start(QString *pError)
{
    // A repeated Start first ends any child still running and resets the port, so one object never
    // owns two sites.
    Stop();
    FErrorFile = QDir::temp().filePath(
        QStringLiteral("velmaro-site-%1-%2.log").arg(QCoreApplication::applicationPid()).arg(g_serial++));
    FProcess.setStandardErrorFile(FErrorFile); // a file, so a chatty site never blocks on a full pipe
    // Port 0 lets the site choose a free port, which is only known from the line it prints and the
    // loop below reads.
    FProcess.start(Program(), QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--cache"),
                                          MediaCacheDir(), QStringLiteral("--exit-with-parent")}
                                  + FExtraArgs);
    // A missing or non-executable binary fails here, within 10 s, not in the long wait below.
    if (!FProcess.waitForStarted(10000)) {
        if (pError)
            *pError = QStringLiteral("cannot start %1: %2").arg(Program(), FProcess.errorString());
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d+)/"));
    QByteArray out;
    // Allows three minutes in all, since the first run in a build tree also makes the media cache.
    const QDeadlineTimer deadline(180000);
    while (!deadline.hasExpired()) {
        // Each wait lasts at most one second, so a child that has exited is noticed early; a
        // timed-out wait with a live child just loops again.
        if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)))) {
            if (FProcess.state() == QProcess::NotRunning)
                break;
            continue;
        }
        // Lines before the announcement are read and dropped; output that follows it stays unread
        // in the buffer.
        while (FProcess.canReadLine()) {
            const QString line = QString::fromUtf8(FProcess.readLine());
            const auto m = listening.match(line);
            if (m.hasMatch()) {
                // BaseUrl uses this port from now on; returning here leaves the child running.
                FPort = quint16(m.captured(1).toUInt());
                return true;
            }
        }
    }
    // Reached when the deadline passes or the child exits; the site's stderr log becomes the
    // reason.
    if (pError)
        *pError = QStringLiteral("velmaro-site did not come up: %1").arg(ErrorOutput());
    Stop();
    return false;
}

void SiteProcess::Stop()
{
    // A child that never started or has already ended needs nothing, but the port is reset in
    // every case.
    if (FProcess.state() != QProcess::NotRunning) {
        // Allows 5 s after terminate before a kill, then up to 5 s more for the killed child to
        // finish.
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    FPort = 0;
}

// Only the Running state counts; a child still in Starting gives false.
bool SiteProcess::IsRunning() const { return FProcess.state() == QProcess::Running; }

// Before Start or after Stop, FPort is 0 and the URL names port 0.
QString SiteProcess::BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }

QString SiteProcess::Url(const QString &strPathAndQuery) const { return BaseUrl() + strPathAndQuery; }

// Rereads the whole log on each call; before any Start the file name is empty, the open fails and
// the result is empty.
QString SiteProcess::ErrorOutput() const
{
    QFile file(FErrorFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool SiteProcess::WriteOemConstDat(const QString &strProgramFolder, const QMap<QString, QString> &extra,
                                   QString *pError) const
{
    // The source is always the const.dat of the bin folder, never one inside strProgramFolder.
    QFile shipped(QDir(BinDir()).filePath(QStringLiteral("const.dat")));
    if (!shipped.open(QIODevice::ReadOnly)) {
        if (pError)
            *pError = QStringLiteral("cannot read %1").arg(shipped.fileName());
        return false;
    }
    // The output always opens with this section header; shipped section headers have no '=' and
    // are dropped by the filter below.
    QByteArray text = "[setting]\n";
    const QStringList lines = QString::fromUtf8(shipped.readAll()).split(u'\n');
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || line.startsWith(u';') || !line.contains(kShippedBase))
            continue;
        const QString key = line.left(eq).trimmed();
        // A key that is also in extra is left out here, so it is written once, with the extra
        // value, below.
        if (extra.contains(key))
            continue;
        text += (key + u'=' + line.mid(eq + 1).trimmed().replace(kShippedBase, BaseUrl())).toUtf8() + '\n';
    }
    // QMap iterates in key order, so the extra keys come out sorted.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        text += (it.key() + u'=' + it.value()).toUtf8() + '\n';
    QDir().mkpath(strProgramFolder);
    // QSaveFile writes to a temporary and renames it on commit, so readers see either the old file
    // or the complete new one.
    QSaveFile file(QDir(strProgramFolder).filePath(QStringLiteral("oem.const.dat")));
    // A short write or a failed commit reports the error; a QSaveFile that is never committed
    // discards its temporary.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (pError)
            *pError = QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

QList<SiteSong> ReadSiteCatalog()
{
    QList<SiteSong> songs;
    QFile file(SiteProcess::CatalogPath());
    // A missing or unreadable catalog gives an empty list, not an error.
    if (!file.open(QIODevice::ReadOnly))
        return songs;
    while (!file.atEnd()) {
        // Removing both characters handles LF and CRLF files alike.
        const QString line = QString::fromUtf8(file.readLine()).remove(u'\n').remove(u'\r');
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList c = line.split(u'\t');
        // Rows with any field count other than seven are skipped silently; non-numeric views or
        // category fields become 0.
        if (c.size() != 7)
            continue;
        SiteSong s;
        s.FId = c[0];
        s.FTitle = c[1];
        s.FArtist = c[2];
        s.FDuration = c[3];
        s.FViews = c[4].toLongLong();
        s.FMedia = c[5];
        s.FCategory = c[6].toInt();
        songs.append(s);
    }
    return songs;
}

// Keeps catalog order; iCount 0 gives no ids, and a count above the catalog size gives all of
// them.
QStringList SiteSongIds(qsizetype iCount)
{
    QStringList ids;
    for (const SiteSong &song : ReadSiteCatalog())
        if (iCount < 0 || ids.size() < iCount)
            ids << song.FId;
    return ids;
}

QList<SiteSong> SiteSongsMatching(const QString &strKeywords)
{
    QList<SiteSong> found;
    // Empty or all-space keywords give no words, and all_of over no words is true, so then every
    // song matches.
    const QStringList words = strKeywords.toCaseFolded().split(u' ', Qt::SkipEmptyParts);
    for (const SiteSong &song : ReadSiteCatalog()) {
        // Because title and artist are joined with a space, a keyword can also span the end of the
        // title and the start of the artist.
        const QString hay = (song.FTitle + u' ' + song.FArtist).toCaseFolded();
        if (std::all_of(words.begin(), words.end(), [&](const QString &w) { return hay.contains(w); }))
            found.append(song);
    }
    return found;
}

} // namespace velmaro::test
