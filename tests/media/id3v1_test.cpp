/*
 * Checks TID3v1 against hand-built 128-byte blocks appended to fake audio, read through a QBuffer
 * or from files. It covers how the two bytes at 125 and 126 choose between version 1 and a version
 * that carries a track. It also covers saving that appends one block and later rewrites it in
 * place, and removal. Further tests cover failure on files too short for a tag or cut off by a
 * full disk, saving into a read-only file, and the genre name table.
 */
#include "core/media/ID3v1.h"

#include "QtPrinters.h"
#include "TagTestFiles.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace velmaro;
using namespace velmaro::test;

namespace {

// Lays out the fixed block: "TAG" at 0, then title at 3, artist at 33 and album at 63 (30 bytes
// each), year at 93, a 30-byte comment at 97 and the genre at 127. The default comment is exactly
// 30 characters, so it fills 97..126 and b125/b126 then overwrite its last two characters.
QByteArray Block(char b125, char b126, const QByteArray &comment = "a comment of thirty characters")
{
    QByteArray block(128, '\0');
    block.replace(0, 3, "TAG");
    block.replace(3, 5, "Title");
    block.replace(33, 6, "Artist");
    block.replace(63, 5, "Album");
    block.replace(93, 4, "1999");
    block.replace(97, comment.size(), comment);
    block[125] = b125;
    block[126] = b126;
    // Genre 17, which the test expects to read back as "Rock".
    block[127] = char(17);
    return block;
}

// One row of the version table: the two bytes written at 125 and 126, and the version, track and
// comment the reader should then report.
struct VersionCase {
    const char *name;
    char b125;
    char b126;
    int version;
    int track;
    const char *comment;
};

class ID3v1Version : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ID3v1Version, BytesAtTheEndDecideVersionTrackAndComment)
{
    const VersionCase &c = GetParam();
    // Audio comes before the block, so the reader must find the tag in the last 128 bytes rather
    // than at the start.
    QByteArray bytes = FakeAudio(300) + Block(c.b125, c.b126);
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    TID3v1 tag;
    ASSERT_TRUE(tag.ReadFromDevice(buffer));
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.VersionID(), c.version);
    EXPECT_EQ(tag.Track(), c.track);
    EXPECT_EQ(tag.Comment(), QString::fromLatin1(c.comment));
    EXPECT_EQ(tag.Title(), QStringLiteral("Title"));
    EXPECT_EQ(tag.Artist(), QStringLiteral("Artist"));
    EXPECT_EQ(tag.Year(), QStringLiteral("1999"));
    EXPECT_EQ(tag.GenreID(), 17);
    EXPECT_EQ(tag.Genre(), QStringLiteral("Rock"));
}

