/*
 * Builds version 2.3 and 2.4 tags byte by byte with Frame and Tag, reads them through
 * ReadBytesAsTag or from files, and checks what TID3v2 keeps or drops. The saving tests check the
 * exact bytes written to a fresh file and that a second save replaces the first tag. They also
 * check that text round-trips with the right encoding byte and that a version 4 tag, with or
 * without footer, is replaced by version 3. The remaining tests check that failed saves, read-only
 * files and symbolic links leave the file, its permissions and the directory as they were.
 */
#include "core/media/ID3v2.h"

#include "QtPrinters.h"
#include "TagTestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro;
using namespace velmaro::test;

namespace {

// Four bytes, most significant first, as a version 2.3 frame header stores its size; 20 gives 00
// 00 00 14.
QByteArray BigEndian(quint32 v)
{
    QByteArray b(4, '\0');
    b[0] = char(v >> 24);
    b[1] = char(v >> 16);
    b[2] = char(v >> 8);
    b[3] = char(v);
    return b;
}

// Frame header: four-character id, big-endian size, two zero flag bytes, then the data. A
// non-negative iClaimedSize replaces the true size so a test can make a frame lie about its
// length.
QByteArray Frame(const char *id, const QByteArray &data, qint64 iClaimedSize = -1)
{
    return QByteArray(id, 4) + BigEndian(quint32(iClaimedSize >= 0 ? iClaimedSize : data.size())) +
           QByteArray(2, '\0') + data;
}

// Ten-byte header: "ID3", the version byte, a zero revision byte, the flags, and the syncsafe size
// of everything after the header. A non-negative iClaimedSize lets that size lie too.
QByteArray Tag(const QByteArray &frames, char cVersion = 3, char cFlags = 0, qint64 iClaimedSize = -1)
{
    QByteArray header("ID3", 3);
    header.append(cVersion).append('\0').append(cFlags);
    header.append(EncodeSyncsafe(quint32(iClaimedSize >= 0 ? iClaimedSize : frames.size())));
    return header + frames;
}

// The expectation inside reports a failed read against the calling test, while the tag is still
// returned so its fields can be checked.
TID3v2 ReadBytesAsTag(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TID3v2 tag;
    EXPECT_TRUE(tag.ReadFromDevice(buffer));
    return tag;
}

TEST(ID3v2, SyncsafeSize)
{
    // Syncsafe bytes carry seven bits each: 20000 = 1·16384 + 28·128 + 32.
    EXPECT_EQ(EncodeSyncsafe(20000), QByteArray("\x00\x01\x1c\x20", 4));   // 0, 1, 28, 32
    EXPECT_EQ(EncodeSyncsafe(127), QByteArray("\x00\x00\x00\x7f", 4));
    // 128 does not fit in seven bits, so it carries into the next byte instead of setting the top
    // bit.
    EXPECT_EQ(EncodeSyncsafe(128), QByteArray("\x00\x00\x01\x00", 4));
}

TEST(ID3v2, FreshFileGetsATagOfExactlyItsFrames)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("song.mp3"));
    const QByteArray audio = FakeAudio();
    ASSERT_TRUE(WriteBytes(file, audio));
    TID3v2 tag;
    tag.SetTitle(QStringLiteral("Nine Char"));
    ASSERT_TRUE(tag.SaveToFile(file));
    const QByteArray bytes = ReadBytes(file);
    // Header, one frame of 10 + 1 + 9 bytes, no padding, then the audio unchanged.
    EXPECT_EQ(bytes.left(10), QByteArray("ID3\x03\x00\x00\x00\x00\x00\x14", 10));
    // Size 10 is the encoding byte 0 plus the nine text bytes, followed by zero flags.
    EXPECT_EQ(bytes.mid(10, 20), QByteArray("TIT2\x00\x00\x00\x0a\x00\x00\x00Nine Char", 20));
    EXPECT_EQ(bytes.mid(30), audio);

    // Saving again skips the first tag: still one tag, same audio.
    tag.SetArtist(QStringLiteral("Someone"));
    ASSERT_TRUE(tag.SaveToFile(file));
    const QByteArray again = ReadBytes(file);
    // The second tag holds the 20-byte title frame plus an artist frame of 10 + 1 + 7 bytes.
    EXPECT_EQ(again.size(), 10 + 20 + 18 + audio.size());
    EXPECT_EQ(again.right(audio.size()), audio);
    EXPECT_EQ(again.count("ID3"), bytes.count("ID3"));

    const TID3v2 back = ReadBytesAsTag(again);
    EXPECT_TRUE(back.Exists());
    EXPECT_EQ(back.VersionID(), 3);
    // Size counts the 10-byte header with the frames: 10 + 20 + 18.
    EXPECT_EQ(back.Size(), 48);
    EXPECT_EQ(back.Title(), QStringLiteral("Nine Char"));
    EXPECT_EQ(back.Artist(), QStringLiteral("Someone"));

    ASSERT_TRUE(tag.RemoveFromFile(file));
    EXPECT_EQ(ReadBytes(file), audio);
    // Unlike TID3v1, removing an absent tag returns false, and it still leaves the audio
    // untouched.
    EXPECT_FALSE(tag.RemoveFromFile(file));   // nothing to remove
    EXPECT_EQ(ReadBytes(file), audio);
}

