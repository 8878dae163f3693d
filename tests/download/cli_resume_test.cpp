// velmaro-cli download stopped or killed and run again, against the stand-in site: a song is
// continued where its fetch stopped, made once, never copied, and its folder holds only songs.
#include "CliRunner.h"
#include "MediaTools.h"
#include "SiteProcess.h"
#include "TestEnv.h"

#include "core/common/StringUtils.h"
#include "core/media/ID3v2.h"

#include "QtPrinters.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <csignal>
#include <iostream>

using namespace velmaro;
using namespace velmaro::test;

namespace {

// The slow stream: about six seconds for the largest clip, so a run can be stopped halfway.
const QStringList KSlowStream = {QStringLiteral("--log"), QStringLiteral("--fault"), QStringLiteral("slow-40000"),
                                 QStringLiteral("--fault-path"), QStringLiteral("/get_video")};

// The media clip files of the site's cache by clip key ("c1" -> ".../c1-8s-v2.mp4").
QMap<QString, QString> ClipFiles()
{
    QMap<QString, QString> clips;
    const QDir cache(SiteProcess::MediaCacheDir());
    for (const QString &name : cache.entryList(QDir::Files)) {
        if (name.contains(QStringLiteral("-240s-")) || name.endsWith(QStringLiteral(".part")) || !name.startsWith(u'c'))
            continue;
        clips.insert(name.section(u'-', 0, 0), cache.filePath(name));
    }
    return clips;
}

class CliResume : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = dir.filePath(QStringLiteral("program"));
        music = dir.filePath(QStringLiteral("music"));
        // The installation data (templates for search) beside the settings this test points
        // at the site; the programs themselves run from the build.
        ASSERT_TRUE(CopyProgramFolder(program, {}));
        // The largest clip: the longest fetch to stop in the middle of.
        ASSERT_TRUE(StartSite(KSlowStream));
        const QMap<QString, QString> clips = ClipFiles();
        qint64 largest = 0;
        for (const SiteSong &song : ReadSiteCatalog()) {
            const qint64 size = QFileInfo(clips.value(song.FMedia)).size();
            if (size > largest) {
                largest = size;
                id = song.FId;
                clip = song.FMedia;
            }
        }
        ASSERT_GT(largest, 150000);
    }

    bool StartSite(const QStringList &args)
    {
        site = std::make_unique<SiteProcess>(args);
        QString error;
        if (!site->Start(&error) || !site->WriteOemConstDat(program, {}, &error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        return true;
    }

    QProcessEnvironment Env() const
    {
        return EnvWith({QStringLiteral("VELMARO_PROGRAM_DIR=") + program,
                        QStringLiteral("VELMARO_USER_DATA_DIR=") + dir.filePath(QStringLiteral("userdata"))});
    }

    CliText Run(const QStringList &args) { return RunCli(args, Env(), RunOptions().Timeout(120000)); }

    // Starts args and sends iSignal once stopWhen holds for what it wrote on standard error.
    QString RunAndStop(const QStringList &args, int iSignal, const std::function<bool(const QString &)> &stopWhen)
    {
        QProcess process;
        StartProgram(process, QStringLiteral("velmaro-cli"), args, Env());
        EXPECT_TRUE(process.waitForStarted());
        process.setReadChannel(QProcess::StandardError);
        QString err;
        while (!stopWhen(err) && process.waitForReadyRead(30000))
            err += QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(stopWhen(err)) << err.toStdString();
        ::kill(pid_t(process.processId()), iSignal);
        process.waitForFinished(30000);
        return err + QString::fromUtf8(process.readAllStandardError());
    }

    static bool PastHalf(const QString &strErr)
    {
        static const QRegularExpression percent(QStringLiteral("\\] (\\d+)% "));
        for (auto it = percent.globalMatch(strErr); it.hasNext();)
            if (it.next().captured(1).toInt() >= 45)
                return true;
        return false;
    }

    QStringList MusicFiles() const { return QDir(music).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    int TaskCount()
    {
        return int(Run({QStringLiteral("tasks")}).out.count(u'\n'));
    }
    QStringList TemporaryFiles() const
    {
        QStringList files;
        QDirIterator it(dir.filePath(QStringLiteral("userdata")), {QStringLiteral("*.mtd*")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    // Every range request of the site's log: "bytes=N-" -> status, and the body bytes it sent.
    struct TSiteTraffic {
        QList<int> rangeStatus;
        qint64 sent = 0;
    };
    TSiteTraffic Traffic() const
    {
        TSiteTraffic traffic;
        const QString log = site->ErrorOutput();
        static const QRegularExpression range(QStringLiteral("range bytes=\\d+- -> (\\d+),"));
        for (auto it = range.globalMatch(log); it.hasNext();)
            traffic.rangeStatus << it.next().captured(1).toInt();
        static const QRegularExpression sent(QStringLiteral("sent (\\d+) body bytes of media /get_video"));
        for (auto it = sent.globalMatch(log); it.hasNext();)
            traffic.sent += it.next().captured(1).toLongLong();
        return traffic;
    }

    void ExpectOneGoodSong(const CliText &run, const QString &strClip)
    {
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QString song = QDir(music).filePath(id + QStringLiteral(".mp3"));
        EXPECT_EQ(run.Lines(), QStringList{song}) << run.out.toStdString();
        EXPECT_EQ(MusicFiles(), QStringList{id + QStringLiteral(".mp3")});
        const TProbe probe = Probe(song);
        ASSERT_TRUE(probe.Ok);
        EXPECT_NEAR(probe.Duration, Probe(ClipFiles().value(strClip)).Duration, 0.1);
        EXPECT_EQ(TaskCount(), 1);
        EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(u' ').toStdString();
    }

    QTemporaryDir dir;
    QString program, music;
    std::unique_ptr<SiteProcess> site;
    QString id, clip;
};

struct TStopCase {
    const char *name;
    int signal;
    bool rerunWithIds; // else "download" alone continues the list
};
void PrintTo(const TStopCase &c, std::ostream *os) { *os << c.name; }

class CliResumeStop : public CliResume, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(CliResumeStop, ContinuesWithOneRangeRequestAndFetchesTheFileAboutOnce)
{
    const TStopCase c = GetParam();
    const QStringList args{QStringLiteral("download"), id, QStringLiteral("--dir"), music};
    RunAndStop(args, c.signal, &CliResume::PastHalf);
    const QStringList partial = TemporaryFiles();
    ASSERT_FALSE(partial.isEmpty());
    const QString mtd = partial.filter(QRegularExpression(QStringLiteral("\\.mtd$"))).value(0);
    EXPECT_GT(QFileInfo(mtd).size(), 0) << "what arrived before the stop is kept";
    EXPECT_TRUE(MusicFiles().isEmpty());

    const CliText again = Run(c.rerunWithIds ? args : QStringList{QStringLiteral("download")});
    ASSERT_NO_FATAL_FAILURE(ExpectOneGoodSong(again, clip));
    // The progress of the continued fetch starts where the first one stopped.
    static const QRegularExpression firstPercent(QStringLiteral("\\] (\\d+)% "));
    EXPECT_GE(firstPercent.match(again.err).captured(1).toInt(), 40) << again.err.toStdString();

    const TSiteTraffic traffic = Traffic();
    EXPECT_EQ(traffic.rangeStatus, QList<int>{206});
    const qint64 size = QFileInfo(ClipFiles().value(clip)).size();
    EXPECT_LE(double(traffic.sent), 1.1 * double(size)) << traffic.sent << " of " << size;
    std::cout << "the site sent " << double(traffic.sent) / double(size) << " times the file\n";
}

INSTANTIATE_TEST_SUITE_P(Stops, CliResumeStop,
                         ::testing::Values(TStopCase{"Interrupted_ContinuedByTheQueue", SIGINT, false},
                                           TStopCase{"Killed_SameCommandAgain", SIGKILL, true}),
                         [](const auto &info) { return std::string(info.param.name); });

struct TChangeCase {
    const char *name;
    const char *option;   // of the site the second run meets
    int revision;         // which clip the song then streams (0: the same)
};
void PrintTo(const TChangeCase &c, std::ostream *os) { *os << c.name; }

class CliResumeChanged : public CliResume, public ::testing::WithParamInterface<TChangeCase> {};

// A server that ignores ranges, or a file that changed meanwhile: the fetch starts over and
// the song is the file the server sends now.
TEST_P(CliResumeChanged, StartsOverAndEndsWithACorrectSong)
{
    const TChangeCase c = GetParam();
    const QStringList args{QStringLiteral("download"), id, QStringLiteral("--dir"), music};
    RunAndStop(args, SIGKILL, &CliResume::PastHalf);
    ASSERT_FALSE(TemporaryFiles().isEmpty());

    ASSERT_TRUE(StartSite(KSlowStream + QStringList{QString::fromLatin1(c.option)}));
    const CliText again = Run(args);
    QStringList keys = ClipFiles().keys();
    keys.sort();
    const QString served = keys.at((keys.indexOf(clip) + c.revision) % keys.size());
    ASSERT_NO_FATAL_FAILURE(ExpectOneGoodSong(again, served));
    const TSiteTraffic traffic = Traffic();
    EXPECT_EQ(traffic.rangeStatus, QList<int>{200}) << "asked to continue, answered with the whole file";
    EXPECT_EQ(traffic.sent, QFileInfo(ClipFiles().value(served)).size());
}

INSTANTIATE_TEST_SUITE_P(Answers, CliResumeChanged,
                         ::testing::Values(TChangeCase{"RangesIgnored", "--no-ranges", 0},
                                           TChangeCase{"FileChanged", "--media-revision=1", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// The same command killed again and again while it fetches, then let run: each song once,
// under its own name, and one task for each.
TEST_F(CliResume, RepeatedKillsNeverMakeCopies)
{
    const QStringList ids = SiteSongIds(3);
    const QStringList args = QStringList{QStringLiteral("download")} + ids
        + QStringList{QStringLiteral("--dir"), music, QStringLiteral("--max-tasks"), QStringLiteral("3")};
    for (int round = 0; round < 4; ++round) {
        int reports = 0;
        // Killed at a different point of the fetch each time.
        RunAndStop(args, SIGKILL, [&reports, round](const QString &err) {
            reports = int(err.count(QStringLiteral("% ")));
            return reports > 2 + 3 * round;
        });
    }
    const CliText last = Run(args);
    ASSERT_EQ(last.exitCode, 0) << last.err.toStdString();
    QStringList expected;
    for (const QString &songId : ids)
        expected << songId + QStringLiteral(".mp3");
    expected.sort();
    QStringList files = MusicFiles();
    files.sort();
    EXPECT_EQ(files, expected);
    for (const QString &file : files)
        EXPECT_TRUE(Probe(QDir(music).filePath(file)).Ok) << file.toStdString();
    EXPECT_EQ(TaskCount(), 3);
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(u' ').toStdString();
}

// Killed while converting, then the same command twice: each song once, none torn, no working
// file of ours beside them; the third run finds them made and copies nothing.
TEST_F(CliResume, KilledDuringConversionThenTheSameCommandAgain)
{
    ASSERT_TRUE(StartSite({}));
    const QStringList ids = SiteSongIds(3);
    const QStringList args = QStringList{QStringLiteral("download")} + ids
        + QStringList{QStringLiteral("--dir"), music, QStringLiteral("--max-tasks"), QStringLiteral("3")};
    RunAndStop(args, SIGKILL, [](const QString &err) { return err.contains(QStringLiteral("converting")); });
    // What a kill in the middle of a conversion and of a tag rewrite leaves beside a song,
    // and files of the user's that only look alike.
    QDir().mkpath(music);
    const QString song0 = ids.at(0) + QStringLiteral(".mp3");
    for (const QString &name : {song0 + QStringLiteral(".0a1b2c3d4e.part"), song0 + QStringLiteral("~Ab12Cd"),
                                QStringLiteral("notes.mp3.0a1b2c3d4e.part"), song0 + QStringLiteral(".bak")}) {
        QFile file(QDir(music).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left behind");
    }

    const CliText again = Run(args);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    QStringList expected{song0 + QStringLiteral(".bak"), QStringLiteral("notes.mp3.0a1b2c3d4e.part")};
    for (const QString &songId : ids)
        expected << songId + QStringLiteral(".mp3");
    expected.sort();
    QStringList files = MusicFiles();
    files.sort();
    EXPECT_EQ(files, expected);
    for (const QString &songId : ids) {
        const TProbe probe = Probe(QDir(music).filePath(songId + QStringLiteral(".mp3")));
        EXPECT_TRUE(probe.Ok && probe.Duration > 1.0) << songId.toStdString();
    }
    EXPECT_EQ(TaskCount(), 3);
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(u' ').toStdString();

    const CliText third = Run(args);
    EXPECT_EQ(third.exitCode, 0) << third.err.toStdString();
    EXPECT_EQ(third.err.count(QStringLiteral("already made: ")), 3) << third.err.toStdString();
    EXPECT_EQ(third.Lines().size(), 3);
    files = MusicFiles();
    files.sort();
    EXPECT_EQ(files, expected);
    EXPECT_EQ(TaskCount(), 3);
}

// search --download queues entries of the page with their titles: the file is named after the
// title and the tag carries it, as the page's Download link does.
TEST_F(CliResume, SearchDownloadGivesSongsTheirTitles)
{
    ASSERT_TRUE(StartSite({}));
    const CliText listed = Run({QStringLiteral("search"), QStringLiteral("Mira"), QStringLiteral("Lane")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QStringList first = listed.out.section(u'\n', 1, 1).split(u'\t');
    ASSERT_GE(first.size(), 3) << listed.out.toStdString();
    const QString title = first.at(2);

    const CliText run = Run({QStringLiteral("search"), QStringLiteral("Mira"), QStringLiteral("Lane"),
                             QStringLiteral("--download"), QStringLiteral("1"), QStringLiteral("--dir"), music});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList songs = run.out.split(u'\n', Qt::SkipEmptyParts).filter(QStringLiteral(".mp3"));
    ASSERT_EQ(songs.size(), 1) << run.out.toStdString();
    EXPECT_EQ(QFileInfo(songs.first()).completeBaseName(), MakeValidFileName(title));
    TID3v2 tag;
    ASSERT_TRUE(tag.ReadFromFile(songs.first()));
    EXPECT_EQ(tag.Title(), title.left(30));
    EXPECT_FALSE(title.contains(first.at(1))) << "named after the title, not the id";
}

} // namespace
