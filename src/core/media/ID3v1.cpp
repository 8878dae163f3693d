/*
 * Reads, builds, writes and removes the 128-byte ID3v1 block at the end of a file. ReadFromDevice
 * splits the last 128 bytes into fields with Field. The setters cut new values with Clean, and
 * ToBytes lays them back at fixed offsets with Put. SaveToFile overwrites an old block in place or
 * appends a new one, and RemoveFromFile cuts the block off. Both hold a tagfile::TWriteAccess
 * while they change the file. GenreName turns a genre id into its name through a static table.
 */
#include "core/media/ID3v1.h"

#include "core/media/TagFile.h"

#include <QFile>

#include <array>

namespace velmaro {

namespace {

// The byte layout: "TAG" at 0, title 3..32, artist 33..62, album 63..92, year 93..96, comment
// 97..126, genre at 127. In the 1.1 form the comment ends at 124, byte 125 is zero and byte 126
// holds the track.
constexpr qint64 KTagSize = 128;

// Built once on the first call; the genre id is the index.
const std::array<const char *, KGenreCount> &GenreTable()
{
    static const std::array<const char *, KGenreCount> names = {
        "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop",
        "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock",
        "Techno", "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack",
        "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance",
        "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
        "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
        "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic",
        "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
        "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
        "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk",
        "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
        // Winamp extension
        "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin",
        "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock",
        "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
        "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music",
        "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam",
        "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul",
        "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall",
        "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop",
        "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
        "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue",
        "Salsa", "Trash Metal", "Anime", "JPop", "Synthpop"};
    return names;
}

// Trailing blanks and control characters go; the rest is cut to iMax characters of
// ISO-8859-1 (a character outside it becomes "?").
QString Clean(const QString &strValue, int iMax)
{
    qsizetype n = strValue.size();
    // Only the end is trimmed, so "Song\n " becomes "Song" while leading blanks stay. The cut
    // happens after toLatin1, so iMax counts single bytes, one per character.
    while (n > 0 && strValue.at(n - 1).unicode() <= 0x20)
        --n;
    return QString::fromLatin1(strValue.left(n).toLatin1().left(iMax));
}

// Bytes [iFrom, iFrom + iLen) as text without trailing blanks and zero bytes.
QString Field(const QByteArray &block, int iFrom, int iLen)
{
    QByteArray bytes = block.mid(iFrom, iLen);
    qsizetype n = bytes.size();
    // Example: "Abc\0xy  " is trimmed to "Abc\0xy" here, then cut at its first zero below to
    // "Abc".
    while (n > 0 && (bytes.at(n - 1) == ' ' || bytes.at(n - 1) == '\0'))
        --n;
    bytes.truncate(n);
    // A zero inside a field ends it: what follows is padding of the writer.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(bytes);
}

void Put(QByteArray &block, int iAt, const QString &strValue, int iMax)
{
    const QByteArray bytes = strValue.toLatin1().left(iMax);
    // Replacing exactly bytes.size() bytes keeps the block at 128 bytes. The rest of a short field
    // keeps the zeros that ToBytes starts with.
    block.replace(iAt, bytes.size(), bytes);
}

bool ReadLastBlock(QFile &file, QByteArray &block)
{
    const qint64 size = file.size();
    // A file shorter than 128 bytes fails here, so SaveToFile also refuses it.
    if (size < KTagSize || !file.seek(size - KTagSize))
        return false;
    block = file.read(KTagSize);
    return block.size() == KTagSize;
}

} // namespace

QString GenreName(int iGenreID)
{
    // Ids outside the table, including the default 255, give an empty name.
    if (iGenreID < 0 || iGenreID >= KGenreCount)
        return {};
    return QString::fromLatin1(GenreTable()[size_t(iGenreID)]);
}

TID3v1::TID3v1() { ResetData(); }

void TID3v1::ResetData()
{
    FExists = false;
    FVersionID = 1;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FYear.clear();
    FComment.clear();
    FTrack = 0;
    // 255 lies outside the genre table, so Genre() is empty until a genre is read or set.
    FGenreID = 255;
}

QString TID3v1::Genre() const { return GenreName(FGenreID); }

void TID3v1::SetTitle(const QString &strValue) { FTitle = Clean(strValue, 30); }
void TID3v1::SetArtist(const QString &strValue) { FArtist = Clean(strValue, 30); }
void TID3v1::SetAlbum(const QString &strValue) { FAlbum = Clean(strValue, 30); }
void TID3v1::SetYear(const QString &strValue) { FYear = Clean(strValue, 4); }
void TID3v1::SetComment(const QString &strValue) { FComment = Clean(strValue, 30); }

bool TID3v1::ReadFromFile(const QString &strFileName)
{
    ResetData();
    QFile file(strFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ReadFromDevice(file);
}

bool TID3v1::ReadFromDevice(QIODevice &device)
{
    ResetData();
    const qint64 size = device.size();
    if (size < KTagSize || !device.seek(size - KTagSize))
        return false;
    const QByteArray block = device.read(KTagSize);
    if (block.size() != KTagSize)
        return false;
    // A file without a tag still counts as read; Exists() stays false.
    if (!block.startsWith("TAG"))
        return true;
    FExists = true;
    const char b125 = block.at(125);
    const char b126 = block.at(126);
    // A zero byte followed by a non-zero byte marks a 1.1 track number. Example: a comment padded
    // with zeros and track 7 gives b125 0 and b126 7, so the version is 2, the comment is 28 bytes
    // and the track is 7. With no track, b126 is zero and the version stays 1.
    FVersionID = ((b125 == '\0' && b126 != '\0') || (b125 == ' ' && b126 != ' ')) ? 2 : 1;
    FTitle = Field(block, 3, 30);
    FArtist = Field(block, 33, 30);
    FAlbum = Field(block, 63, 30);
    FYear = Field(block, 93, 4);
    if (FVersionID == 1) {
        FComment = Field(block, 97, 30);
    } else {
        FComment = Field(block, 97, 28);
        // The quint8 cast keeps high bytes from going negative: 0xC8 becomes track 200.
        FTrack = quint8(b126);
    }
    FGenreID = quint8(block.at(127));
    return true;
}

QByteArray TID3v1::ToBytes() const
{
    QByteArray block(KTagSize, '\0');
    block.replace(0, 3, "TAG");
    Put(block, 3, FTitle, 30);
    Put(block, 33, FArtist, 30);
    Put(block, 63, FAlbum, 30);
    Put(block, 93, FYear, 4);
    Put(block, 97, FComment, 30);
    // With a track, bytes 125 and 126 overwrite the end of the comment, so only its first 28 bytes
    // survive.
    if (FTrack > 0) {
        block[125] = '\0';
        block[126] = char(FTrack);
    }
    block[127] = char(FGenreID);
    return block;
}

bool TID3v1::SaveToFile(const QString &strFileName)
{
    const QByteArray tag = ToBytes();
    tagfile::TWriteAccess access(strFileName);
    if (!access.Ok())
        return false;
    QFile file(strFileName);
    // Unbuffered: a failed write is not tried again when the file is closed.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    // This also fails for files under 128 bytes, before anything is written.
    QByteArray last;
    if (!ReadLastBlock(file, last))
        return false;
    // An old tag is overwritten in place and a new one appended with a single write, so the
    // file is never left cut short of its old tag.
    const qint64 oldSize = file.size();
    // Example: a 5000-byte file with a tag is written at 4872; without one, the tag is written at
    // 5000 and the file grows to 5128.
    const qint64 at = last.startsWith("TAG") ? oldSize - KTagSize : oldSize;
    if (!file.seek(at) || file.write(tag) != KTagSize) {
        // A write cut short (a full disk) leaves no piece of a tag behind the audio.
        if (at == oldSize)
            file.resize(oldSize);
        return false;
    }
    file.close();
    // Closing completes the write, and any error it raises is reported here.
    return file.error() == QFileDevice::NoError;
}

bool TID3v1::RemoveFromFile(const QString &strFileName)
{
    QByteArray last;
    {
        // The read handle is closed at the end of this scope, before resize changes the file by
        // name.
        QFile file(strFileName);
        if (!file.open(QIODevice::ReadOnly) || !ReadLastBlock(file, last))
            return false;
    }
    if (!last.startsWith("TAG"))
        return true;
    tagfile::TWriteAccess access(strFileName);
    if (!access.Ok())
        return false;
    QFile file(strFileName);
    // The file shrinks by exactly the 128 bytes of the block, which was checked to start with
    // "TAG".
    return file.resize(file.size() - KTagSize);
}

} // namespace velmaro
