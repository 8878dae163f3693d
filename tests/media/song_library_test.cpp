// The index of the songs we made: the song key, the look-ups that drop songs whose files are
// gone, the index file shared by several programs, and the rebuild from a folder's MP3 files.
#include "core/common/UserPrompt.h"
#include "core/download/DuplicateGuard.h"
#include "core/media/ID3v2.h"
#include "core/song/SongLibrary.h"
#include "core/media/SongTags.h"

#include "QtPrinters.h"
#include "TagTestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro;
using namespace velmaro::test;

namespace {

// One row of the key table: two artist and title pairs, and whether their keys must be equal. An
// empty artist with "Artist - Title" in the title field stands for a title taken from a video
// page, which must give the same key as separate tags.
struct KeyCase {
    const char *name;
    const char *artistA, *titleA;
    const char *artistB, *titleB;
    bool same;
};

class SongKey : public ::testing::TestWithParam<KeyCase> {};

// Each pair is folded separately. The first key must not be empty, so two empty keys can never
// pass a case as equal. The streamed keys show what the fold produced when a case fails.
TEST_P(SongKey, FoldsWhatDoesNotMakeAnotherSong)
{
    const KeyCase &c = GetParam();
    const QString a = NormalisedSongKey(QString::fromUtf8(c.artistA), QString::fromUtf8(c.titleA));
    const QString b = NormalisedSongKey(QString::fromUtf8(c.artistB), QString::fromUtf8(c.titleB));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a == b, c.same) << a.toStdString() << " / " << b.toStdString();
}

// The case name becomes the test name's suffix, so names must stay unique and use only letters,
// digits and underscores. Cases marked false guard against folding too much: a changed word in the
// title or artist, or words moved from artist into title, must give a different key.
INSTANTIATE_TEST_SUITE_P(
    Keys, SongKey,
    ::testing::Values(
        KeyCase{"TagsAndSiteTitle", "Mira Lane", "Don't Stop Now", "", "Mira Lane - Don't Stop Now", true},
        KeyCase{"CaseAndBlanks", "MIRA  LANE", " don't stop   now ", "", "Mira Lane - Don't Stop Now", true},
        KeyCase{"Accents", "Beyonc\xc3\xa9", "Caf\xc3\xa9 Cr\xc3\xa8me", "", "beyonce - cafe creme", true},
        KeyCase{"Punctuation", "Plus+Minus", "\"Quoted\" Title!", "", "Plus Minus - Quoted Title", true},
        KeyCase{"Apostrophe", "Mira Lane", "Don\xe2\x80\x99t Stop Now", "Mira Lane", "Dont Stop Now", true},
        KeyCase{"FullWidth", "\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3", "Song", "ABC", "song", true},
        KeyCase{"SharpS", "Stra\xc3\x9f" "e", "Lied", "STRASSE", "Lied", true},
        KeyCase{"OtherTitle", "Mira Lane", "Don't Stop Now", "Mira Lane", "Don't Stop Later", false},
        KeyCase{"OtherArtist", "Mira Lane", "Song", "Mira Lake", "Song", false},
        KeyCase{"ArtistIsNotTitle", "", "Mira Lane Song", "Mira Lane", "Song", false},
        KeyCase{"Cyrillic", "\xd0\x90\xd0\xbd\xd1\x8f", "\xd0\x97\xd0\xb2\xd1\x91\xd0\xb7\xd0\xb4\xd0\xbd\xd0\xb0\xd1\x8f",
                "", "\xd0\xb0\xd0\xbd\xd1\x8f - \xd0\x97\xd0\x92\xd0\x81\xd0\x97\xd0\x94\xd0\x9d\xd0\x90\xd0\xaf", true}),
    [](const auto &info) { return std::string(info.param.name); });

// A title of only blanks and punctuation folds to nothing, and then there is no key even with an
// artist. Callers can treat an empty key as "cannot compare".
TEST(SongKeyEdges, NoTitleGivesNoKey)
{
    EXPECT_TRUE(NormalisedSongKey(QStringLiteral("Artist"), QStringLiteral(" !? ")).isEmpty());
    EXPECT_TRUE(NormalisedSongKey(QString(), QString()).isEmpty());
}