struct TextCase {
    const char *name;
    const char *text;   // UTF-8
    char encoding;      // expected encoding byte of the frame
};

class ID3v2Text : public ::testing::TestWithParam<TextCase> {};

TEST_P(ID3v2Text, EveryFieldRoundTrips)
{
    const QString text = QString::fromUtf8(GetParam().text);
    TID3v2 tag;
    tag.SetTitle(text);
    tag.SetArtist(text);
    tag.SetAlbum(text);
    tag.SetYear(QStringLiteral("2001"));
    tag.SetGenre(text);
    tag.SetComment(text);
    tag.SetTrack(12);
    // ToBytes gives the tag alone; audio is appended so the bytes read like a file.
    const QByteArray bytes = tag.ToBytes() + FakeAudio(64);
    EXPECT_EQ(bytes.at(20), GetParam().encoding);   // encoding byte of the first frame
    const TID3v2 back = ReadBytesAsTag(bytes);
    EXPECT_EQ(back.Title(), text);
    EXPECT_EQ(back.Artist(), text);
    EXPECT_EQ(back.Album(), text);
    EXPECT_EQ(back.Year(), QStringLiteral("2001"));
    EXPECT_EQ(back.Genre(), text);
    EXPECT_EQ(back.Comment(), text);
    EXPECT_EQ(back.Track(), 12);
}

// Text that ISO-8859-1 can hold is stored with encoding 0, and anything else needs encoding 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, ID3v2Text,
    ::testing::Values(TextCase{"Ascii", "Plain Title", 0}, TextCase{"Ampersand", "Tom & Jerry", 0},
                      TextCase{"Quotes", "Say \"Hi\" it's", 0}, TextCase{"Latin1", "Caf\xc3\xa9 Cr\xc3\xa8me", 0},
                      TextCase{"Cyrillic", "\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f", 1},
                      TextCase{"Japanese", "\xe6\x97\xa5\xe6\x9c\xac\xe3\x81\xae\xe6\xad\x8c", 1},
                      TextCase{"Emoji", "Song \xf0\x9f\x8e\xb5", 1}),
    [](const auto &info) { return std::string(info.param.name); });

struct ReadCase {
    const char *name;
    QByteArray bytes;
    const char *title;
    int track;
    const char *genre;
    const char *comment;
};

class ID3v2Read : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ID3v2Read, Frames)
{
    const ReadCase &c = GetParam();
    // Audio follows the tag so that each claimed size is checked against data that continues past
    // it.
    const TID3v2 tag = ReadBytesAsTag(c.bytes + FakeAudio(600));
    EXPECT_EQ(tag.Title(), QString::fromUtf8(c.title));
    EXPECT_EQ(tag.Track(), c.track);
    EXPECT_EQ(tag.Genre(), QString::fromUtf8(c.genre));
    EXPECT_EQ(tag.Comment(), QString::fromUtf8(c.comment));
}

