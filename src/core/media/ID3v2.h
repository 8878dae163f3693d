#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace velmaro {

// The ID3v2 tag at the start of an MP3 file. Reads version 2.3 frames (a tag of another
// version is recognised but its frames are not read); writes version 2.3 with the seven
// frames TIT2, TPE1, TALB, TRCK, TYER, TCON, COMM in this order, then the source address
// (WOAS), then the user-defined text frames (TXXX) the tag held, as they were (the ReplayGain
// values and the song's video id live there). A text that ISO-8859-1 cannot hold is written as
// UTF-16 with a byte-order mark.
class TID3v2 {
public:
    TID3v2();

    void ResetData();
    // True when the file could be read, also when it holds no tag.
    bool ReadFromFile(const QString &strFileName);
    bool ReadFromDevice(QIODevice &device);
    // Both rewrite the file through a working copy that replaces it only when complete.
    bool SaveToFile(const QString &strFileName);
    bool RemoveFromFile(const QString &strFileName);

    // The tag that SaveToFile writes (header and frames), empty when the tag cannot be
    // represented (larger than the 28-bit size field).
    QByteArray ToBytes() const;

    bool Exists() const { return FExists; }
    quint8 VersionID() const { return FVersionID; }
    qint32 Size() const { return FSize; }
    QString Title() const { return FTitle; }
    QString Artist() const { return FArtist; }
    QString Album() const { return FAlbum; }
    quint8 Track() const { return FTrack; }
    QString Year() const { return FYear; }
    QString Genre() const { return FGenre; }
    QString Comment() const { return FComment; }
    // The WOAS frame: the address of the page the song was made from.
    QString SourceUrl() const { return FSourceUrl; }
    // The value of the first TXXX frame whose description is strDescription (letter case
    // counts); empty when there is none.
    QString UserText(const QString &strDescription) const;

    void SetTitle(const QString &strValue);
    void SetArtist(const QString &strValue);
    void SetAlbum(const QString &strValue);
    void SetTrack(quint8 iValue) { FTrack = iValue; }
    void SetYear(const QString &strValue);
    void SetGenre(const QString &strValue);
    void SetComment(const QString &strValue);
    // Only ISO-8859-1 text can be held (the frame has no encoding); other characters are
    // written percent-encoded. Empty: no frame.
    void SetSourceUrl(const QString &strValue);
    // Every TXXX frame of that description gives way to one holding strValue, appended after
    // the others; an empty value only removes them.
    void SetUserText(const QString &strDescription, const QString &strValue);

    // The attached pictures (APIC frames) are kept as they were, after the TXXX frames.
    // SetCover puts one front cover (type 3, image/jpeg) in place of all of them; an empty
    // picture removes them.
    void SetCover(const QByteArray &jpeg);
    qsizetype PictureCount() const { return FPictureFrames.size(); }
    // The picture data of the first APIC frame; empty when there is none.
    QByteArray FirstPicture() const;

private:
    bool FExists = false;
    quint8 FVersionID = 0;
    qint32 FSize = 0;
    QString FTitle;
    QString FArtist;
    QString FAlbum;
    quint8 FTrack = 0;
    QString FYear;
    QString FGenre;
    QString FComment;
    QString FSourceUrl;
    QList<QByteArray> FUserTextFrames;   // whole TXXX frames, header included
    QList<QByteArray> FPictureFrames;    // whole APIC frames, header included
};

// Size field of an ID3v2 header: 7 bits per byte, most significant first.
QByteArray EncodeSyncsafe(quint32 iValue);

// Rewrites the file once, through a working copy renamed over it: v2Tag (a whole ID3v2 tag)
// in place of any old ID3v2 tag at its start and the 128-byte v1Block in place of any old
// ID3v1 block at its end. The file has both new tags or is left as it was.
bool RewriteWithTags(const QString &strFileName, const QByteArray &v2Tag, const QByteArray &v1Block);

} // namespace velmaro
