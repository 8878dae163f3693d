// velmaro-cli download against the stand-in site: from a video id to a tagged song on disk.
#include "CliRunner.h"
#include "MediaTools.h"
#include "QtPrinters.h"
#include "SiteSuite.h"
#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro::test;

namespace {

// Starts the site, builds a program folder whose velmaro-cli talks to it, and picks one song id
// for each media container from the site's catalogue.
class CliSongDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp ends SetUp, and gtest does not run the test body.
        ASSERT_TRUE(Started(m_site));
        m_program = m_dir.filePath(QStringLiteral("program"));
        ASSERT_TRUE(MakeSiteProgramFolder(m_site, m_program, {QStringLiteral("velmaro-cli")}));
        // One song for each container the site sends (MP4/AAC, WebM/Opus, FLV/MP3).
        for (const QString &media : {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")})
            for (const SiteSong &song : ReadSiteCatalog())
                if (song.FMedia == media) {
                    // Only the first catalogue song of each media kind is taken, so m_ids and
                    // m_clips stay in step: m_clips.at(i) is the clip behind m_ids.at(i).
                    m_ids << song.FId;
                    m_clips << media;
                    break;
                }
        // Fewer than three ids means the catalogue lacks a song for one of the containers.
        ASSERT_EQ(m_ids.size(), 3);
    }

    // Prepends "download" to args, uses the same user data folder on every call and a time limit
    // of 180000; an empty strWorkingDir is handed to RunOptions::In unchanged.
    CliResult Download(const QStringList &args, const QString &strWorkingDir = QString())
    {
        return RunProgram(m_program + QStringLiteral("/velmaro-cli"), QStringList{QStringLiteral("download")} + args,
                          EnvWith({QStringLiteral("VELMARO_USER_DATA_DIR=") + m_dir.filePath(QStringLiteral("user"))}),
                          RunOptions().Timeout(180000).In(strWorkingDir));
    }

    // Declared before m_site, so it is destroyed after the site process has been stopped.
    QTemporaryDir m_dir;
    SiteProcess m_site;
    QString m_program;
    QStringList m_ids;
    QStringList m_clips;   // the site's media clip of each id
};

// The file the site serves for a clip ("c1-8s-v2.mp4"), from its media cache.
QString ClipFile(const QString &strClip)
{
    // Matches names such as "c1-8s-v2.mp4" and passes over the 240-second clip and unfinished
    // ".part" files; returns an empty string when no file matches.
    const QDir cache(SiteProcess::MediaCacheDir());
    for (const QString &name : cache.entryList({strClip + QStringLiteral("-*s-v*.*")}, QDir::Files))
        if (!name.contains(QStringLiteral("-240s-")) && !name.endsWith(QStringLiteral(".part")))
            return cache.filePath(name);
    return {};
}

// The int parameter is the bitrate in kbit/s.
class CliSongBitrate : public CliSongDownload, public ::testing::WithParamInterface<int> {};

// Each container the site sends becomes an MP3 at the chosen rate that lasts as long as the
// media the site sent (the intake gives no length, so nothing is cut).
TEST_P(CliSongBitrate, EveryContainerBecomesAnMp3OfTheSourceLength)
{
    const int bitrate = GetParam();
    const QString out = m_dir.filePath(QStringLiteral("out"));
    // All three ids are downloaded in a single run.
    const CliResult result = Download(m_ids + QStringList{QStringLiteral("--bitrate"), QString::number(bitrate),
                                                          QStringLiteral("--dir"), out});
    ASSERT_TRUE(result.finished) << result.ErrText().toStdString();
    ASSERT_EQ(result.exitCode, 0) << result.ErrText().toStdString();
    const QStringList printed = result.OutText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One printed line for each song.
    EXPECT_EQ(printed.size(), m_ids.size()) << result.OutText().toStdString();
    for (int i = 0; i < m_ids.size(); ++i) {
        // Without --title a song is named after its video id.
        const QString song = QDir(out).filePath(m_ids.at(i) + QStringLiteral(".mp3"));
        SCOPED_TRACE(m_clips.at(i).toStdString());
        EXPECT_TRUE(printed.contains(song)) << result.OutText().toStdString();
        const QString source = ClipFile(m_clips.at(i));
        ASSERT_FALSE(source.isEmpty());
        const TProbe probe = Probe(song);
        // Wrapped so that a fatal failure inside the helper also stops this test.
        ASSERT_NO_FATAL_FAILURE(ExpectStereoMp3(probe, bitrate));
        // The encoder's priming and padding add a few hundredths of a second, as with ffmpeg.
        EXPECT_NEAR(probe.Duration, Probe(source).Duration, 0.1);
    }
}

// Test names become "64k", "128k", "192k" and "320k".
INSTANTIATE_TEST_SUITE_P(Rates, CliSongBitrate, ::testing::Values(64, 128, 192, 320),
                         [](const auto &info) { return std::to_string(info.param) + "k"; });

// Three songs share one title, artist and album with non-ASCII, ampersand and quote characters,
// saved into a folder whose name has a space.
TEST_F(CliSongDownload, EndsWithTaggedSongsInTheFolder)
{
    const QString out = m_dir.filePath(QStringLiteral("My Music"));
    const QString title = QString::fromUtf8("Caf\xc3\xa9 & \"Friends\"");
    const CliResult result = Download({m_ids.at(0), m_ids.at(1), m_ids.at(2), QStringLiteral("--title"), title,
                                       QStringLiteral("--artist"), QString::fromUtf8("\xd0\x91\xd0\xb0\xd0\xbd\xd0\xb4\xd0\xb0"),
                                       QStringLiteral("--album"), QStringLiteral("Live"), QStringLiteral("--bitrate"),
                                       QStringLiteral("128"), QStringLiteral("--dir"), out});
    ASSERT_TRUE(result.finished) << result.ErrText().toStdString();
    EXPECT_EQ(result.exitCode, 0) << result.ErrText().toStdString();
    const QStringList songs = result.OutText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each line on stdout is a finished song's path.
    ASSERT_EQ(songs.size(), 3) << result.OutText().toStdString();
    for (const QString &song : songs) {
        EXPECT_TRUE(song.startsWith(out + QLatin1Char('/'))) << song.toStdString();
        EXPECT_TRUE(song.endsWith(QStringLiteral(".mp3")));
        const TProbe probe = Probe(song);
        EXPECT_EQ(probe.Codec, QStringLiteral("mp3"));
        EXPECT_EQ(probe.Channels, 2);
        EXPECT_EQ(probe.SampleRate, 44100);
        // --bitrate 128 must come out as 128000 bit/s, stereo at 44100 Hz.
        EXPECT_EQ(probe.BitRate, 128000);
        EXPECT_GT(probe.Duration, 1.0);
        const QJsonObject tags = MutagenTags(song);
        const QJsonObject v2 = tags.value(QStringLiteral("v2")).toObject();
        EXPECT_EQ(v2.value(QStringLiteral("title")).toString(), title);
        EXPECT_EQ(v2.value(QStringLiteral("artist")).toString(), QString::fromUtf8("\xd0\x91\xd0\xb0\xd0\xbd\xd0\xb4\xd0\xb0"));
        EXPECT_EQ(v2.value(QStringLiteral("album")).toString(), QStringLiteral("Live"));
        // The ID3v1 tag carries the same title.
        EXPECT_EQ(tags.value(QStringLiteral("v1")).toObject().value(QStringLiteral("title")).toString(), title);
        // The loudness tags of a first run are still there after the song's own tags.
        const QJsonObject gain = v2.value(QStringLiteral("txxx")).toObject();
        EXPECT_TRUE(gain.contains(QStringLiteral("REPLAYGAIN_TRACK_GAIN")));
        EXPECT_TRUE(gain.contains(QStringLiteral("REPLAYGAIN_TRACK_PEAK")));
    }
    // Although all three share one title, the three paths must differ, so no song overwrites
    // another.
    EXPECT_EQ(QSet<QString>(songs.begin(), songs.end()).size(), 3);
    // Only the songs are in the folder; the fetched media are gone from the temporary folder.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 3);
    // Fetched media carry the ".mtd" extension; none may remain anywhere under the user data
    // folder. next() runs only when the check fails and names the first leftover.
    QDirIterator it(m_dir.filePath(QStringLiteral("user")), {QStringLiteral("*.mtd")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext()) << it.next().toStdString();
}

TEST_F(CliSongDownload, WithoutAFolderTheSongGoesToTheMusicFolder)
{
    // With no --dir the song goes to the system music folder, named after the title.
    const CliResult result = Download({m_ids.at(0), QStringLiteral("--title"), QStringLiteral("Desk")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.ErrText().toStdString();
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    EXPECT_EQ(result.OutText().trimmed(), QDir(music).filePath(QStringLiteral("Desk.mp3")));
    EXPECT_TRUE(QFileInfo::exists(QDir(music).filePath(QStringLiteral("Desk.mp3"))));
    // Deletes the song from the music folder once it has been checked.
    QFile::remove(QDir(music).filePath(QStringLiteral("Desk.mp3")));
}

TEST_F(CliSongDownload, MissingConversionModuleIsReportedAndTheDownloadStaysFinished)
{
    // Without the conversion library in its program folder, velmaro-cli can fetch media but cannot
    // make a song.
    ASSERT_TRUE(QFile::remove(m_program + QStringLiteral("/libvelmaro-convert.so")));
    const QString out = m_dir.filePath(QStringLiteral("out"));
    const CliResult result = Download({m_ids.at(0), QStringLiteral("--dir"), out});
    ASSERT_TRUE(result.finished);
    EXPECT_NE(result.exitCode, 0);
    // The error text is the one shown for the MsgBox.AVLibLoadFailed key.
    EXPECT_TRUE(result.ErrText().contains(QStringLiteral("AVLib Load Failed."))) << result.ErrText().toStdString();
    EXPECT_TRUE(result.OutText().isEmpty());
    // The error also names the folder the song would have gone into, and that folder stays empty.
    EXPECT_TRUE(result.ErrText().contains(QStringLiteral("no song was made for ") + out + QLatin1Char('/')))
        << result.ErrText().toStdString();
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

TEST_F(CliSongDownload, RelativeFolderIsTakenFromTheCurrentOne)
{
    // The folder "x/../Songs" is relative to the working folder m_dir, and x does not exist there;
    // the song must still land in Songs directly under the working folder.
    const CliResult result = Download({m_ids.at(1), QStringLiteral("--dir"), QStringLiteral("x/../Songs")}, m_dir.path());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.ErrText().toStdString();
    // Canonical, because the temporary path may run through a symbolic link that getcwd()
    // resolves.
    const QString cwd = QFileInfo(m_dir.path()).canonicalFilePath();   // as getcwd() gives it
    const QString song = cwd + QStringLiteral("/Songs/") + m_ids.at(1) + QStringLiteral(".mp3");
    EXPECT_EQ(result.OutText().trimmed(), song);
    EXPECT_TRUE(QFileInfo::exists(song));
}

} // namespace
