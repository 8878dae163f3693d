// The library guard as a user meets it on the command line, against the stand-in site: songs
// made are marked on the next result page, a second video of the same song is a maybe, a
// deleted song is forgotten, a song already here is not made again unless asked, and the
// index is rebuilt from the MP3 files that carry our frame.
#include "CliRunner.h"
#include "MediaTools.h"
#include "SiteSuite.h"
#include "TagTestFiles.h"
#include "TestEnv.h"

#include "core/media/SongTags.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro;
using namespace velmaro::test;

namespace {

// A second video of a song the catalog has ("Mira Lane - Don't Stop Now").
const QString KSongId = QStringLiteral("_tSJmhtlGsh");
// Appended to the copied catalog in SetUpTestSuite with the same title and artist as KSongId's
// song under another id, so the result page must mark it only as a possible duplicate.
const QString KTwinId = QStringLiteral("TwinMiraLn1");
// Expected on the "Mira Lane" result page, but with no badge at all, neither before nor after the
// download.
const QString KOtherId = QStringLiteral("Ul-8u3w9azq");

// One site process serves the whole suite from a private copy of the catalog folder; each test
// then gets its own program folder and user-data folder, so the library index and settings never
// leak between tests.
class LibrarySite : public SiteSuite {
protected:
    static void SetUpTestSuite()
    {
        // The catalog folder is copied so that the appended row never alters the shared catalog
        // that other suites read.
        s_data = new QTemporaryDir;
        const QDir from(QFileInfo(SiteProcess::CatalogPath()).absolutePath());
        for (const QString &name : from.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(from.filePath(name), s_data->filePath(name)));
        QFile catalog(s_data->filePath(QStringLiteral("catalog.tsv")));
        ASSERT_TRUE(catalog.open(QIODevice::Append));
        // A tab-separated row ending in a newline, added at the end of the copy; the title and
        // artist fields match the song the tests download.
        catalog.write((KTwinId + QStringLiteral("\tDon't Stop Now\tMira Lane\t4:39\t1000\tc2\t0\n")).toUtf8());
        catalog.close();
        // FAIL only returns from this static function, so SetUp checks SiteUp() again before every
        // test.
        if (!StartSite({QStringLiteral("--data"), s_data->path()}))
            FAIL() << SiteUp().message();
    }
    static void TearDownTestSuite()
    {
        // The site is stopped before its data folder is deleted, since the process still reads
        // from it until then.
        StopSite();
        delete s_data;
        s_data = nullptr;
    }

    void SetUp() override
    {
        // Stops each test early when the suite could not start the site, instead of running the
        // CLI against nothing.
        ASSERT_TRUE(SiteUp());
        m_program = m_dir.filePath(QStringLiteral("program"));
        ASSERT_TRUE(MakeSiteProgramFolder(*FSite, m_program));
        // Only a path: nothing creates this folder here, so the first download must make it.
        m_music = m_dir.filePath(QStringLiteral("music"));
    }

    CliText Run(const QStringList &args, const QByteArray &input = {})
    {
        // Every call in a test points at the same two folders, which is how a later search or
        // rescan sees what an earlier download recorded in the index.
        return RunCli(args,
                      EnvWith({QStringLiteral("VELMARO_PROGRAM_DIR=") + m_program,
                               QStringLiteral("VELMARO_USER_DATA_DIR=") + m_dir.filePath(QStringLiteral("userdata"))}),
                      RunOptions().Input(input));
    }

    // Downloads one song into the folder; its path.
    QString Download(const QString &strId, const QString &strFolder, const QStringList &extra = {},
                     const QByteArray &input = {})
    {
        const CliText run = Run(QStringList{QStringLiteral("download"), strId, QStringLiteral("--dir"), strFolder} + extra, input);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The program prints the saved song's path on stdout; trimming drops the trailing newline
        // so the path can be used directly.
        return run.out.trimmed();
    }