// Each test gets its own temporary folder, removed when the test ends. The index lives under its
// data subfolder, which a test has to create first, or in one test block with a file.
class SongLibraryTest : public ::testing::Test {
protected:
    // An MP3 file; with an id it carries our frame, as a song we made does.
    QString Song(const QString &strName, const QString &strId, const QString &strArtist = QStringLiteral("Mira Lane"),
                 const QString &strTitle = QStringLiteral("Song"))
    {
        const QString path = m_dir.filePath(strName);
        // Subfolders in the name, such as music/sub/deeper, are created first so the file can be
        // written there.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // WriteSongTags does not create a missing file, so the audio bytes are written before the
        // tags.
        EXPECT_TRUE(WriteBytes(path, FakeAudio()));
        const TSongSource source{strId, QStringLiteral("http://127.0.0.1:1/watch?v=") + strId};
        // With an empty id no source is passed, so the file gets no video-id frame and counts as a
        // song we did not make.
        EXPECT_TRUE(WriteSongTags(path, strTitle, strArtist, QString(), strId.isEmpty() ? nullptr : &source));
        return path;
    }
    QString Index() const { return m_dir.filePath(QStringLiteral("data/library.idx")); }

    QTemporaryDir m_dir;
};

TEST_F(SongLibraryTest, FindsOurSongsAndDropsThoseWhoseFilesAreGone)
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
    TSongLibrary library(Index());
    const QString ours = Song(QStringLiteral("a.mp3"), QStringLiteral("vid1"));
    const QString foreign = Song(QStringLiteral("b.mp3"), QString());
    // AddFile accepts only a file that exists and carries our frame. A foreign MP3 and a missing
    // path are both refused, which leaves one entry.
    EXPECT_TRUE(library.AddFile(ours));
    EXPECT_FALSE(library.AddFile(foreign));
    EXPECT_FALSE(library.AddFile(m_dir.filePath(QStringLiteral("none.mp3"))));
    ASSERT_EQ(library.Count(), 1);

    const auto byId = library.FindById(QStringLiteral("vid1"));
    ASSERT_TRUE(byId);
    // The entry holds the absolute path and the file's size as it was when added.
    EXPECT_EQ(byId->Path, QFileInfo(ours).absoluteFilePath());
    EXPECT_EQ(byId->Size, QFileInfo(ours).size());
    // The site-title form of the default artist and title gives the same key as the tags Song
    // wrote, as the TagsAndSiteTitle case above also requires.
    const QString key = NormalisedSongKey(QString(), QStringLiteral("Mira Lane - Song"));
    // The same name from another video is a maybe; from this one it is the song itself.
    EXPECT_TRUE(library.FindByKey(key, QStringLiteral("vid2")));
    EXPECT_FALSE(library.FindByKey(key, QStringLiteral("vid1")));

    // Once the file is deleted, both look-ups drop the entry, and by the time Count runs the
    // library is empty.
    ASSERT_TRUE(QFile::remove(ours));
    EXPECT_FALSE(library.FindById(QStringLiteral("vid1")));
    EXPECT_FALSE(library.FindByKey(key, QStringLiteral("vid2")));
    EXPECT_EQ(library.Count(), 0);
}

