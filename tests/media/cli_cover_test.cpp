// Covers through velmaro-cli: songs of a result page get their video's picture as a front cover
// that other readers show; a picture that cannot be had leaves the song finished without one;
// "tags --cover" puts a picture into songs already made.
#include "CliRunner.h"
#include "MediaTools.h"
#include "QtPrinters.h"
#include "SiteSuite.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro::test;

namespace {

// One row of the cover suite: the arguments the site is started with, the settings written beside
// the program, and the cover the downloaded song must end with.
struct TCliCoverCase {
    const char *Name;
    QStringList SiteArgs;            // the site misbehaves for its pictures
    QMap<QString, QString> Settings; // in oem.const.dat
    int Ratio;                       // width / height of the cover * 9: 9 square, 16 whole, 0 none
};

// Each parameter row gets a fresh temporary folder, so the program folder, the user data and the
// output of one row never reach the next.
class CliCover : public ::testing::TestWithParam<TCliCoverCase> {
protected:
    // Runs the velmaro-cli copy inside strProgram with VELMARO_USER_DATA_DIR pointed at "user"
    // inside the fixture's folder, so every row starts from empty user data; 120000 is passed as
    // the run's time limit.
    CliResult RunIn(const QString &strProgram, const QStringList &args)
    {
        return RunProgram(strProgram + QStringLiteral("/velmaro-cli"), args,
                          EnvWith({QStringLiteral("VELMARO_USER_DATA_DIR=") + m_dir.filePath(QStringLiteral("user"))}),
                          120000);
    }

