#pragma once

#include <QString>

class QIODevice;

namespace velmaro {

// The 128-byte tag at the end of an MP3 file, in its 1.1 form when a track number is set.
// Texts are ISO-8859-1; a character that it cannot hold is written as "?".
class TID3v1 {
public:
    TID3v1();

    void ResetData();
    // True when the file could be read, also when it holds no tag.
    bool ReadFromFile(const QString &strFileName);
    // Reads the tag from the last 128 bytes of a device open for reading.
    bool ReadFromDevice(QIODevice &device);
    bool SaveToFile(const QString &strFileName);
    bool RemoveFromFile(const QString &strFileName);

    // The 128 bytes that SaveToFile writes.
    QByteArray ToBytes() const;

    bool Exists() const { return FExists; }
    quint8 VersionID() const { return FVersionID; }
    QString Title() const { return FTitle; }
    QString Artist() const { return FArtist; }
    QString Album() const { return FAlbum; }
    QString Year() const { return FYear; }
    QString Comment() const { return FComment; }
    quint8 Track() const { return FTrack; }
    quint8 GenreID() const { return FGenreID; }
    QString Genre() const;

    void SetTitle(const QString &strValue);
    void SetArtist(const QString &strValue);
    void SetAlbum(const QString &strValue);
    void SetYear(const QString &strValue);
    void SetComment(const QString &strValue);
    void SetTrack(quint8 iValue) { FTrack = iValue; }
    void SetGenreID(quint8 iValue) { FGenreID = iValue; }

private:
    bool FExists = false;
    quint8 FVersionID = 1;
    QString FTitle;
    QString FArtist;
    QString FAlbum;
    QString FYear;
    QString FComment;
    quint8 FTrack = 0;
    quint8 FGenreID = 255;
};

// The 148 names of the ID3v1 genre list with its Winamp extension ("Blues" .. "Synthpop").
constexpr int KGenreCount = 148;
QString GenreName(int iGenreID);

} // namespace velmaro