TEST_F(SongLibraryTest, EverySongIsFoundAsTheLibraryGrowsAndWhenItIsReadAgain)
{
    // Songs added one by one, far past the room a new library starts with, then the same index
    // read by another program.
    QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("many")));
    constexpr int KSongs = 1500;
    // Calling song(i) again rebuilds the same entry, so the checks compare against exactly what
    // was added. Each i gets its own id, key and path.
    const auto song = [this](int i) {
        TLibrarySong s;
        s.VideoId = QStringLiteral("id%1").arg(i);
        s.Key = NormalisedSongKey(QStringLiteral("Artist %1").arg(i), QStringLiteral("Song"));
        s.Path = m_dir.filePath(QStringLiteral("many/%1.mp3").arg(i));
        return s;
    };
    TSongLibrary library(Index());
    for (int i = 0; i < KSongs; ++i) {
        // Add takes the entry as given without reading tags, so an empty file is enough. It must
        // exist, because the look-ups drop entries whose files are gone.
        ASSERT_TRUE(WriteBytes(song(i).Path, QByteArray()));
        library.Add(song(i));
    }
    ASSERT_TRUE(library.Save());
    // The reader is built only after Save, so everything it finds comes from the file.
    TSongLibrary reader(Index());
    for (TSongLibrary *lib : {&library, &reader}) {
        QStringList lost;
        for (int i = 0; i < KSongs; ++i) {
            const TLibrarySong s = song(i);
            // A miss yields a default entry with an empty path, which never matches, so the id is
            // listed as lost. The key look-up excludes "other", an id no entry has.
            if (lib->FindById(s.VideoId).value_or(TLibrarySong()).Path != s.Path
                || lib->FindByKey(s.Key, QStringLiteral("other")).value_or(TLibrarySong()).Path != s.Path)
                lost << s.VideoId;
        }
        EXPECT_EQ(lost, QStringList()) << (lib == &library ? "as added" : "as read");
    }
    // Index KSongs is one past the last song added, so neither its id nor its key may be found,
    // even with no id excluded.
    EXPECT_FALSE(reader.FindById(QStringLiteral("id") + QString::number(KSongs)));
    EXPECT_FALSE(reader.FindByKey(song(KSongs).Key, QString()));
}

TEST_F(SongLibraryTest, TheIndexFileIsSharedAndKeepsOddPaths)
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
    TSongLibrary first(Index());
    // A path may hold a tab, a "%" and a line break; none may break the index's lines.
    const QString odd = Song(QStringLiteral("odd\tfolder %25/line\nbreak.mp3"), QStringLiteral("vid1"));
    ASSERT_TRUE(first.AddFile(odd));
    ASSERT_TRUE(first.Save());

    TSongLibrary second(Index());
    ASSERT_EQ(second.Count(), 1);
    // The second instance knows the song only from the file and must get back the same absolute
    // path, tab and line break included.
    EXPECT_EQ(second.FindById(QStringLiteral("vid1")).value_or(TLibrarySong()).Path, QFileInfo(odd).absoluteFilePath());

    // What one program records, another sees at its next look.
    ASSERT_TRUE(second.AddFile(Song(QStringLiteral("c.mp3"), QStringLiteral("vid3"))));
    ASSERT_TRUE(second.Save());
    // first read the file when it was built; Refresh makes it read again and see what second
    // saved.
    first.Refresh();
    EXPECT_TRUE(first.FindById(QStringLiteral("vid3")));
    // Save must leave behind no file named after the index with ".tmp" added.
    EXPECT_FALSE(QFileInfo::exists(Index() + QStringLiteral(".tmp")));
}

TEST_F(SongLibraryTest, AnIndexThatCannotBeWrittenSaysSoAndTheOldOneStays)
{
    // The data folder is a file: no index can be made in it.
    ASSERT_TRUE(WriteBytes(m_dir.filePath(QStringLiteral("data")), "not a folder"));
    TSongLibrary library(Index());
    // Adding still succeeds, since it only changes the library in memory; only Save touches the
    // folder.
    ASSERT_TRUE(library.AddFile(Song(QStringLiteral("a.mp3"), QStringLiteral("vid1"))));
    EXPECT_FALSE(library.Save());
    // The failed Save leaves the blocking file exactly as it was.
    EXPECT_EQ(ReadBytes(m_dir.filePath(QStringLiteral("data"))), QByteArray("not a folder"));
}

TEST_F(SongLibraryTest, AForeignOrBrokenIndexIsAnEmptyLibrary)
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
    // The first sample has a well-formed row under a wrong first line, so the header alone must
    // reject it. The second has the expected first line but only rows with too few fields, a blank
    // line or empty fields. Both must load as an empty library.
    for (const QByteArray &bytes : {QByteArray("something else\nvid\tkey\t1\t2\t/x.mp3\n"),
                                    QByteArray("VelmaroLibrary 1\nonly\ttwo\n\n\t\t\t\t\n")}) {
        SCOPED_TRACE(bytes.toStdString());
        ASSERT_TRUE(WriteBytes(Index(), bytes));
        TSongLibrary library(Index());
        EXPECT_EQ(library.Count(), 0);
    }
}

