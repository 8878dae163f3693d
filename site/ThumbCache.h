#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The video thumbnails of the stand-in site: 16:9 JPEG pictures made with the ffmpeg tool once
// per cache folder. Some hold square art between plain bars, some between blurred bars (a
// stretched, blurred copy of the art), some fill the whole frame; every video shows one of them.
namespace velmaro::site {

struct TThumb {
    QString FKey;       // "t1" ...
    int FWidth = 0, FHeight = 0;
    // Where the square art sits (the whole frame for a full-frame picture).
    int FArtX = 0, FArtY = 0, FArtSide = 0;
    QByteArray FBytes;  // the JPEG file
};

class TThumbCache {
public:
    explicit TThumbCache(const QString &strCacheDir);

    // Makes the pictures that are not in the cache yet and loads all of them.
    bool Prepare(QString *pError);

    // The picture of a key ("t3"); null for an unknown key.
    const TThumb *ForKey(const QString &strKey) const;
    // The picture of a video (each id always gets the same one).
    const TThumb *ForVideo(const QString &strId) const;
    const QList<TThumb> &All() const { return FThumbs; }

private:
    QString FCacheDir;
    QList<TThumb> FThumbs;
};

// The address of a video's thumbnail on the site.
QString ThumbPath(const QString &strVideoId);

} // namespace velmaro::site
