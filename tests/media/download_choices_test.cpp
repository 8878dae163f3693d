// The rules of the download dialog without the dialog: names, paths, folders.
#include "core/download/DownloadChoices.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

using namespace velmaro;
using namespace std::literals;

namespace {

// The title comes decoded (from the link, or as the plain text of a result entry): it is
// not decoded again, so what the page showed is what the file is called.
TEST(DownloadChoices, SongTitleBecomesFileName)
{
    // Each case pairs a title as the page showed it with the expected file name. Percent escapes,
    // plus signs and HTML entities pass through unchanged. Tab, CR and LF each become a space, NUL
    // and escape characters are dropped, and the ends are trimmed. A name left empty becomes
    // "undefined".
    const struct {
        std::u16string_view title, name;
    } cases[] = {
        {u"Rock & Roll 100%", u"Rock & Roll 100%"},
        {u"1+1=2", u"1+1=2"},                      // a third decoding would make "1 1=2"
        {u"Tom%20%26%20Jerry", u"Tom%20%26%20Jerry"},
        {u"A &amp; B", u"A &amp; B"},
        {u"%00 x", u"%00 x"},                      // never a NUL
        {u"notes.txt\0 whatever"sv, u"notes.txt whatever"},
        {u" a\tb\r\nc\x1b[0m \u202e", u"a b  c[0m"},
        {u"", u"undefined"},
        {u"\x01\u2066", u"undefined"},
    };
    for (const auto &c : cases) {
        // Both views are wrapped with their explicit lengths, so the NUL inside one title stays in
        // the string instead of ending it.
        const QString title(reinterpret_cast<const QChar *>(c.title.data()), qsizetype(c.title.size()));
        const QString name(reinterpret_cast<const QChar *>(c.name.data()), qsizetype(c.name.size()));
        EXPECT_EQ(DecodeSongTitle(title), name) << title.toStdString();
    }
}

TEST(DownloadChoices, FullPathCleansTheNameAndAddsTheExtensionOnce)
{
    // Characters such as : ? * | < > " ' are removed and surrounding spaces trimmed. The extension
    // is matched without regard to case, so "a:b?.MP3" keeps its ".MP3". ".wav" is not the wanted
    // extension, so ".mp3" is still appended. A trailing slash on the folder gives no double
    // slash.
    const struct {
        const char *folder, *name, *path;
    } cases[] = {{"/music", "a:b?.MP3", "/music/ab.MP3"},
                 {"/music", "Song", "/music/Song.mp3"},
                 {"/music/", " Song.mp3 ", "/music/Song.mp3"},
                 {"/music", "x*y|z<>\"'.wav", "/music/xyz.wav.mp3"}};
    for (const auto &c : cases)
        EXPECT_EQ(SaveToFullPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.name), QStringLiteral(".mp3")),
                  QString::fromUtf8(c.path))
            << c.name;
}

TEST(DownloadChoices, FileNameAndArtistProposals)
{
    // The proposal joins artist and title with a hyphen and appends ".mp3"; with no artist it is
    // the title alone.
    EXPECT_EQ(ProposedFileName(QStringLiteral("Abba"), QStringLiteral("Song")), QStringLiteral("Abba-Song.mp3"));
    EXPECT_EQ(ProposedFileName(QString(), QStringLiteral("Song")), QStringLiteral("Song.mp3"));
    // The split is at the first " - ", so "AC-DC - Back - In Black" keeps "Back - In Black" as its
    // title. Without a separator, or with an empty side, it returns false and both outputs stay
    // empty.
    const struct {
        const char *name, *artist, *title;
        bool split;
    } cases[] = {{"Abba - Waterloo", "Abba", "Waterloo", true},
                 {"AC-DC - Back - In Black", "AC-DC", "Back - In Black", true},
                 {"Just a title", "", "", false},
                 {" - Title", "", "", false},
                 {"Artist - ", "", "", false}};
    for (const auto &c : cases) {
        QString artist, title;
        EXPECT_EQ(SplitArtistTitle(QString::fromUtf8(c.name), artist, title), c.split) << c.name;
        EXPECT_EQ(artist, QString::fromUtf8(c.artist));
        EXPECT_EQ(title, QString::fromUtf8(c.title));
    }
}

TEST(DownloadChoices, FolderIsMadeOnlyForAnAbsolutePath)
{
    QTemporaryDir dir;
    const QString deep = dir.filePath(QStringLiteral("a/b/c"));
    // Several missing levels are made by one call; a folder that already exists also succeeds.
    EXPECT_TRUE(PrepareSaveFolder(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(PrepareSaveFolder(dir.path()));
    // A relative path is refused and nothing is created under the working directory. An empty
    // path, a plain file, and a path beneath that file are refused as well.
    EXPECT_FALSE(PrepareSaveFolder(QStringLiteral("relative/never-made")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative")));
    EXPECT_FALSE(PrepareSaveFolder(QString()));
    QFile file(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(PrepareSaveFolder(file.fileName()));
    EXPECT_FALSE(PrepareSaveFolder(file.fileName() + QStringLiteral("/below")));
}

TEST(DownloadChoices, RecentFoldersKeepTheTenNewest)
{
    QStringList folders;
    // Eleven folders go into a list capped at ten. Each new one goes to the front, so "/f0", the
    // oldest, is the one that drops off the end.
    for (int i = 0; i < 11; ++i)
        AddRecentFolder(folders, QStringLiteral("/f%1").arg(i));
    ASSERT_EQ(folders.size(), 10);
    EXPECT_EQ(folders.first(), QStringLiteral("/f10"));
    EXPECT_EQ(folders.last(), QStringLiteral("/f1"));
}

} // namespace