    // The badge markup of each entry of a searched result page, by video id.
    QMap<QString, QString> Badges(const QString &strKeyword)
    {
        const QString html = m_dir.filePath(QStringLiteral("page.html"));
        // Removed first so that a run which writes no page cannot let the previous test step's
        // page be read again.
        QFile::remove(html);
        const CliText run = Run({QStringLiteral("search"), strKeyword, QStringLiteral("--html"), html});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QFile file(html);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(file.readAll());
        QMap<QString, QString> badges;
        // Matches the raw "&" in an entry's download link; the show-song link is written with
        // "&amp;", so it never matches here.
        static const QRegularExpression entryId(QStringLiteral("ACTION=Download&ID=([^&]+)&"));
        // Takes the first a or span whose class begins with "badge" together with its text; an
        // entry without a badge yields an empty string.
        static const QRegularExpression badge(QStringLiteral("<(?:a|span) class=\"badge [^\"]*\"[^>]*>[^<]*</(?:a|span)>"));
        const QStringList entries = page.split(QStringLiteral("<div class=\"entry "));
        // The first piece is the markup before any entry, so the loop starts at 1.
        for (qsizetype i = 1; i < entries.size(); ++i) {
            const QString id = entryId.match(entries.at(i)).captured(1);
            badges.insert(id, badge.match(entries.at(i)).captured(0));
        }
        return badges;
    }

    static QTemporaryDir *s_data;
    QTemporaryDir m_dir;
    QString m_program;
    QString m_music;
};

QTemporaryDir *LibrarySite::s_data = nullptr;

TEST_F(LibrarySite, AFirstRunMarksTheSongMadeItsTwinAndForgetsItWhenDeleted)
{
    // Nothing prepared in the data folder: no settings, no index, no task list.
    const QString song = Download(KSongId, m_music,
                                  {QStringLiteral("--artist"), QStringLiteral("Mira Lane"), QStringLiteral("--title"),
                                   QStringLiteral("Don't Stop Now")});
    ASSERT_TRUE(QFileInfo::exists(song)) << song.toStdString();
    // The v2 tags must carry the video id in the program's own TXXX frame and the watch address in
    // WOAS, which is what rescan later relies on.
    const QJsonObject v2 = MutagenTags(song).value(QStringLiteral("v2")).toObject();
    EXPECT_EQ(v2.value(QStringLiteral("txxx")).toObject().value(KVideoIdFrame).toString(), KSongId);
    EXPECT_EQ(v2.value(QStringLiteral("woas")).toString(), FSite->Url(QStringLiteral("/watch?v=")) + KSongId);

    QMap<QString, QString> badges = Badges(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(badges.contains(KSongId) && badges.contains(KTwinId) && badges.contains(KOtherId));
    const QString done = badges.value(KSongId);
    EXPECT_TRUE(done.contains(QStringLiteral(">Downloaded<"))) << done.toStdString();
    EXPECT_TRUE(done.contains(QStringLiteral("title=\"") + song + u'"')) << done.toStdString();
    EXPECT_TRUE(done.contains(QStringLiteral("aria-label=\"Downloaded: ") + song + u'"')) << done.toStdString();
    // The badge also links to the song through the program's own scheme, with the ampersand
    // escaped as HTML.
    EXPECT_TRUE(done.contains(QStringLiteral("href=\"zoz:ACTION=ShowSong&amp;ID=") + KSongId + u'"')) << done.toStdString();
    const QString maybe = badges.value(KTwinId);
    EXPECT_TRUE(maybe.contains(QStringLiteral(">Maybe downloaded<"))) << maybe.toStdString();
    EXPECT_TRUE(maybe.contains(QStringLiteral("role=\"note\""))) << maybe.toStdString();
    EXPECT_EQ(badges.value(KOtherId), QString());

    ASSERT_TRUE(QFile::remove(song));
    badges = Badges(QStringLiteral("Mira Lane"));
    // Guards the loop below, which would pass trivially on an empty page.
    ASSERT_FALSE(badges.isEmpty());
    // With the file gone, the song loses its mark and its twin loses the maybe, so the index entry
    // is dropped rather than only hidden.
    for (auto it = badges.cbegin(); it != badges.cend(); ++it)
        EXPECT_EQ(it.value(), QString()) << it.key().toStdString();
}

TEST_F(LibrarySite, ASongAlreadyMadeIsSkippedUnlessAskedForAgain)
{
    const QString song = Download(KSongId, m_music);
    ASSERT_TRUE(QFileInfo::exists(song));
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));