TEST_F(SongLibraryTest, RescanFindsExactlyOurMp3s)
{
    const QString music = m_dir.filePath(QStringLiteral("music"));
    // The three songs we made sit in music, in music/sub/deeper with an upper-case extension, and
    // in other. Only these three may be found.
    const QStringList ours{Song(QStringLiteral("music/a.mp3"), QStringLiteral("vid1")),
                           Song(QStringLiteral("music/sub/deeper/B.MP3"), QStringLiteral("vid2")),
                           Song(QStringLiteral("other/c.mp3"), QStringLiteral("vid3"))};
    Song(QStringLiteral("music/foreign.mp3"), QString());
    // Another program's user frame is not ours.
    const QString theirs = Song(QStringLiteral("music/theirs.mp3"), QString());
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(theirs));
    tag.SetUserText(QStringLiteral("OTHER_VIDEO_ID"), QStringLiteral("x"));
    ASSERT_TRUE(tag.SaveToFile(theirs));
    // Our frame in a file that is no MP3 by name.
    ASSERT_TRUE(QFile::copy(ours.at(0), m_dir.filePath(QStringLiteral("music/a.mp3.bak"))));
    // An empty file with an .mp3 name is not counted either.
    ASSERT_TRUE(WriteBytes(m_dir.filePath(QStringLiteral("music/empty.mp3")), QByteArray()));

    QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
    TSongLibrary library(Index());
    // old.mp3 lies in a folder that is not scanned. After the rescan it is gone although its file
    // still exists, so the rescan replaces the contents instead of adding to them. The missing
    // folder in the list is passed over, and the repeated and nested folders still give a count of
    // three.
    ASSERT_TRUE(library.AddFile(Song(QStringLiteral("gone/old.mp3"), QStringLiteral("old"))));
    // A folder given twice, and one inside another, count each song once.
    EXPECT_EQ(library.Rescan({music, m_dir.filePath(QStringLiteral("other")), music,
                              m_dir.filePath(QStringLiteral("music/sub")), m_dir.filePath(QStringLiteral("missing"))}),
              3);
    // Songs come back in no promised order, so both lists of absolute paths are sorted before
    // comparing.
    QStringList paths;
    for (const TLibrarySong &song : library.Songs())
        paths << song.Path;
    paths.sort();
    QStringList expected;
    for (const QString &path : ours)
        expected << QFileInfo(path).absoluteFilePath();
    expected.sort();
    EXPECT_EQ(paths, expected);
    EXPECT_FALSE(library.FindById(QStringLiteral("old")));
    EXPECT_TRUE(library.FindById(QStringLiteral("vid2")));
    // A rescanned song is found by key too, with "x" as an id that no song has.
    EXPECT_TRUE(library.FindByKey(NormalisedSongKey(QStringLiteral("Mira Lane"), QStringLiteral("Song")), QStringLiteral("x")));
}

// The question before a copy: which one is asked, under which show-again number, and what
// each answer does.
class TAnsweringPrompt : public IUserPrompt {
public:
    // Records the last question asked and returns the preset Answer. A prompt that is never asked
    // keeps an empty Key and a ShowAgainId of -1, which is how the cases below express "nothing
    // asked".
    PromptAnswer ShowMessage(const QString &strKey, const QString &strText, PromptButtons buttons, PromptKind,
                             int iShowAgainId) override
    {
        Key = strKey;
        Text = strText;
        Buttons = buttons;
        ShowAgainId = iShowAgainId;
        return Answer;
    }
    PromptAnswer Answer = PromptAnswer::Cancel;
    QString Key, Text;
    PromptButtons Buttons = PromptButtons::Ok;
    int ShowAgainId = -1;
};