// Each frame's data starts with its encoding byte. "7/12" keeps the number before the slash, "x"
// and 300 give 0, and "(17)" before a genre name is dropped. A comment's three-byte language and
// zero-ended description are skipped, and encodings 1 (with FE FF) and 2 read as big-endian
// UTF-16. A lowercase id or impossible size stops reading while earlier frames are kept. The
// extended header (flag 0x40) is skipped by its size, and an oversized tag or version 4 yields no
// frames.
INSTANTIATE_TEST_SUITE_P(
    Cases, ID3v2Read,
    ::testing::Values(
        ReadCase{"TrackOfTotal", Tag(Frame("TRCK", QByteArray("\0007/12", 5))), "", 7, "", ""},
        ReadCase{"TrackNotANumber", Tag(Frame("TRCK", QByteArray("\0x", 2))), "", 0, "", ""},
        ReadCase{"TrackTooLarge", Tag(Frame("TRCK", QByteArray("\000300", 4))), "", 0, "", ""},
        ReadCase{"GenreWithNumber", Tag(Frame("TCON", QByteArray("\0(17)Rock", 9))), "", 0, "Rock", ""},
        ReadCase{"CommentWithDescription", Tag(Frame("COMM", QByteArray("\0engdesc\0Nice one", 17))), "", 0, "",
                 "Nice one"},
        ReadCase{"Utf16BigEndianMark", Tag(Frame("TIT2", QByteArray("\1\xfe\xff\0H\0i", 7))), "Hi", 0, "", ""},
        ReadCase{"Utf16BE", Tag(Frame("TIT2", QByteArray("\2\0H\0i", 5))), "Hi", 0, "", ""},
        ReadCase{"LaterFrameWins",
                 Tag(Frame("TIT2", QByteArray("\0First", 6)) + Frame("TIT2", QByteArray("\0Second", 7))),
                 "Second", 0, "", ""},
        ReadCase{"LowerCaseIdEndsFrames",
                 Tag(Frame("tit2", QByteArray("\0No", 3)) + Frame("TIT2", QByteArray("\0Yes", 4))), "", 0, "", ""},
        ReadCase{"HugeFrameSizeEndsFrames",
                 Tag(Frame("TIT2", QByteArray("\0Big", 4)) + Frame("TXXX", QByteArray("\0X", 2), 0xFFFFFFF0) +
                     Frame("TIT2", QByteArray("\0Other", 6))),
                 "Big", 0, "", ""},
        ReadCase{"ExtendedHeaderSkipped",
                 Tag(QByteArray("\0\0\0\6\0\0\0\0\0\0", 10) + Frame("TIT2", QByteArray("\0Ext", 4)), 3, 0x40),
                 "Ext", 0, "", ""},
        ReadCase{"TagClaimsMoreThanTheFile", Tag(Frame("TIT2", QByteArray("\0Gone", 5)), 3, 0, 1 << 20), "", 0,
                 "", ""},
        ReadCase{"Version4NotRead", Tag(Frame("TIT2", QByteArray("\0Four", 5)), 4), "", 0, "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ID3v2, OnlyTheFirst500BytesOfAFrameAreRead)
{
    // 601 bytes of data: the encoding byte and 600 letters.
    const QByteArray data = QByteArray(1, '\0') + QByteArray(600, 'a');
    const TID3v2 tag = ReadBytesAsTag(Tag(Frame("TIT2", data) + Frame("TPE1", QByteArray("\0Next", 5))) + FakeAudio());
    // Only 500 bytes of the frame are taken, which less the encoding byte leaves 499 letters. The
    // reader still steps over the rest by the frame's size to reach TPE1.
    EXPECT_EQ(tag.Title(), QString(499, QLatin1Char('a')));
    EXPECT_EQ(tag.Artist(), QStringLiteral("Next"));
}

class ID3v2VersionFour : public ::testing::TestWithParam<bool> {};

// Param: the tag ends in the footer that version 4 allows, which its size does not count.
TEST_P(ID3v2VersionFour, IsRecognisedAndReplacedByVersionThree)
{
    const bool footer = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("v4.mp3"));
    const QByteArray audio = FakeAudio();
    const QByteArray frames = Frame("TIT2", QByteArray("\0Four", 5));
    // Flag 0x10 announces the footer, which repeats the header behind "3DI" with the same size.
    QByteArray tag4 = Tag(frames, 4, footer ? 0x10 : 0);
    if (footer)
        tag4 += QByteArray("3DI\x04\x00\x10", 6) + EncodeSyncsafe(quint32(frames.size()));
    ASSERT_TRUE(WriteBytes(file, tag4 + audio));
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(file));
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.VersionID(), 4);
    // 25 is the 10-byte header plus 15 frame bytes; the 10-byte footer is not counted.
    EXPECT_EQ(tag.Size(), 25);
    // The tag is found, but its version 4 frames are not read, so the title stays empty.
    EXPECT_EQ(tag.Title(), QString());
    tag.SetTitle(QStringLiteral("Three"));
    ASSERT_TRUE(tag.SaveToFile(file));
    const QByteArray bytes = ReadBytes(file);
    // The new tag is version 3, whatever version was read.
    EXPECT_EQ(bytes.at(3), '\3');
    // The new tag is 10 bytes plus a 16-byte title frame. The audio must begin right after it,
    // with neither old frames nor the footer in between.
    EXPECT_EQ(bytes.mid(10 + 16), audio);   // nothing of the old tag is left before the audio
}

