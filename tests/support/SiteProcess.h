#pragma once

#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the built velmaro-site for a test: on a free loopback port, with the media cache shared
// by all tests of the build tree, ended with the test (also when the test process dies).
namespace velmaro::test {

class SiteProcess {
public:
    // extraArgs go to velmaro-site as they are, e.g. {"--fault", "drop"} or {"--long-clips"}.
    explicit SiteProcess(QStringList extraArgs = {});
    ~SiteProcess();
    SiteProcess(const SiteProcess &) = delete;
    SiteProcess &operator=(const SiteProcess &) = delete;

    // Starts the site and waits until it listens (the first run of a build tree also makes the
    // media, which takes a few seconds). False, with the reason, when it does not come up.
    bool Start(QString *pError = nullptr);
    void Stop();
    bool IsRunning() const;

    quint16 Port() const { return FPort; }
    QString BaseUrl() const;                             // "http://127.0.0.1:PORT"
    QString Url(const QString &strPathAndQuery) const;   // BaseUrl() + "/results?..."

    // Writes <folder>/oem.const.dat holding every address of the shipped const.dat (each value
    // that names http://127.0.0.1:8765) pointed at this site, then the extra keys. Atomic.
    bool WriteOemConstDat(const QString &strProgramFolder, const QMap<QString, QString> &extra = {},
                          QString *pError = nullptr) const;

    // What the site wrote to standard error so far (with "--log": one line per request).
    QString ErrorOutput() const;

    static QString Program();        // build/bin/velmaro-site
    static QString CatalogPath();    // build/bin/site-data/catalog.tsv
    static QString MediaCacheDir();  // build/site-cache

private:
    QStringList FExtraArgs;
    QProcess FProcess;
    quint16 FPort = 0;
    QString FErrorFile;
};

// One song of the site's catalog, as tests compare with what pages show.
struct SiteSong {
    QString FId, FTitle, FArtist, FDuration, FMedia;
    qint64 FViews = 0;
    int FCategory = 0;
    QString VideoTitle() const { return FArtist.isEmpty() ? FTitle : FArtist + QStringLiteral(" - ") + FTitle; }
};
QList<SiteSong> ReadSiteCatalog();
// The ids of the catalog's first iCount songs (of every song when iCount is negative).
QStringList SiteSongIds(qsizetype iCount = -1);
// The catalog songs whose title or artist holds every word of strKeywords (case folded), as the
// site searches.
QList<SiteSong> SiteSongsMatching(const QString &strKeywords);

} // namespace velmaro::test
