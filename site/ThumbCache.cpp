/*
 * Makes and loads the eight site thumbnails. Each entry of kThumbs is a recipe, and FfmpegArgs
 * turns it into an ffmpeg command. That command renders a lavfi source as square or full-frame
 * art, filters it, places it on bars and writes one JPEG. Prepare runs the command only for files
 * missing from the cache folder, then reads every file into a TThumb in table order. ForKey and
 * ForVideo search that loaded list.
 */
#include "ThumbCache.h"

#include "MediaCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace velmaro::site {

namespace {

// KPlain pads the art with a solid colour. KBlurred lays the art over a stretched, blurred copy of
// itself. KFull renders the source at frame size, with no art box.
enum class EBars { KPlain, KBlurred, KFull };

struct TThumbRecipe {
    const char *key;
    int width, height;
    EBars bars;
    int artX, artY, artSide;   // the full frame for KFull
    const char *art;           // lavfi source of the art, "%1" its size
    const char *artFilter;     // applied to the art first (may be empty)
    const char *barColour;     // of plain bars
};

// Art with texture everywhere (grain, cells, a fractal's edge), as photographs and drawings
// of real covers have; a few with bars on all four sides.
const TThumbRecipe kThumbs[] = {
    {"t1", 480, 270, EBars::KPlain, 105, 0, 270,
     "mandelbrot=s=%1:start_x=-0.7436438870:start_y=-0.1318259042:start_scale=0.02:end_pts=1", "", "black"},
    {"t2", 640, 360, EBars::KPlain, 170, 30, 300, "cellauto=s=%1:rule=110:random_fill_ratio=0.5:seed=7",
     "format=rgb24,lutrgb=r=val*0.9:g=val*0.55+40:b=val*0.3+60", "0x1c1c1c"},
    {"t3", 480, 270, EBars::KBlurred, 105, 0, 270, "testsrc2=s=%1:d=1", "noise=alls=30:allf=u", ""},
    {"t4", 640, 360, EBars::KBlurred, 160, 20, 320, "cellauto=s=%1:rule=30:random_fill_ratio=0.5:seed=3",
     "format=rgb24,lutrgb=r=val*0.3+40:g=val*0.6+30:b=val*0.9", ""},
    {"t5", 480, 270, EBars::KFull, 0, 0, 0, "testsrc2=s=%1:d=1", "noise=alls=30:allf=u", ""},
    {"t6", 640, 360, EBars::KFull, 0, 0, 0,
     "mandelbrot=s=%1:start_x=-0.7436438870:start_y=-0.1318259042:start_scale=0.05:end_pts=1", "", ""},
    {"t7", 320, 180, EBars::KPlain, 70, 0, 180, "testsrc2=s=%1:d=1", "noise=alls=30:allf=u", "white"},
    {"t8", 480, 270, EBars::KBlurred, 120, 15, 240,
     "life=s=%1:mold=10:r=25:ratio=0.3:seed=3:death_color=#203040:life_color=#f0c040:mold_color=#c03020", "", ""},
};

QString Size(int w, int h) { return QStringLiteral("%1x%2").arg(w).arg(h); }

// Example for t1: the source is rendered at 270x270, and the graph is
// "pad=480:270:105:0:color=black,format=yuvj420p", which places the art 105 pixels from each side.
// The caller appends the output path after the final "-f mjpeg".
QStringList FfmpegArgs(const TThumbRecipe &r)
{
    const bool full = r.bars == EBars::KFull;
    const QString artSize = full ? Size(r.width, r.height) : Size(r.artSide, r.artSide);
    QStringList filters;
    // An empty artFilter adds nothing, so the graph starts directly with the bar step, or, for
    // KFull, with the format step alone.
    if (*r.artFilter)
        filters << QLatin1String(r.artFilter);
    QString graph = filters.join(u',');
    auto chain = [&](const QString &next) { graph += (graph.isEmpty() ? QString() : QStringLiteral(",")) + next; };
    switch (r.bars) {
    case EBars::KFull:
        break;
    case EBars::KPlain:
        chain(QStringLiteral("pad=%1:%2:%3:%4:color=%5").arg(r.width).arg(r.height).arg(r.artX).arg(r.artY)
                  .arg(QLatin1String(r.barColour)));
        break;
    case EBars::KBlurred:
        // The bars are the art itself, stretched over the frame and blurred, as players and
        // video sites fill them.
        chain(QStringLiteral("split[a][b];[a]scale=%1:%2,boxblur=luma_radius=24:luma_power=3[bg];[bg][b]overlay=%3:%4")
                  .arg(r.width).arg(r.height).arg(r.artX).arg(r.artY));
        break;
    }
    // Every graph ends in this pixel format for the JPEG encoder.
    chain(QStringLiteral("format=yuvj420p"));
    return {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
            QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QLatin1String(r.art).arg(artSize), QStringLiteral("-filter_complex"), graph,
            QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-q:v"), QStringLiteral("3"),
            QStringLiteral("-f"), QStringLiteral("mjpeg")};
}

} // namespace