    // The default: skipped, said so, the song already here printed as the result.
    CliText run = Run({QStringLiteral("download"), KSongId, QStringLiteral("--dir"), elsewhere});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("skipped, already downloaded"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(song)) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed(), song);
    // A skipped download must not even create the target folder.
    EXPECT_FALSE(QFileInfo::exists(elsewhere));

    // Asked on the terminal: an answer other than "again" keeps it as it is.
    run = Run({QStringLiteral("download"), KSongId, QStringLiteral("--dir"), elsewhere, QStringLiteral("--on-duplicate"),
               QStringLiteral("ask")},
              "no\n");
    // The prompt goes to stderr; the answer "no" is read from stdin and leaves everything as it
    // was.
    EXPECT_TRUE(run.err.contains(QStringLiteral("download it again?"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(elsewhere));

    // Each mode uses its own folder; the same "again" answer is fed to both runs, and either way a
    // copy must appear under that folder.
    for (const char *how : {"ask", "again"}) {
        SCOPED_TRACE(how);
        const QString folder = m_dir.filePath(QString::fromLatin1(how));
        const QString copy = Download(KSongId, folder, {QStringLiteral("--on-duplicate"), QString::fromLatin1(how)},
                                      "again\n");
        EXPECT_TRUE(copy.startsWith(folder + u'/')) << copy.toStdString();
        EXPECT_TRUE(QFileInfo::exists(copy));
    }
}

TEST_F(LibrarySite, AWrongOnDuplicateValueIsAUsageError)
{
    for (const QString &command : {QStringLiteral("download"), QStringLiteral("search")}) {
        SCOPED_TRACE(command.toStdString());
        // The search form gets "--download 0" as well, so the bad value is rejected where the
        // option would actually apply.
        const QStringList args = command == QStringLiteral("download")
            ? QStringList{command, KSongId, QStringLiteral("--on-duplicate"), QStringLiteral("copy")}
            : QStringList{command, QStringLiteral("Mira"), QStringLiteral("--download"), QStringLiteral("0"),
                          QStringLiteral("--on-duplicate"), QStringLiteral("copy")};
        // Exit code 2 marks a usage error, distinct from the 0 of a normal run.
        EXPECT_EQ(Run(args).exitCode, 2);
    }
}

TEST_F(LibrarySite, RescanFindsExactlyOurSongs)
{
    // Ours: made by the program, and tagged by it elsewhere; foreign: without our frame.
    const QString made = Download(KSongId, m_music);
    // Expected in this order: the downloaded song first, then the file tagged elsewhere.
    QStringList ours{made};
    const QString sub = m_dir.filePath(QStringLiteral("music/sub"));
    QDir().mkpath(sub);
    const QString tagged = sub + QStringLiteral("/tagged.mp3");
    ASSERT_TRUE(WriteBytes(tagged, FakeAudio()));
    const TSongSource source{QStringLiteral("abcDEF12345"), QString()};
    // Only this file gets a song source, so only it carries the frame that rescan looks for.
    ASSERT_TRUE(WriteSongTags(tagged, QStringLiteral("T"), QStringLiteral("A"), QString(), &source));
    ours << tagged;
    for (const QString &name : {QStringLiteral("music/foreign.mp3"), QStringLiteral("music/sub/foreign2.mp3")}) {
        ASSERT_TRUE(WriteBytes(m_dir.filePath(name), FakeAudio()));
        // Tagged without a source, these files lack the frame and must not be listed.
        ASSERT_TRUE(WriteSongTags(m_dir.filePath(name), QStringLiteral("T"), QStringLiteral("A"), QString()));
    }
    // Not an MP3, so rescan must skip it even though its bytes hold that text.
    ASSERT_TRUE(WriteBytes(m_dir.filePath(QStringLiteral("music/notes.txt")), "VELMARO_VIDEO_ID"));

    const CliText run = Run({QStringLiteral("library"), QStringLiteral("rescan"), m_music});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList expected{KSongId + u'\t' + made, QStringLiteral("abcDEF12345\t") + tagged};
    // Each line is the id, a tab and the path; SkipEmptyParts drops the empty piece after the
    // final newline.
    EXPECT_EQ(run.out.split(u'\n', Qt::SkipEmptyParts), expected) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("2 song(s)"))) << run.err.toStdString();
    // The rebuilt index is what "library list" prints afterwards.
    EXPECT_EQ(Run({QStringLiteral("library"), QStringLiteral("list")}).out.split(u'\n', Qt::SkipEmptyParts), expected);

    // Without folders: the save folders, here the one the download used.
    const CliText again = Run({QStringLiteral("library"), QStringLiteral("rescan")});
    // Without folders, rescan falls back to the save folders held in the settings, here the one
    // the first download used.
    EXPECT_EQ(again.out.split(u'\n', Qt::SkipEmptyParts), expected) << again.err.toStdString();
    EXPECT_EQ(Run({QStringLiteral("library"), QStringLiteral("rescan"), m_dir.filePath(QStringLiteral("none"))}).exitCode, 2);
    // A folder that does not exist, and "library" with no subcommand, are both usage errors.
    EXPECT_EQ(Run({QStringLiteral("library")}).exitCode, 2);
}

} // namespace
