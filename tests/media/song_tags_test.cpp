/*
 * Checks that writing song tags gives an MP3 an ID3v2.3 tag and an ID3v1 tag that an independent
 * reader (mutagen, run through python) and the program's own ID3 readers agree on, while the audio
 * stays as ffprobe sees it. A fixture shared by the suite makes one untagged MP3 with ffmpeg once,
 * and every test copies it, so each one edits a fresh file. Parameterised suites cover text in
 * several scripts, and files that are not MPEG audio, which both the library call and the
 * command-line program must refuse and leave unchanged. They also cover the video-id and address
 * frames. Single tests cover truncation to ID3v1, repeated writes, kept frames, permissions and
 * missing files.
 */
#include "core/media/ID3v1.h"
#include "core/media/ID3v2.h"
#include "core/media/SongTags.h"

#include "CliRunner.h"
#include "FileAccessAsUser.h"
#include "MediaTools.h"
#include "QtPrinters.h"
#include "TagTestFiles.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using namespace velmaro;
using namespace velmaro::test;

namespace {

// One real MP3 (no tags) for the whole suite; each test works on its own copy.
class SongTags : public ::testing::Test {
protected:
    // Makes the untagged MP3 once for the whole suite. s_made records whether that worked, and
    // SetUp turns a failure into a failed test for each test.
    static void SetUpTestSuite()
    {
        // The folder is held by pointer so it lives for the whole suite; deleting it in
        // TearDownTestSuite removes it along with the source song.
        s_dir = new QTemporaryDir;
        s_source = s_dir->filePath(QStringLiteral("source.mp3"));
        s_made = MakeMedia(s_source, QStringLiteral("mp3"), 2.0);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_made) << "ffmpeg could not make the test song";
        // The independent reader runs as python with mutagen, so without it no test here can check
        // what was written.
        ASSERT_FALSE(MutagenPython().isEmpty()) << "python3-mutagen is missing";
        m_file = m_dir.filePath(QStringLiteral("song.mp3"));
        ASSERT_TRUE(QFile::copy(s_source, m_file));
        // Owner write is added to the copy so every test starts from a writable file; the
        // read-only test takes it away again itself.
        QFile::setPermissions(m_file, QFile::permissions(m_file) | QFileDevice::WriteOwner);
    }

    static QTemporaryDir *s_dir;
    static QString s_source;
    static bool s_made;
    QTemporaryDir m_dir;
    QString m_file;
};
QTemporaryDir *SongTags::s_dir = nullptr;
QString SongTags::s_source;
bool SongTags::s_made = false;

// What ID3v1 can hold of a text: 30 ISO-8859-1 characters, read back without trailing blanks.
QString V1Text(const QString &s) { return QString::fromLatin1(s.toLatin1().left(30)).trimmed(); }

struct SongCase {
    const char *name;
    const char *title;
    const char *artist;
    const char *album;
};

class SongTagsText : public SongTags, public ::testing::WithParamInterface<SongCase> {};

