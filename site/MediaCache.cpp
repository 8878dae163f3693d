/*
 * Makes a fixed set of generated sound clips with the ffmpeg tool in a cache folder and keeps each
 * served file in memory with an entity tag. Prepare walks the recipe table in order. For each
 * entry it builds an ffmpeg argument list and runs it only when the target file is missing,
 * writing to a temporary name that MoveIntoPlace then renames. In long mode it also derives a
 * four-minute file. It then reads the file to serve into a TMediaClip keyed by the recipe key,
 * which Clip, ClipByFileName and Keys look up, so they find clips only after a successful Prepare.
 */
#include "MediaCache.h"

#include <QCryptographicHash>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace velmaro::site {

namespace {
// There is one entry per clip. The key, duration and format feed both the file name and the ffmpeg
// arguments, while contentType is only copied into the clip.
struct TClipRecipe {
    const char *key;
    int seconds;
    const char *format;   // ffmpeg muxer, also the file extension
    const char *contentType;
    const char *audio;    // aevalsrc expression(s) and options, without the duration
    bool video;           // add a small FLV1 picture track
    const char *codecArgs;
};

// Distinct tones and chords so that clips can be told apart by ear and by checksum.
const TClipRecipe kClips[] = {
    {"c1", 8, "mp4", "video/mp4",
     "0.25*sin(2*PI*440*t)+0.2*sin(2*PI*554.37*t)+0.2*sin(2*PI*659.25*t)|"
     "0.25*sin(2*PI*440*t)+0.2*sin(2*PI*554.37*t)+0.2*sin(2*PI*659.25*t):s=44100",
     false, "-c:a aac -b:a 128k -movflags +faststart"},
    {"c2", 6, "webm", "video/webm", "0.4*sin(2*PI*330*t)*(0.6+0.4*sin(2*PI*3*t)):s=48000", false,
     "-c:a libopus -b:a 96k"},
    {"c3", 10, "flv", "video/x-flv",
     "0.25*sin(2*PI*261.63*t)+0.2*sin(2*PI*329.63*t)+0.2*sin(2*PI*392*t)|"
     "0.25*sin(2*PI*261.63*t)+0.2*sin(2*PI*329.63*t)+0.2*sin(2*PI*392*t):s=44100",
     true, "-c:v flv -b:v 64k -c:a libmp3lame -b:a 128k -ar 44100"},
    {"c4", 12, "mp4", "video/mp4", "0.4*sin(2*PI*392*t)|0.4*sin(2*PI*493.88*t):s=44100", false,
     "-c:a aac -b:a 128k -movflags +faststart"},
    {"c5", 15, "webm", "video/webm",
     "0.25*sin(2*PI*220*t)+0.2*sin(2*PI*261.63*t)+0.2*sin(2*PI*329.63*t)|"
     "0.2*sin(2*PI*220*t)+0.25*sin(2*PI*261.63*t)+0.2*sin(2*PI*329.63*t):s=48000",
     false, "-c:a libopus -b:a 128k"},
    {"c6", 20, "mp4", "video/mp4", "0.4*sin(2*PI*523.25*t)*(0.7+0.3*sin(2*PI*0.5*t)):s=48000", false,
     "-c:a aac -b:a 96k -movflags +faststart"},
};

} // namespace

bool RunFfmpeg(const QStringList &args, QString *pError)
{
    QProcess ffmpeg;
    // Merged channels put ffmpeg's error messages into the buffer that readAll returns for the
    // failure text.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForStarted(10000)) {
        if (pError)
            *pError = QStringLiteral("cannot start ffmpeg: %1").arg(ffmpeg.errorString());
        return false;
    }
    // ffmpeg gets ten minutes to finish. A timeout, a crash and a non-zero exit code all count as
    // failure.
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitStatus() != QProcess::NormalExit
        || ffmpeg.exitCode() != 0) {
        // kill matters for the timeout case, where ffmpeg is still running, and the short wait
        // lets it end before its output is read.
        ffmpeg.kill();
        ffmpeg.waitForFinished(2000);
        if (pError)
            *pError = QStringLiteral("ffmpeg failed: %1").arg(QString::fromLocal8Bit(ffmpeg.readAll()));
        return false;
    }
    return true;
}

bool MoveIntoPlace(const QString &strTemp, const QString &strPath, QString *pError)
{
    // On POSIX systems std::rename replaces an existing target in a single step. On failure the
    // temporary file is removed so no .part file stays behind.
    if (std::rename(QFile::encodeName(strTemp).constData(), QFile::encodeName(strPath).constData()) == 0)
        return true;
    QFile::remove(strTemp);
    if (pError)
        *pError = QStringLiteral("cannot store %1").arg(strPath);
    return false;
}

TMediaCache::TMediaCache(const QString &strCacheDir, bool bLong) : FCacheDir(strCacheDir), FLong(bLong) {}