INSTANTIATE_TEST_SUITE_P(Footer, ID3v2VersionFour, ::testing::Bool());

TEST(ID3v2, FailuresLeaveTheFileAsItWas)
{
    QTemporaryDir dir;
    TID3v2 tag;
    tag.SetTitle(QStringLiteral("T"));
    const QString tiny = dir.filePath(QStringLiteral("tiny.mp3"));
    // Four bytes start like a header but cannot hold its ten.
    ASSERT_TRUE(WriteBytes(tiny, "ID3\3"));
    EXPECT_FALSE(tag.SaveToFile(tiny));
    EXPECT_EQ(ReadBytes(tiny), QByteArray("ID3\3"));
    EXPECT_FALSE(tag.ReadFromFile(tiny));
    EXPECT_FALSE(tag.SaveToFile(dir.filePath(QStringLiteral("missing.mp3"))));
    // Saving to a missing file must not create it.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing.mp3"))));
    // A directory is not a file to tag, so this save fails as well.
    EXPECT_FALSE(tag.SaveToFile(dir.path()));
    // No working file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tiny.mp3")});
}

TEST(ID3v2, ReadOnlyFileAndLinkedFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ro.mp3"));
    const QString link = dir.filePath(QStringLiteral("link.mp3"));
    const QByteArray audio = FakeAudio();
    ASSERT_TRUE(WriteBytes(file, audio));
    // ReadUser is set as well, though the mask below ignores user bits.
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(file, readOnly));
    ASSERT_TRUE(QFile::link(file, link));
    TID3v2 tag;
    tag.SetTitle(QStringLiteral("Through the link"));
    // Saving through the link must rewrite the file it points to and leave the link a link.
    ASSERT_TRUE(tag.SaveToFile(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    TID3v2 back;
    ASSERT_TRUE(back.ReadFromFile(file));
    EXPECT_EQ(back.Title(), QStringLiteral("Through the link"));
    EXPECT_EQ(ReadBytes(file).right(audio.size()), audio);
    EXPECT_EQ(QFile::permissions(file) & 0x7077, readOnly & 0x7077);   // owner, group, others
    // Exactly two entries, the file and the link: no working file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2);
}

} // namespace