TEST_P(SongTagsText, MutagenReadsWhatWeWroteAndWeAgree)
{
    const QString title = QString::fromUtf8(GetParam().title);
    const QString artist = QString::fromUtf8(GetParam().artist);
    const QString album = QString::fromUtf8(GetParam().album);
    // The duration is measured before any tag is written, so the probe at the end can show that
    // the audio is unchanged.
    const double duration = Probe(m_file).Duration;
    ASSERT_TRUE(WriteSongTags(m_file, title, artist, album));

    // ID3v2 must hold each field whole, while ID3v1 holds only what V1Text allows. For the
    // forty-character title, left(30) gives "A title that is exactly forty " and trimming drops
    // the final blank.
    const QJsonObject tags = MutagenTags(m_file);
    const QJsonObject v1 = tags.value(QStringLiteral("v1")).toObject();
    const QJsonObject v2 = tags.value(QStringLiteral("v2")).toObject();
    ASSERT_FALSE(v1.isEmpty());
    ASSERT_FALSE(v2.isEmpty());
    EXPECT_EQ(v2.value(QStringLiteral("version")).toString(), QStringLiteral("2.3"));
    EXPECT_EQ(v2.value(QStringLiteral("title")).toString(), title);
    EXPECT_EQ(v2.value(QStringLiteral("artist")).toString(), artist);
    EXPECT_EQ(v2.value(QStringLiteral("album")).toString(), album);
    EXPECT_EQ(v1.value(QStringLiteral("title")).toString(), V1Text(title));
    EXPECT_EQ(v1.value(QStringLiteral("artist")).toString(), V1Text(artist));
    EXPECT_EQ(v1.value(QStringLiteral("album")).toString(), V1Text(album));

    // The program's own readers must agree with mutagen: ID3v1 with mutagen's shortened values,
    // ID3v2 with the full text.
    TID3v1 ours1;
    TID3v2 ours2;
    ASSERT_TRUE(ours1.ReadFromFile(m_file));
    ASSERT_TRUE(ours2.ReadFromFile(m_file));
    EXPECT_EQ(ours1.Title(), v1.value(QStringLiteral("title")).toString());
    EXPECT_EQ(ours1.Artist(), v1.value(QStringLiteral("artist")).toString());
    EXPECT_EQ(ours1.Album(), v1.value(QStringLiteral("album")).toString());
    EXPECT_EQ(ours2.Title(), title);
    EXPECT_EQ(ours2.Artist(), artist);
    EXPECT_EQ(ours2.Album(), album);

    // The song itself is untouched: ffprobe still finds the same audio.
    const TProbe probe = Probe(m_file);
    // Tagging must keep the mp3 codec and may change the measured duration by no more than 0.05.
    EXPECT_EQ(probe.Codec, QStringLiteral("mp3"));
    EXPECT_NEAR(probe.Duration, duration, 0.05);
}