// The comment's bytes 125 and 126 are its last two characters unless they hold a track.
INSTANTIATE_TEST_SUITE_P(
    Cases, ID3v1Version,
    ::testing::Values(VersionCase{"ZeroThenTrack", '\0', '\7', 2, 7, "a comment of thirty characte"},
                      VersionCase{"BlankThenTrack", ' ', 'x', 2, 'x', "a comment of thirty characte"},
                      VersionCase{"ZeroZero", '\0', '\0', 1, 0, "a comment of thirty characte"},
                      VersionCase{"BlankBlank", ' ', ' ', 1, 0, "a comment of thirty characte"},
                      VersionCase{"Text", 'r', 's', 1, 0, "a comment of thirty characters"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ID3v1, NoTagIsReadableWithoutTag_ShortOrMissingFileIsNot)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.mp3"));
    const QString tiny = dir.filePath(QStringLiteral("tiny.mp3"));
    ASSERT_TRUE(WriteBytes(plain, FakeAudio(500)));
    ASSERT_TRUE(WriteBytes(tiny, FakeAudio(127)));
    TID3v1 tag;
    // Audio alone reads successfully but reports no tag, and GenreID is left at 255, which
    // GenreName maps to an empty string.
    EXPECT_TRUE(tag.ReadFromFile(plain));
    EXPECT_FALSE(tag.Exists());
    EXPECT_EQ(tag.GenreID(), 255);
    // 127 bytes cannot hold a 128-byte block, so reading fails rather than reporting "no tag".
    EXPECT_FALSE(tag.ReadFromFile(tiny));
    EXPECT_FALSE(tag.ReadFromFile(dir.filePath(QStringLiteral("missing.mp3"))));
    // A file too short for a tag cannot take one either.
    EXPECT_FALSE(tag.SaveToFile(tiny));
    // The failed save appended nothing: the file is still its 127 audio bytes.
    EXPECT_EQ(ReadBytes(tiny), FakeAudio(127));
}

TEST(ID3v1, SaveAppendsOnceAndRewritesInPlace)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("song.mp3"));
    const QByteArray audio = FakeAudio(1000);
    ASSERT_TRUE(WriteBytes(file, audio));

    TID3v1 tag;
    // Each value tests one rule of saving. The title is cut to 30 bytes, and the artist loses its
    // trailing blanks and tab and is zero-filled. Album characters outside ISO-8859-1 each become
    // '?', and the year keeps its first four characters.
    tag.SetTitle(QStringLiteral("A title of forty characters, far too long"));
    tag.SetArtist(QStringLiteral("Artist   \t"));
    tag.SetAlbum(QStringLiteral("Caf\u00e9 \u041c\u0438\u0440"));
    tag.SetYear(QStringLiteral("20245"));
    tag.SetTrack(7);
    tag.SetGenreID(13);
    ASSERT_TRUE(tag.SaveToFile(file));
    QByteArray bytes = ReadBytes(file);
    ASSERT_EQ(bytes.size(), audio.size() + 128);
    EXPECT_EQ(bytes.left(audio.size()), audio);
    const QByteArray block = bytes.right(128);
    EXPECT_EQ(block.left(3), QByteArray("TAG"));
    EXPECT_EQ(block.mid(3, 30), QByteArray("A title of forty characters, f"));
    EXPECT_EQ(block.mid(33, 7), QByteArray("Artist\0", 7));
    EXPECT_EQ(block.mid(63, 8), QByteArray("Caf\xe9 ???"));   // ISO-8859-1 only
    EXPECT_EQ(block.mid(93, 4), QByteArray("2024"));
    // A nonzero track makes byte 125 a zero separator and byte 126 the track number.
    EXPECT_EQ(block.at(125), '\0');
    EXPECT_EQ(block.at(126), '\7');
    EXPECT_EQ(block.at(127), char(13));

    // A second save replaces the block instead of adding one.
    tag.SetTitle(QStringLiteral("Second"));
    // With track 0 the block is written back as version 1, as the read-back below checks; genre 13
    // reads as "Pop".
    tag.SetTrack(0);
    ASSERT_TRUE(tag.SaveToFile(file));
    bytes = ReadBytes(file);
    ASSERT_EQ(bytes.size(), audio.size() + 128);
    TID3v1 back;
    ASSERT_TRUE(back.ReadFromFile(file));
    EXPECT_EQ(back.Title(), QStringLiteral("Second"));
    EXPECT_EQ(back.Artist(), QStringLiteral("Artist"));
    EXPECT_EQ(back.VersionID(), 1);
    EXPECT_EQ(back.Track(), 0);
    EXPECT_EQ(back.Genre(), QStringLiteral("Pop"));

    // Removal cuts the 128 bytes off and leaves the audio byte for byte.
    ASSERT_TRUE(back.RemoveFromFile(file));
    EXPECT_EQ(ReadBytes(file), audio);
    // Nothing to remove is no error, and changes nothing.
    EXPECT_TRUE(back.RemoveFromFile(file));
    EXPECT_EQ(ReadBytes(file), audio);
}

// The disk fills up while the tag is appended: the file keeps exactly its old bytes.
TEST(ID3v1, WriteCutShortLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("song.mp3"));
    const QByteArray audio = FakeAudio(1000);
    ASSERT_TRUE(WriteBytes(file, audio));
    // A file-size limit plays the full disk: the write stops 50 bytes into the tag.
    struct sigaction ignore {}, oldAction {};
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of killing the
    // test process, so SaveToFile can return false.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &oldAction), 0);
    rlimit oldLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit limit = oldLimit;
    // The file may grow only 50 bytes past its audio, so the 128-byte block can be written only in
    // part.
    limit.rlim_cur = rlim_t(audio.size() + 50);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    TID3v1 tag;
    tag.SetTitle(QStringLiteral("Full"));
    // The old limit and handler are restored right after the save, before the checks read the file
    // back.
    const bool written = tag.SaveToFile(file);
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    ::sigaction(SIGXFSZ, &oldAction, nullptr);
    EXPECT_FALSE(written);
    // No partial block may remain: the file is exactly its 1000 audio bytes.
    EXPECT_EQ(ReadBytes(file), audio);
}

TEST(ID3v1, ReadOnlyFileIsTaggedAndStaysReadOnly)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ro.mp3"));
    ASSERT_TRUE(WriteBytes(file, FakeAudio(600)));
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Every write bit is cleared, yet the save below must still succeed.
    ASSERT_TRUE(QFile::setPermissions(file, readOnly));
    TID3v1 tag;
    tag.SetTitle(QStringLiteral("Locked"));
    ASSERT_TRUE(tag.SaveToFile(file));
    TID3v1 back;
    ASSERT_TRUE(back.ReadFromFile(file));
    EXPECT_EQ(back.Title(), QStringLiteral("Locked"));
    // The mask 0x7077 keeps the owner, group and other bits and drops Qt's user bits, which
    // describe the running process rather than the file.
    EXPECT_EQ(QFile::permissions(file) & 0x7077, readOnly & 0x7077);
}

TEST(ID3v1, GenreNames)
{
    // Names run from 0 through 147. Both 148 and the no-tag value 255 give an empty string.
    EXPECT_EQ(GenreName(0), QStringLiteral("Blues"));
    EXPECT_EQ(GenreName(79), QStringLiteral("Hard Rock"));
    EXPECT_EQ(GenreName(80), QStringLiteral("Folk"));
    EXPECT_EQ(GenreName(147), QStringLiteral("Synthpop"));
    EXPECT_EQ(GenreName(148), QString());
    EXPECT_EQ(GenreName(255), QString());
}

} // namespace