QString ThumbPath(const QString &strVideoId) { return QStringLiteral("/thumbs/%1.jpg").arg(strVideoId); }

TThumbCache::TThumbCache(const QString &strCacheDir) : FCacheDir(strCacheDir) {}

bool TThumbCache::Prepare(QString *pError)
{
    if (!QDir().mkpath(FCacheDir)) {
        if (pError)
            *pError = QStringLiteral("cannot create the media cache %1").arg(FCacheDir);
        return false;
    }
    const QDir dir(FCacheDir);
    for (const TThumbRecipe &recipe : kThumbs) {
        // A file already present is reused as it is, so a changed recipe has no effect on a folder
        // that already holds its file.
        const QString path = dir.filePath(QStringLiteral("thumb-%1-v1.jpg").arg(QLatin1String(recipe.key)));
        if (!QFile::exists(path)) {
            // Under a temporary name, renamed when complete, as the clips are.
            const QString temp = path + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
            // On failure the partial output is removed, so a later run makes it again.
            if (!RunFfmpeg(FfmpegArgs(recipe) << temp, pError)) {
                QFile::remove(temp);
                return false;
            }
            if (!MoveIntoPlace(temp, path, pError))
                return false;
        }
        QFile file(path);
        TThumb thumb;
        // An empty file counts as unreadable, since it would serve no picture.
        if (!file.open(QIODevice::ReadOnly) || (thumb.FBytes = file.readAll()).isEmpty()) {
            if (pError)
                *pError = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        thumb.FKey = QLatin1String(recipe.key);
        thumb.FWidth = recipe.width;
        thumb.FHeight = recipe.height;
        // Full-frame pictures record an art position of 0,0 and a side of 0, whatever the recipe
        // holds.
        const bool full = recipe.bars == EBars::KFull;
        thumb.FArtX = full ? 0 : recipe.artX;
        thumb.FArtY = full ? 0 : recipe.artY;
        thumb.FArtSide = full ? 0 : recipe.artSide;
        FThumbs.append(thumb);
    }
    return true;
}

// A linear search over the loaded entries. The returned pointer stays valid while FThumbs is not
// changed.
const TThumb *TThumbCache::ForKey(const QString &strKey) const
{
    for (const TThumb &thumb : FThumbs)
        if (thumb.FKey == strKey)
            return &thumb;
    return nullptr;
}

// Example: "ab" gives 97 * 31 + 98 = 3105, and 3105 % 8 = 1, the second loaded thumbnail, t2. The
// sum wraps on overflow, which unsigned arithmetic defines, and the result depends on table order.
const TThumb *TThumbCache::ForVideo(const QString &strId) const
{
    if (FThumbs.isEmpty())
        return nullptr;
    // A sum of the characters: the same picture for an id in every run (qHash is seeded).
    uint sum = 0;
    for (const QChar c : strId)
        sum = sum * 31 + c.unicode();
    return &FThumbs.at(qsizetype(sum % uint(FThumbs.size())));
}

} // namespace velmaro::site