// The cases cover an ampersand, quotes, accented letters and the Cyrillic and Japanese scripts.
// For the non-Latin scripts, toLatin1 in V1Text puts '?' where ISO-8859-1 has no character. The
// last case is a title longer than ID3v1's 30 characters.
INSTANTIATE_TEST_SUITE_P(
    Texts, SongTagsText,
    ::testing::Values(
        SongCase{"Ampersand", "Tom & Jerry", "Simon & Garfunkel", "R&B Hits"},
        SongCase{"Quotes", "\"Quoted\" 'title'", "O'Brien", "The \"Best\""},
        SongCase{"Accents", "Caf\xc3\xa9 de la Cr\xc3\xa8me", "Beyonc\xc3\xa9", "No\xc3\xabl"},
        SongCase{"Cyrillic", "\xd0\x9a\xd0\xb0\xd1\x82\xd1\x8e\xd1\x88\xd0\xb0", "\xd0\x9c\xd0\xb0\xd1\x82\xd0\xb2\xd0\xb5\xd0\xb9 \xd0\x91\xd0\xbb\xd0\xb0\xd0\xbd\xd1\x82\xd0\xb5\xd1\x80", "\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd0\xb8"},
        SongCase{"Japanese", "\xe5\xa4\x9c\xe3\x81\xab\xe9\xa7\x86\xe3\x81\x91\xe3\x82\x8b", "YOASOBI", "\xe3\x82\xa2\xe3\x83\xab\xe3\x83\x90\xe3\x83\xa0"},
        SongCase{"FortyCharacters", "A title that is exactly forty chars long", "Artist", "Album"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SongTags, FortyCharacterTitleIsCutInVersionOneOnly)
{
    const QString title = QStringLiteral("A title that is exactly forty chars long");
    ASSERT_EQ(title.size(), 40);
    ASSERT_TRUE(WriteSongTags(m_file, title, QString(), QString()));
    TID3v1 v1;
    TID3v2 v2;
    ASSERT_TRUE(v1.ReadFromFile(m_file));
    ASSERT_TRUE(v2.ReadFromFile(m_file));
    // ID3v1 keeps the first 30 characters, trimmed; ID3v2 keeps all 40.
    EXPECT_EQ(v1.Title(), title.left(30).trimmed());
    EXPECT_EQ(v2.Title(), title);
}

TEST_F(SongTags, SavingTwiceAddsNoSecondTag)
{
    ASSERT_TRUE(WriteSongTags(m_file, QStringLiteral("Once"), QStringLiteral("A"), QStringLiteral("B")));
    const QByteArray first = ReadBytes(m_file);
    ASSERT_TRUE(WriteSongTags(m_file, QStringLiteral("Once"), QStringLiteral("A"), QStringLiteral("B")));
    // The second identical write must leave the file byte for byte the same.
    EXPECT_EQ(ReadBytes(m_file), first);
    const QByteArray bytes = ReadBytes(m_file);
    // The file starts with one ID3v2 header. An ID3v1 tag is the last 128 bytes and begins with
    // "TAG", so "TAG" at 256 bytes from the end would mean an earlier ID3v1 tag was left in front
    // of the new one.
    EXPECT_EQ(bytes.left(3), QByteArray("ID3"));
    EXPECT_NE(bytes.mid(bytes.size() - 256, 3), QByteArray("TAG"));
    const QJsonObject v2 = MutagenTags(m_file).value(QStringLiteral("v2")).toObject();
    TID3v2 ours;
    ASSERT_TRUE(ours.ReadFromFile(m_file));
    // Both readers must report the same ID3v2 size.
    EXPECT_EQ(v2.value(QStringLiteral("size")).toInt(), ours.Size());
}

TEST_F(SongTags, OtherFieldsOfAnExistingTagAreKept)
{
    // mutagen writes title, year, track, genre and comment frames before our write.
    QJsonObject frames;
    frames[QStringLiteral("TIT2")] = QStringLiteral("Old title");
    frames[QStringLiteral("TYER")] = QStringLiteral("1987");
    frames[QStringLiteral("TRCK")] = QStringLiteral("4/10");
    frames[QStringLiteral("TCON")] = QStringLiteral("Rock");
    frames[QStringLiteral("COMM")] = QStringLiteral("Kept comment");
    ASSERT_TRUE(MutagenWrite(m_file, frames));

    TID3v2 before;
    ASSERT_TRUE(before.ReadFromFile(m_file));
    EXPECT_EQ(before.Title(), QStringLiteral("Old title"));   // UTF-16 as mutagen writes it
    EXPECT_EQ(before.Comment(), QStringLiteral("Kept comment"));

    // Only title, artist and album are given, so year, track, genre and comment must survive the
    // rewrite.
    ASSERT_TRUE(WriteSongTags(m_file, QStringLiteral("New title"), QStringLiteral("Artist"), QStringLiteral("Album")));
    const QJsonObject v2 = MutagenTags(m_file).value(QStringLiteral("v2")).toObject();
    EXPECT_EQ(v2.value(QStringLiteral("title")).toString(), QStringLiteral("New title"));
    EXPECT_EQ(v2.value(QStringLiteral("year")).toString(), QStringLiteral("1987"));
    // The stored "4/10" is expected back as "4", the number before the slash.
    EXPECT_EQ(v2.value(QStringLiteral("track")).toString(), QStringLiteral("4"));
    EXPECT_EQ(v2.value(QStringLiteral("genre")).toString(), QStringLiteral("Rock"));
    EXPECT_EQ(v2.value(QStringLiteral("comment")).toString(), QStringLiteral("Kept comment"));
}

TEST_F(SongTags, ReadOnlySongIsTagged)
{
    // With only read bits set, the owner cannot write the file.
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(m_file, readOnly));
    ASSERT_TRUE(WriteSongTags(m_file, QStringLiteral("Read only"), QStringLiteral("A"), QStringLiteral("B")));
    const QJsonObject tags = MutagenTags(m_file);
    EXPECT_EQ(tags.value(QStringLiteral("v1")).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Read only"));
    EXPECT_EQ(tags.value(QStringLiteral("v2")).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Read only"));
    // 0x7077 keeps Qt's owner, group and other permission bits and drops the user bits, which
    // describe the running user. The file must therefore end with exactly the read-only mode it
    // was given.
    EXPECT_EQ(QFile::permissions(m_file) & 0x7077, readOnly & 0x7077);   // owner, group, others
}

TEST_F(SongTags, MissingFileIsNotCreated)
{
    const QString missing = m_dir.filePath(QStringLiteral("none.mp3"));
    // A missing path fails, and the write does not create the file.
    EXPECT_FALSE(WriteSongTags(missing, QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B")));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(SongTags, CommandLineWritesAndShowsBothTags)
{
    // The command line sets a Cyrillic title and an artist, then prints both tags.
    const CliResult cli = RunProgram(
        QStringLiteral("velmaro-cli"),
        {QStringLiteral("tags"), QStringLiteral("--title"), QString::fromUtf8("\xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f"),
         QStringLiteral("--artist"), QStringLiteral("Band"), m_file},
        EnvWith({}), 30000);
    ASSERT_TRUE(cli.finished);
    EXPECT_EQ(cli.exitCode, 0);
    const QString out = cli.OutText();
    EXPECT_TRUE(out.contains(QStringLiteral("ID3v1: version 1.0"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("ID3v2: version 2.3"))) << out.toStdString();
    // The ID3v1 title shows '?' for characters that ISO-8859-1 cannot hold, while the ID3v2 title
    // shows the text itself. The artist appears once in each tag.
    EXPECT_TRUE(out.contains(QStringLiteral("Title: ?????"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QString::fromUtf8("Title: \xd0\x9f\xd0\xb5\xd1\x81\xd0\xbd\xd1\x8f"))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("Artist: Band")), 2) << out.toStdString();
}


// Tags go only into MPEG audio. Anything else is refused and left exactly as it was, with or
// without a tag at its start already; the command line says which file and why.
struct TRefusalCase {
    // The name also selects what Make writes for the case.
    const char *name;
    ETagWriteResult expected;
    const char *reason; // what the command line says
};
// Lets gtest print a case by its name alone.
void PrintTo(const TRefusalCase &c, std::ostream *os) { *os << c.name; }

class SongTagsRefusal : public SongTags, public ::testing::WithParamInterface<TRefusalCase> {
protected:
    // The file of the case, made in its folder; empty for the folder case.
    QString Make(const std::string &strCase)
    {
        // Every case uses the same path. For Folder it is created as a directory, and that path is
        // returned.
        const QString path = m_dir.filePath(QStringLiteral("subject"));
        if (strCase == "Folder") {
            QDir().mkpath(path);
            return path;
        }
        // bytes stays empty unless a branch below fills it, which is exactly what the Empty case
        // writes.
        QByteArray bytes;
        if (strCase == "Text" || strCase == "TextWithATag")
            bytes = "Notes for Tuesday.\nBuy milk.\n";
        if (strCase == "Picture") {
            const QString picture = m_dir.filePath(QStringLiteral("picture.png"));
            // ffmpeg draws one 64 by 64 test frame into a PNG, whose bytes become the subject.
            EXPECT_TRUE(RunTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                                           QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                           QStringLiteral("testsrc=size=64x64"), QStringLiteral("-frames:v"),
                                                           QStringLiteral("1"), QStringLiteral("-y"), picture}));
            bytes = ReadBytes(picture);
            EXPECT_FALSE(bytes.isEmpty());
        }
        if (strCase == "AacStream") // ADTS: a frame sync too, but no MPEG audio layer
            bytes = QByteArray("\xFF\xF1\x50\x80\x02\x1F\xFC", 7).repeated(200);
        // A valid ID3v2 tag goes in front of the text, so a tag at the start is not enough to make
        // a file count as an MP3.
        if (strCase == "TextWithATag") {
            TID3v2 tag;
            tag.SetTitle(QStringLiteral("Earlier"));
            bytes = tag.ToBytes() + bytes;
        }
        // This is a copy of the real MP3, so only the read permission removed in the test can make
        // it refuse.
        if (strCase == "Unreadable")
            bytes = ReadBytes(s_source);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }
};

TEST_P(SongTagsRefusal, FileIsLeftAsItWas)
{
    const TRefusalCase c = GetParam();
    const QString path = Make(c.name);
    const bool unreadable = std::string(c.name) == "Unreadable";
    // When Ordinary() is false, no ordinary identity could be taken, as the skip message says, and
    // the unreadable case cannot be built. reset() ends the identity before the command line runs.
    std::unique_ptr<TFileAccessAsUser> user;
    if (unreadable) {
        user = std::make_unique<TFileAccessAsUser>(m_dir.path());
        if (!user->Ordinary())
            GTEST_SKIP() << "the superuser reads every file, and no ordinary identity could be taken";
        // Mode 0 removes every permission, so an ordinary identity cannot read the file.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    }
    // The unreadable file cannot be read for a comparison, so its bytes are checked in no case.
    const QByteArray before = unreadable ? QByteArray() : ReadBytes(path);
    EXPECT_EQ(WriteSongTagsChecked(path, QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B")), c.expected);
    if (!unreadable) {
        EXPECT_EQ(ReadBytes(path), before);
    }
    // A name containing "~" marks a working file. Hidden entries are listed too, so none escapes
    // the check.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).filter(QStringLiteral("~")),
              QStringList()) << "no working file is left";
    user.reset();
    if (unreadable && ::geteuid() == 0)
        return; // the command line runs as the superuser, who reads it

    // The command line must exit with 1, name the file and the case's reason on its error output,
    // and leave the file unchanged as well.
    const CliResult cli = RunProgram(QStringLiteral("velmaro-cli"),
                                     {QStringLiteral("tags"), QStringLiteral("--title"), QStringLiteral("X"), path}, EnvWith({}),
                                     30000);
    ASSERT_TRUE(cli.finished);
    EXPECT_EQ(cli.exitCode, 1);
    const QString err = cli.ErrText();
    EXPECT_TRUE(err.contains(path)) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromLatin1(c.reason))) << err.toStdString();
    if (!unreadable) {
        EXPECT_EQ(ReadBytes(path), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    NotSongs, SongTagsRefusal,
    ::testing::Values(TRefusalCase{"Text", ETagWriteResult::KNotMpegAudio, "not an MP3 file"},
                      TRefusalCase{"TextWithATag", ETagWriteResult::KNotMpegAudio, "not an MP3 file"},
                      TRefusalCase{"Picture", ETagWriteResult::KNotMpegAudio, "not an MP3 file"},
                      TRefusalCase{"AacStream", ETagWriteResult::KNotMpegAudio, "not an MP3 file"},
                      TRefusalCase{"Empty", ETagWriteResult::KNotMpegAudio, "not an MP3 file"},
                      TRefusalCase{"Folder", ETagWriteResult::KNoSuchFile, "a folder"},
                      TRefusalCase{"Unreadable", ETagWriteResult::KUnreadable, "not tagged"}),
    [](const auto &info) { return std::string(info.param.name); });

// A song in a folder that may not be written: refused, and left whole.
TEST_F(SongTags, SongInAFolderThatCannotBeWrittenIsRefusedWhole)
{
    // The bytes are read while the folder is still writable and readable as before.
    const QByteArray before = ReadBytes(m_file);
    const TFileAccessAsUser user(m_dir.path());
    if (!user.Ordinary())
        GTEST_SKIP() << "the superuser writes every folder, and no ordinary identity could be taken";
    // The folder keeps read and search for its owner but loses write, so no new entry can be made
    // in it while the song itself stays writable.
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser;
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), readOnly));
    EXPECT_NE(WriteSongTagsChecked(m_file, QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B")),
              ETagWriteResult::KTagsWritten);
    // Write is given back before the comparison, so the temporary folder can be removed when the
    // test ends.
    QFile::setPermissions(m_dir.path(), readOnly | QFileDevice::WriteOwner | QFileDevice::WriteUser);
    EXPECT_EQ(ReadBytes(m_file), before);
}

} // namespace

// The song's source (its video id in our TXXX frame, the watch page in WOAS) as an independent
// reader sees it, and kept by a retag that does not name it.
struct SourceCase {
    const char *name;
    const char *id;
    const char *url;
    const char *title;
};

class SongTagsSource : public SongTags, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SongTagsSource, MutagenReadsTheSourceAndARetagKeepsIt)
{
    const QString id = QString::fromUtf8(GetParam().id);
    const QString url = QString::fromUtf8(GetParam().url);
    const QString title = QString::fromUtf8(GetParam().title);
    const TSongSource source{id, url};
    ASSERT_TRUE(WriteSongTags(m_file, title, QStringLiteral("Mira Lane"), QString(), &source));
    // The first pass checks the file written with the source. The retag at the end of the pass
    // passes no source, so the second pass checks what a retag kept.
    for (const char *step : {"written", "retagged"}) {
        SCOPED_TRACE(step);
        const QJsonObject v2 = MutagenTags(m_file).value(QStringLiteral("v2")).toObject();
        EXPECT_EQ(v2.value(QStringLiteral("txxx")).toObject().value(KVideoIdFrame).toString(), id);
        // Exactly one TXXX frame, the video id, must be present.
        EXPECT_EQ(v2.value(QStringLiteral("txxx_count")).toInt(), 1);
        EXPECT_EQ(v2.value(QStringLiteral("woas")).toString(), url);
        // The program's own reader of the id must agree with mutagen.
        EXPECT_EQ(ReadSongVideoId(m_file), id);
        TID3v2 ours;
        ASSERT_TRUE(ours.ReadFromFile(m_file));
        EXPECT_EQ(ours.SourceUrl(), url);
        // A retag without a source (the tags command, the dialog) keeps both.
        ASSERT_TRUE(WriteSongTags(m_file, QStringLiteral("New title"), QStringLiteral("Mira Lane"), QString()));
    }
}

// The ids start with an underscore or a dash, or use another script, to check that they are stored
// and read back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Sources, SongTagsSource,
    ::testing::Values(
        SourceCase{"PlainId", "_tSJmhtlGsh", "http://127.0.0.1:8765/watch?v=_tSJmhtlGsh", "Don't Stop Now"},
        SourceCase{"DashId", "-NbcFYOHBph", "http://127.0.0.1:8765/watch?v=-NbcFYOHBph", "\xd0\x97\xd0\xb2\xd1\x91\xd0\xb7\xd0\xb4\xd0\xbd\xd0\xb0\xd1\x8f"},
        // An id of another alphabet needs UTF-16 in the TXXX frame; the address keeps it
        // percent-encoded, as single-byte text must.
        SourceCase{"WideId", "\xe5\xa4\x9c\xe6\x98\x8e", "http://127.0.0.1:8765/watch?v=%E5%A4%9C%E6%98%8E", "Song"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SongTags, ASecondSourceReplacesTheFirstAndOtherUserFramesStay)
{
    // The tag is prepared without a source: a replay-gain user frame and an older video id.
    TID3v2 v2;
    v2.SetUserText(QStringLiteral("REPLAYGAIN_TRACK_GAIN"), QStringLiteral("-3.20 dB"));
    v2.SetUserText(KVideoIdFrame, QStringLiteral("old-id"));
    ASSERT_TRUE(v2.SaveToFile(m_file));
    const TSongSource source{QStringLiteral("new-id"), QStringLiteral("http://127.0.0.1:1/watch?v=new-id")};
    ASSERT_TRUE(WriteSongTags(m_file, QStringLiteral("T"), QStringLiteral("A"), QString(), &source));
    const QJsonObject txxx = MutagenTags(m_file).value(QStringLiteral("v2")).toObject().value(QStringLiteral("txxx")).toObject();
    EXPECT_EQ(txxx.value(KVideoIdFrame).toString(), QStringLiteral("new-id"));
    EXPECT_EQ(txxx.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")).toString(), QStringLiteral("-3.20 dB"));
    // Two user frames remain: the new id replaced the old one instead of adding a second, and the
    // replay-gain frame stayed.
    EXPECT_EQ(txxx.size(), 2);
}
