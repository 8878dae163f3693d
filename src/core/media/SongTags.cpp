#include "core/media/SongTags.h"

#include "core/media/ID3v1.h"
#include "core/media/ID3v2.h"
#include "core/media/TagFile.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <functional>

namespace velmaro {

namespace {

constexpr qint64 KScanBytes = 64 * 1024;

struct TFrameHeader {
    int Version = 0; // 1, 2 or 25
    int Layer = 0;   // 1, 2 or 3
    int SampleRate = 0;
    qint64 Length = 0;
};

// An MPEG audio frame header at p (4 bytes); false for reserved or free-format values.
bool ParseFrameHeader(const unsigned char *p, TFrameHeader &header)
{
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (p[1] >> 3) & 3;
    const int layerBits = (p[1] >> 1) & 3;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    header.Version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    header.Layer = 4 - layerBits;
    static constexpr std::array<std::array<int, 15>, 5> kBitrates = {{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2/2.5 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2/2.5 layer II, III
    }};
    static constexpr std::array<std::array<int, 3>, 3> kRates = {{
        {44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}}};
    const int table = header.Version == 1 ? header.Layer - 1 : (header.Layer == 1 ? 3 : 4);
    const qint64 bitrate = qint64(kBitrates[size_t(table)][size_t(bitrateIndex)]) * 1000;
    header.SampleRate = kRates[size_t(header.Version == 1 ? 0 : header.Version == 2 ? 1 : 2)][size_t(rateIndex)];
    if (header.Layer == 1)
        header.Length = (12 * bitrate / header.SampleRate + padding) * 4;
    else if (header.Layer == 3 && header.Version != 1)
        header.Length = 72 * bitrate / header.SampleRate + padding;
    else
        header.Length = 144 * bitrate / header.SampleRate + padding;
    return header.Length >= 4;
}

} // namespace

QString TagWriteResultText(ETagWriteResult result)
{
    switch (result) {
    case ETagWriteResult::KTagsWritten: return QStringLiteral("tags written");
    case ETagWriteResult::KNoSuchFile: return QStringLiteral("no such file");
    case ETagWriteResult::KUnreadable: return QStringLiteral("the file cannot be read");
    case ETagWriteResult::KNotMpegAudio: return QStringLiteral("not an MP3 file: no MPEG audio frames");
    case ETagWriteResult::KUnwritable: return QStringLiteral("the file cannot be written");
    case ETagWriteResult::KWriteFailed: return QStringLiteral("the file could not be rewritten");
    }
    return {};
}

bool IsMpegAudio(QIODevice &device)
{
    const qint64 size = device.size();
    TID3v2 v2;
    if (!v2.ReadFromDevice(device))
        return false; // fewer than 10 bytes: no frame pair fits either
    qint64 start = v2.Exists() ? v2.Size() : 0;
    if (v2.Exists() && start == 0)
        return false; // a tag that claims more than the file holds
    // The audio ends before an ID3v1 block.
    qint64 end = size;
    if (size - 128 >= start && device.seek(size - 128) && device.read(3) == "TAG")
        end = size - 128;
    if (!device.seek(start))
        return false;
    // Enough to see a frame that begins within the scan and the header of the one after it.
    const QByteArray bytes = device.read(std::min(end - start, KScanBytes + 8192));
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qint64 have = bytes.size();
    for (qint64 at = 0; at + 4 <= have && at < KScanBytes; ++at) {
        TFrameHeader first;
        if (!ParseFrameHeader(data + at, first))
            continue;
        const qint64 next = at + first.Length;
        if (start + next == end)
            return true; // a single frame that ends the audio
        TFrameHeader second;
        if (next + 4 <= have && ParseFrameHeader(data + next, second) && second.Version == first.Version
            && second.Layer == first.Layer && second.SampleRate == first.SampleRate)
            return true;
    }
    return false;
}

QString ReadSongVideoId(const QString &strFileName)
{
    TID3v2 v2;
    if (!v2.ReadFromFile(strFileName))
        return {};
    return v2.UserText(KVideoIdFrame);
}

namespace {

// The checks and the one rewrite that every change of a song's tags goes through: edit gets the
// tags read from the file and changes them; the file then ends with both or is left as it was.
ETagWriteResult RewriteSongTags(const QString &strFileName, const std::function<void(TID3v1 &, TID3v2 &)> &edit)
{
    const QFileInfo info(strFileName);
    if (!info.exists() || !info.isFile())
        return ETagWriteResult::KNoSuchFile;
    QFile file(strFileName);
    if (!file.open(QIODevice::ReadOnly))
        return ETagWriteResult::KUnreadable;
    if (!IsMpegAudio(file))
        return ETagWriteResult::KNotMpegAudio;

    TID3v1 v1;
    v1.ReadFromDevice(file);
    TID3v2 v2;
    v2.ReadFromDevice(file);
    edit(v1, v2);
    file.close();
    const QByteArray v2Tag = v2.ToBytes();
    if (v2Tag.isEmpty())
        return ETagWriteResult::KWriteFailed;
    {
        // The rewrite needs the folder (for the working copy) and the file itself writable.
        const tagfile::TWriteAccess access(info.canonicalFilePath());
        if (!access.Ok() || !QFileInfo(info.canonicalPath()).isWritable())
            return ETagWriteResult::KUnwritable;
    }
    return RewriteWithTags(strFileName, v2Tag, v1.ToBytes()) ? ETagWriteResult::KTagsWritten
                                                             : ETagWriteResult::KWriteFailed;
}

} // namespace

ETagWriteResult WriteSongTagsChecked(const QString &strFileName, const QString &strTitle,
                                     const QString &strArtist, const QString &strAlbum,
                                     const TSongSource *source)
{
    return RewriteSongTags(strFileName, [&](TID3v1 &v1, TID3v2 &v2) {
        v1.SetTitle(strTitle.left(255));
        v1.SetArtist(strArtist.left(255));
        v1.SetAlbum(strAlbum.left(255));
        v2.SetTitle(strTitle);
        v2.SetArtist(strArtist);
        v2.SetAlbum(strAlbum);
        if (source) {
            v2.SetUserText(KVideoIdFrame, source->VideoId);
            v2.SetSourceUrl(source->WatchUrl);
        }
    });
}

bool WriteSongTags(const QString &strFileName, const QString &strTitle, const QString &strArtist,
                   const QString &strAlbum, const TSongSource *source)
{
    return WriteSongTagsChecked(strFileName, strTitle, strArtist, strAlbum, source) == ETagWriteResult::KTagsWritten;
}

ETagWriteResult WriteSongCover(const QString &strFileName, const QByteArray &jpeg)
{
    return RewriteSongTags(strFileName, [&](TID3v1 &, TID3v2 &v2) { v2.SetCover(jpeg); });
}

} // namespace velmaro