TEST_F(SongLibraryTest, ASongAlreadyHereIsNotCopiedWithoutAsking)
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("data")));
    TSongLibrary library(Index());
    const QString made = Song(QStringLiteral("made.mp3"), QStringLiteral("made"));
    ASSERT_TRUE(library.AddFile(made));
    // "made" is both in the library and in the queue, and its cases show that the downloaded
    // question is the one asked.
    const QSet<QString> queued{QStringLiteral("queued"), QStringLiteral("made")};
    // Each message text is its key followed by two placeholders. The expected text below shows {1}
    // filled with the title and {2} with the file's absolute path.
    const auto texts = [](const QString &strKey) { return strKey + QStringLiteral(" {1} {2}"); };
    // For a downloaded song, Yes opens the file, No downloads anyway and Cancel stops. For a song
    // only in the list, Yes downloads again and No cancels. A new id downloads without a question.
    struct {
        const char *id;
        PromptAnswer answer;
        EDuplicateChoice choice;
        const char *key;    // empty: nothing asked
        int showAgainId;
    } const cases[] = {
        {"new", PromptAnswer::Yes, EDuplicateChoice::KDownload, "", -1},
        {"made", PromptAnswer::Yes, EDuplicateChoice::KOpen, "MsgBox.SongDownloaded", KSongDownloadedId},
        {"made", PromptAnswer::No, EDuplicateChoice::KDownload, "MsgBox.SongDownloaded", KSongDownloadedId},
        {"made", PromptAnswer::Cancel, EDuplicateChoice::KCancel, "MsgBox.SongDownloaded", KSongDownloadedId},
        {"queued", PromptAnswer::Yes, EDuplicateChoice::KDownload, "MsgBox.SongInList", KSongInListId},
        {"queued", PromptAnswer::No, EDuplicateChoice::KCancel, "MsgBox.SongInList", KSongInListId},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.key);
        TAnsweringPrompt prompt;
        prompt.Answer = c.answer;
        const TDuplicate duplicate = FindDuplicate(library, queued, QString::fromLatin1(c.id));
        EXPECT_EQ(AskAboutDuplicate(&prompt, duplicate, QStringLiteral("Song"), texts), c.choice);
        EXPECT_EQ(prompt.Key, QString::fromLatin1(c.key));
        EXPECT_EQ(prompt.ShowAgainId, c.showAgainId);
        if (duplicate.Kind == EDuplicate::KDownloaded) {
            EXPECT_EQ(prompt.Text, QStringLiteral("MsgBox.SongDownloaded Song ") + QFileInfo(made).absoluteFilePath());
        }
    }
    // The song's file gone: nothing to ask about, and without a prompt nothing is asked.
    ASSERT_TRUE(QFile::remove(made));
    // With the file gone, the library drops the song, and with an empty queue there is no
    // duplicate at all.
    EXPECT_EQ(FindDuplicate(library, {}, QStringLiteral("made")).Kind, EDuplicate::KNone);
    // Without a prompt, even a duplicate in the list is downloaded, since nobody can be asked.
    EXPECT_EQ(AskAboutDuplicate(nullptr, {EDuplicate::KInList, QString()}, QStringLiteral("Song"), texts),
              EDuplicateChoice::KDownload);
}

TEST(OnDuplicateOption, ReadsItsThreeWords)
{
    // mode starts as KAgain, so the first accepted word visibly changes it. The upper-case "SKIP"
    // shows that the words match without regard to case.
    EOnDuplicate mode = EOnDuplicate::KAgain;
    EXPECT_TRUE(ParseOnDuplicate(QStringLiteral("SKIP"), mode));
    EXPECT_EQ(mode, EOnDuplicate::KSkip);
    EXPECT_TRUE(ParseOnDuplicate(QStringLiteral("ask"), mode));
    EXPECT_EQ(mode, EOnDuplicate::KAsk);
    EXPECT_TRUE(ParseOnDuplicate(QStringLiteral("again"), mode));
    EXPECT_EQ(mode, EOnDuplicate::KAgain);
    // Only the exact word is accepted: an empty string, an unknown word, a trailing blank and an
    // extra letter are all refused.
    for (const char *bad : {"", "copy", "skip ", "againn"})
        EXPECT_FALSE(ParseOnDuplicate(QString::fromLatin1(bad), mode)) << bad;
}

} // namespace