    QTemporaryDir m_dir;
};

// Reads the song through mutagen and returns the picture frames of its ID3v2 tag; a missing "v2"
// or "apic" key yields an empty array, because QJson lookups of absent keys give empty values
// rather than failing.
QJsonArray Pictures(const QString &strSong)
{
    return MutagenTags(strSong).value(QStringLiteral("v2")).toObject().value(QStringLiteral("apic")).toArray();
}

// Searches the site for "Mira Lane", downloads result 0 at 64 kbit/s into "out", and then judges
// the song's picture frames against the row.
TEST_P(CliCover, SearchDownloadFollowsTheCoverSettings)
{
    // Every tag check below reads through mutagen's Python module, so without it the test can
    // judge nothing.
    if (MutagenPython().isEmpty())
        GTEST_SKIP() << "python3-mutagen is not installed";
    const TCliCoverCase &c = GetParam();
    SiteProcess site(c.SiteArgs);
    ASSERT_TRUE(Started(site));
    const QString program = m_dir.filePath(QStringLiteral("program"));
    // The row's Settings go into the program folder together with the velmaro-cli copy that talks
    // to this site.
    ASSERT_TRUE(MakeSiteProgramFolder(site, program, {QStringLiteral("velmaro-cli")}, c.Settings));
    const QString out = m_dir.filePath(QStringLiteral("out"));
    const CliResult result = RunIn(program, {QStringLiteral("search"), QStringLiteral("Mira"), QStringLiteral("Lane"),
                                             QStringLiteral("--download"), QStringLiteral("0"), QStringLiteral("--dir"), out,
                                             QStringLiteral("--bitrate"), QStringLiteral("64")});
    ASSERT_TRUE(result.finished) << result.ErrText().toStdString();
    EXPECT_EQ(result.exitCode, 0) << result.ErrText().toStdString();
    const QStringList songs = QDir(out).entryList({QStringLiteral("*.mp3")}, QDir::Files);
    // Exactly one MP3 must exist in every row, including the rows where the picture cannot be had.
    ASSERT_EQ(songs.size(), 1) << result.ErrText().toStdString();
    const QString song = QDir(out).filePath(songs.first());

    // The song is made and tagged whatever became of its picture.
    const QJsonObject v2 = MutagenTags(song).value(QStringLiteral("v2")).toObject();
    // A non-empty title shows that the tagging ran to the end even when the picture step failed.
    EXPECT_FALSE(v2.value(QStringLiteral("title")).toString().isEmpty());
    EXPECT_EQ(Probe(song).Codec, QStringLiteral("mp3"));
    const QJsonArray apic = Pictures(song);
    // A Ratio of 0 demands no picture frame at all, and the checks on the frame are skipped; every
    // other row demands exactly one.
    ASSERT_EQ(apic.size(), c.Ratio == 0 ? 0 : 1);
    if (c.Ratio == 0)
        return;
    const QJsonObject cover = apic.at(0).toObject();
    // Picture type 3 is the ID3v2 front cover, the type eyeD3 and exiftool are checked to name
    // below.
    EXPECT_EQ(cover.value(QStringLiteral("type")).toInt(), 3);
    EXPECT_EQ(cover.value(QStringLiteral("mime")).toString(), QStringLiteral("image/jpeg"));
    // The frame must be a baseline JPEG of at most 250000 bytes.
    EXPECT_TRUE(cover.value(QStringLiteral("baseline")).toBool());
    EXPECT_LE(cover.value(QStringLiteral("bytes")).toInt(), 250000);
    const int width = cover.value(QStringLiteral("width")).toInt(), height = cover.value(QStringLiteral("height")).toInt();
    ASSERT_GT(height, 0);
    // For example, a whole 320x180 picture gives 320 * 9 / 180 = 16, while a square 180x180 crop
    // gives 9; the 0.1 margin leaves room for a pixel of rounding.
    EXPECT_NEAR(double(width) * 9 / height, c.Ratio, 0.1) << width << "x" << height;

    // Readers of other makers find the same front cover.
    if (!QStandardPaths::findExecutable(QStringLiteral("eyeD3")).isEmpty()) {
        QByteArray text;
        EXPECT_TRUE(RunTool(QStringLiteral("eyeD3"), {QStringLiteral("--no-color"), song}, &text));
        EXPECT_TRUE(text.contains("FRONT_COVER Image")) << text.toStdString();
        EXPECT_TRUE(text.contains("image/jpeg")) << text.toStdString();
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) {
        QByteArray text;
        EXPECT_TRUE(RunTool(QStringLiteral("exiftool"), {QStringLiteral("-PictureType"), QStringLiteral("-PictureMIMEType"), song}, &text));
        EXPECT_TRUE(text.contains("Front Cover")) << text.toStdString();
        EXPECT_TRUE(text.contains("image/jpeg")) << text.toStdString();
    }
}

// With no settings the cover is square; Settings.Cover 1 keeps the whole picture and 2 writes
// none; the two fault rows make only requests under /thumbs answer 404 or stall, and the stalling
// row sets Settings.CoverTimeout to 1 so the download does not wait on it; the lambda makes each
// row's Name its test name.
INSTANTIATE_TEST_SUITE_P(
    Settings, CliCover,
    ::testing::Values(TCliCoverCase{"square", {}, {}, 9},
                      TCliCoverCase{"whole", {}, {{QStringLiteral("Settings.Cover"), QStringLiteral("1")}}, 16},
                      TCliCoverCase{"none", {}, {{QStringLiteral("Settings.Cover"), QStringLiteral("2")}}, 0},
                      TCliCoverCase{"picture_404",
                                    {QStringLiteral("--fault"), QStringLiteral("status-404"), QStringLiteral("--fault-path"),
                                     QStringLiteral("/thumbs")},
                                    {},
                                    0},
                      TCliCoverCase{"picture_stalls",
                                    {QStringLiteral("--fault"), QStringLiteral("stall"), QStringLiteral("--fault-path"),
                                     QStringLiteral("/thumbs")},
                                    {{QStringLiteral("Settings.CoverTimeout"), QStringLiteral("1")}},
                                    0},
                      // The pattern finds the watch page's address: a page, no picture.
                      TCliCoverCase{"not_a_picture",
                                    {},
                                    {{QStringLiteral("Pattern.thumbnail"), QStringLiteral("<a class=\"ux-thumb\" href=\"([^\"]+)\"")}},
                                    0}),
    [](const auto &info) { return std::string(info.param.Name); });

// "tags --cover" puts a picture file into a song as its square front cover and shows it; a
// file that is no picture changes nothing and says so.
TEST(CliTagsCover, PictureFileBecomesTheCover)
{
    // The cover is read back through mutagen, so the test is skipped without it.
    if (MutagenPython().isEmpty())
        GTEST_SKIP() << "python3-mutagen is not installed";
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    const QString picture = dir.filePath(QStringLiteral("art.jpg"));
    // A one-second MP3 that has no picture yet.
    ASSERT_TRUE(MakeMedia(song, QStringLiteral("mp3"), 1.0));
    // ffmpeg draws a 200x200 noisy test frame and pads it with 78 black columns on each side to
    // 356x200 (78 + 200 + 78), so the picture is wide but its content is square.
    ASSERT_TRUE(RunTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                         QStringLiteral("testsrc2=s=200x200:d=1"), QStringLiteral("-vf"),
                         QStringLiteral("noise=alls=30:allf=u,pad=356:200:78:0:color=black"), QStringLiteral("-frames:v"),
                         QStringLiteral("1"), picture}));
    const QProcessEnvironment env = EnvWith({});
    // The installed velmaro-cli is run by name, with no program folder or site.
    const CliResult made = RunProgram(QStringLiteral("velmaro-cli"), {QStringLiteral("tags"), QStringLiteral("--cover"), picture, song}, env);
    EXPECT_EQ(made.exitCode, 0) << made.ErrText().toStdString();
    // The reported size may be 200 to 202 in each direction, which leaves room for rounding at the
    // edge of the crop.
    EXPECT_TRUE(made.OutText().contains(QRegularExpression(QStringLiteral("Cover: 2(00|01|02)x2(00|01|02) JPEG"))))
        << made.OutText().toStdString();
    ASSERT_EQ(Pictures(song).size(), 1);
    const QJsonObject cover = Pictures(song).at(0).toObject();
    // The cover ends up square even though the picture file is wide.
    EXPECT_EQ(cover.value(QStringLiteral("width")).toInt(), cover.value(QStringLiteral("height")).toInt());

    // The MP3 itself is offered as the picture: it is not a JPEG, so the run must fail with exit
    // code 1.
    const CliResult refused =
        RunProgram(QStringLiteral("velmaro-cli"), {QStringLiteral("tags"), QStringLiteral("--cover"), song, song}, env);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.ErrText().contains(QStringLiteral("not a JPEG picture"))) << refused.ErrText().toStdString();
    ASSERT_EQ(Pictures(song).size(), 1);
    // The same byte count as before shows that the refused run left the earlier cover in place.
    EXPECT_EQ(Pictures(song).at(0).toObject().value(QStringLiteral("bytes")), cover.value(QStringLiteral("bytes")));
}

} // namespace
