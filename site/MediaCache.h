#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Real audio made from generated sound with the ffmpeg command-line tool, once per cache
// folder: MP4/AAC, WebM/Opus and FLV with MP3 audio (and a small video track).
namespace velmaro::site {

struct TMediaClip {
    QString FKey;          // "c1" ... as named by the catalog
    QString FFileName;     // file in the cache folder
    QByteArray FContentType;
    QByteArray FBytes;     // the whole file, loaded once
    QByteArray FETag;      // a strong entity tag made from the bytes
};

// Runs the ffmpeg command-line tool with args; false, with its output, when it fails.
bool RunFfmpeg(const QStringList &args, QString *pError);
// Puts a file made under the temporary name strTemp at strPath in one step. When another site
// process made the same file meanwhile, it is replaced whole: a reader sees one complete file
// or the other, never a short one. (QFile::rename copies into a truncated target when the
// target appears between its check and its rename.)
bool MoveIntoPlace(const QString &strTemp, const QString &strPath, QString *pError);

class TMediaCache {
public:
    // bLong: every clip lasts four minutes (for benchmarks) instead of 6 to 20 seconds.
    TMediaCache(const QString &strCacheDir, bool bLong);

    // Makes the clips that are not in the cache yet and loads all of them.
    bool Prepare(QString *pError);

    const TMediaClip *Clip(const QString &strKey) const;
    const TMediaClip *ClipByFileName(const QString &strFileName) const;
    QStringList Keys() const;

private:
    QString FCacheDir;
    bool FLong;
    QHash<QString, TMediaClip> FClips;
};

} // namespace velmaro::site