bool TMediaCache::Prepare(QString *pError)
{
    if (!QDir().mkpath(FCacheDir)) {
        if (pError)
            *pError = QStringLiteral("cannot create the media cache %1").arg(FCacheDir);
        return false;
    }
    const QDir dir(FCacheDir);
    // Made under a temporary name and renamed, so a second site making the same clip at the same
    // time, or an interrupted run, never leaves a half file under the real name.
    auto ensure = [&](const QString &path, QStringList args) {
        // An existing file is reused as it is, without checking its contents, so only a changed
        // name makes a file anew.
        if (QFile::exists(path))
            return true;
        // The process id keeps two processes from writing one temporary file, e.g.
        // "c1-8s-v2.mp4.4242.part".
        const QString temp = path + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
        // The output path goes last. Its .part extension tells ffmpeg nothing about the format,
        // which is why every argument list ends with an explicit "-f".
        args << temp;
        if (!RunFfmpeg(args, pError)) {
            QFile::remove(temp);
            return false;
        }
        return MoveIntoPlace(temp, path, pError);
    };
    const QStringList common = {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                QStringLiteral("error"), QStringLiteral("-y")};
    for (const TClipRecipe &recipe : kClips) {
        // The name holds everything that shapes the file, so a changed clip is made anew.
        auto nameFor = [&](int seconds) {
            // For c1 this gives "c1-8s-v2.mp4", and for its long form "c1-240s-v2.mp4".
            return QStringLiteral("%1-%2s-v2.%3").arg(QLatin1String(recipe.key)).arg(seconds).arg(QLatin1String(recipe.format));
        };
        QStringList args = common;
        // aevalsrc takes one expression per channel, separated by '|', so entries with two
        // expressions are stereo. The duration is appended after the options, e.g. ":s=48000:d=6"
        // for c2.
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("aevalsrc=%1:d=%2").arg(QLatin1String(recipe.audio)).arg(recipe.seconds);
        // The colour source gets the clip's duration, so the picture and sound tracks end
        // together.
        if (recipe.video)
            args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                 << QStringLiteral("color=c=0x3366cc:s=160x120:r=10:d=%1").arg(recipe.seconds);
        // Codec options are stored as one string and split on spaces into separate arguments.
        args << QString::fromLatin1(recipe.codecArgs).split(u' ', Qt::SkipEmptyParts);
        args << QStringLiteral("-f") << QLatin1String(recipe.format);
        QString name = nameFor(recipe.seconds);
        if (!ensure(dir.filePath(name), args))
            return false;
        if (FLong) {
            QStringList loop = common;
            if (recipe.video) {
                // FLV does not loop when copied, and the expression source is slow for four
                // minutes: the same chord from plain sine sources, encoded afresh.
                for (const char *f : {"261.63", "329.63", "392"})
                    loop << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                         << QStringLiteral("sine=f=%1:d=240").arg(QLatin1String(f));
                // amix joins the three sines into one channel, and pan copies that channel to both
                // stereo channels. Only the mixed audio and input 3, the colour picture, are
                // mapped.
                loop << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                     << QStringLiteral("color=c=0x3366cc:s=160x120:r=10:d=240") << QStringLiteral("-filter_complex")
                     << QStringLiteral("[0:a][1:a][2:a]amix=inputs=3,pan=stereo|c0=c0|c1=c0[a]") << QStringLiteral("-map")
                     << QStringLiteral("[a]") << QStringLiteral("-map") << QStringLiteral("3:v")
                     << QString::fromLatin1(recipe.codecArgs).split(u' ', Qt::SkipEmptyParts);
            } else {
                // Four minutes of the short clip over and over: copying is fast, encoding is not.
                loop << QStringLiteral("-stream_loop") << QStringLiteral("-1") << QStringLiteral("-i")
                     << dir.filePath(name) << QStringLiteral("-t") << QStringLiteral("240") << QStringLiteral("-c")
                     << QStringLiteral("copy");
                // Copying into MP4 needs faststart here too, because codecArgs is not used on this
                // branch.
                if (QLatin1String(recipe.format) == u"mp4")
                    loop << QStringLiteral("-movflags") << QStringLiteral("+faststart");
            }
            loop << QStringLiteral("-f") << QLatin1String(recipe.format);
            // From here name refers to the long file, so the clip loaded below is the four-minute
            // one, and the short file stays in the cache unloaded.
            name = nameFor(240);
            if (!ensure(dir.filePath(name), loop))
                return false;
        }
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (pError)
                *pError = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        TMediaClip clip;
        clip.FKey = QLatin1String(recipe.key);
        clip.FFileName = name;
        clip.FContentType = recipe.contentType;
        clip.FBytes = file.readAll();
        // An empty file counts as failure, so a stored clip never has an empty body.
        if (clip.FBytes.isEmpty()) {
            if (pError)
                *pError = QStringLiteral("%1 is empty").arg(path);
            return false;
        }
        // The tag is the first 20 hex digits of the SHA-1 of the bytes, wrapped in double quotes
        // (22 characters), so identical bytes always get the same tag.
        clip.FETag = '"' + QCryptographicHash::hash(clip.FBytes, QCryptographicHash::Sha1).toHex().left(20) + '"';
        // The keys in kClips are distinct, so each recipe adds one entry. Calling Prepare again
        // overwrites the entries with the same keys.
        FClips.insert(clip.FKey, clip);
    }
    return true;
}

const TMediaClip *TMediaCache::Clip(const QString &strKey) const
{
    const auto it = FClips.constFind(strKey);
    // The pointer refers into FClips and holds only while the hash is unchanged, for example by
    // another Prepare.
    return it == FClips.constEnd() ? nullptr : &it.value();
}

const TMediaClip *TMediaCache::ClipByFileName(const QString &strFileName) const
{
    // This is a linear scan. Names include the duration, so in long mode only the "-240s-" names
    // are found.
    for (const TMediaClip &clip : FClips)
        if (clip.FFileName == strFileName)
            return &clip;
    return nullptr;
}

QStringList TMediaCache::Keys() const
{
    // QHash has no defined order, so the sort gives callers a fixed order, c1 to c6.
    QStringList keys = FClips.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace velmaro::site
