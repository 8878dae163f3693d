#pragma once

#include <QString>

class QIODevice;

namespace velmaro {

// How a tag write ended. Every outcome but KTagsWritten leaves the file as it was.
enum class ETagWriteResult {
    KTagsWritten,
    KNoSuchFile,    // missing, or not a plain file (a folder)
    KUnreadable,    // cannot be opened for reading
    KNotMpegAudio,  // no MPEG audio frames at its start (after an ID3v2 tag), an empty file
    KUnwritable,    // the file or its folder cannot be written
    KWriteFailed,   // the rewrite failed (a full disk)
};

// A short English reason for a result ("not an MP3 file: no MPEG audio frames").
QString TagWriteResultText(ETagWriteResult result);

// Whether the device holds MPEG audio: after an ID3v2 tag, if any, two consecutive MPEG audio
// frame headers (or one frame that ends the audio) within the first 64 KiB.
bool IsMpegAudio(QIODevice &device);

// The name of the TXXX frame that carries the id of the video a song was made from.
inline const QString KVideoIdFrame = QStringLiteral("VELMARO_VIDEO_ID");

// Where a song came from: its video id (TXXX KVideoIdFrame) and the watch page (WOAS).
struct TSongSource {
    QString VideoId;
    QString WatchUrl;
};

// The video id our frame holds in the file's ID3v2 tag; empty for a file we did not make.
QString ReadSongVideoId(const QString &strFileName);

// Writes title, artist and album into an MP3 file as an ID3v1 tag at its end and an ID3v2.3
// tag at its start; the other fields of tags already there are kept. The file is rewritten
// once: it ends with both tags or is left as it was. A file that is not MPEG audio is refused.
// With a source, its video id and watch address replace those of the tag; without, the tag
// keeps what it had.
ETagWriteResult WriteSongTagsChecked(const QString &strFileName, const QString &strTitle,
                                     const QString &strArtist, const QString &strAlbum,
                                     const TSongSource *source = nullptr);
// Puts the JPEG picture into the file's ID3v2 tag as its one front cover (an empty picture
// removes the pictures), keeping every other frame and the ID3v1 block. Same checks and the
// same one rewrite as the tag write.
ETagWriteResult WriteSongCover(const QString &strFileName, const QByteArray &jpeg);

// True when both tags were written.
bool WriteSongTags(const QString &strFileName, const QString &strTitle, const QString &strArtist,
                   const QString &strAlbum, const TSongSource *source = nullptr);

} // namespace velmaro
