// The real program ended in the ways a desktop ends it, against a stand-in site whose streams
// trickle: SIGTERM in the middle of a fetch keeps the task and its partial file, and the next
// start continues it with a range request into one tagged song; the command line is refused
// while the window holds the task list, and neither changes the other's tasks.
#include "QtPrinters.h"

#include "CliRunner.h"
#include "EventWait.h"
#include "MediaTools.h"
#include "NextStartSuite.h"
#include "TestEnv.h"
#include "VelmaroProcess.h"

#include "core/download/DownloadItem.h"
#include "core/download/DownloadList.h"
#include "core/download/DownloadSession.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskIntake.h"
#include "core/song/UrlInfo.h"
#include "core/frame/CLSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace velmaro::test {
namespace {

class SessionEnd : public NextStartSuite {
protected:
    static void SetUpTestSuite()
    {
        // About six seconds for the largest clip: long enough to stop a fetch halfway.
        StartSuite({QStringLiteral("--log"), QStringLiteral("--fault"), QStringLiteral("slow-40000"),
                    QStringLiteral("--fault-path"), QStringLiteral("/get_video")},
                   QStringLiteral("session-end-program"));
    }

    void SetUp() override
    {
        // The programs started here use this test's data folders.
        qputenv("VELMARO_PROGRAM_DIR", FProgram.toLocal8Bit());
        qputenv("VELMARO_USER_DATA_DIR", UserData().toLocal8Bit());
        qputenv("VELMARO_COMMON_DATA_DIR", CommonData().toLocal8Bit());
        NextStartSuite::SetUp();
        if (HasFatalFailure())
            return;
        FLargest = LargestSong();
    }

    // The catalogue's song with the largest clip: the longest fetch.
    static SiteSong LargestSong()
    {
        SiteSong largest;
        qint64 size = -1;
        const QDir cache(SiteProcess::MediaCacheDir());
        for (const SiteSong &song : ReadSiteCatalog()) {
            const QStringList clips = cache.entryList({song.FMedia + QStringLiteral("-*")}, QDir::Files);
            for (const QString &clip : clips) {
                if (clip.contains(QStringLiteral("-240s-")) || clip.endsWith(QStringLiteral(".part")))
                    continue;
                if (QFileInfo(cache.filePath(clip)).size() > size) {
                    size = QFileInfo(cache.filePath(clip)).size();
                    largest = song;
                }
            }
        }
        return largest;
    }

    // Queues a song into the list file as an earlier run of the program leaves it; returns
    // its temporary file.
    QString QueueForNextStart(const SiteSong &song, const QString &strTitle)
    {
        return NextStartSuite::QueueForNextStart({{Song(song, strTitle, QStringLiteral("Session End")),
                                                   QDir(Music()).filePath(strTitle + QStringLiteral(".mp3"))}})
            .value(0);
    }

    struct TStored {
        QString Id, SavePath;
        EDownloadState State = KNone;
    };
    QList<TStored> Stored() const
    {
        TDownloadList list;
        list.LoadFromFile(FListFile);
        QList<TStored> stored;
        for (int i = 0; i < list.ItemCount(); ++i)
            stored.append({list.Items(i)->Comment.Value(QStringLiteral("Id")),
                           list.Items(i)->Comment.Value(QStringLiteral("SavePath")), list.Items(i)->DownloadState()});
        return stored;
    }

    QString Music() const { return FDir.filePath(QStringLiteral("Music")); }
    QStringList Songs() const { return QDir(Music()).entryList({QStringLiteral("*.mp3")}, QDir::Files); }

    static void Terminate(VelmaroProcess &process)
    {
        ::kill(pid_t(process.Pid()), SIGTERM);
        ASSERT_TRUE(process.WaitForExit());
        EXPECT_TRUE(process.NormalExit());
        EXPECT_EQ(process.ExitCode(), 0);
    }

    SiteSong FLargest;
};

TEST_F(SessionEnd, SigtermDuringAFetchAndANewStartMakeOneTaggedSongWithARangeRequest)
{
    const QString partial = QueueForNextStart(FLargest, QStringLiteral("Stopped Halfway"));
    {
        VelmaroProcess first;
        first.Start();
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(partial).size() > 40000 || !first.IsRunning(); }, 60000))
            << first.Output().toStdString();
        ASSERT_TRUE(first.IsRunning()) << first.Output().toStdString();
        Terminate(first);
    }
    // The task waits in the list, unfinished, with its partial file for the next start.
    const QList<TStored> stopped = Stored();
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_EQ(stopped.first().Id, FLargest.FId);
    EXPECT_NE(stopped.first().State, KFinished);
    const qint64 kept = QFileInfo(partial).size();
    EXPECT_GT(kept, 40000);
    EXPECT_TRUE(Songs().isEmpty());

    VelmaroProcess second;
    second.Start();
    const QString song = stopped.first().SavePath;
    ASSERT_TRUE(WaitFor([&] { return Stored().value(0).State == KFinished && QFileInfo::exists(song); }, 120000))
        << FSite->ErrorOutput().right(2000).toStdString();
    // Tagged before it counts as finished; the list says so within about a second.
    Terminate(second);
    EXPECT_EQ(Songs(), QStringList{QStringLiteral("Stopped Halfway.mp3")});
    EXPECT_TRUE(FSite->ErrorOutput().contains(QStringLiteral("range bytes=%1- -> 206").arg(kept)))
        << FSite->ErrorOutput().right(2000).toStdString();
    ExpectStereoMp3(Probe(song), 128);
    const QJsonObject v2 = MutagenTags(song).value(QStringLiteral("v2")).toObject();
    EXPECT_EQ(v2.value(QStringLiteral("title")).toString(), QStringLiteral("Stopped Halfway"));
    EXPECT_EQ(v2.value(QStringLiteral("album")).toString(), QStringLiteral("Session End"));
}

TEST_F(SessionEnd, CommandLineWhileTheWindowRunsIsRefusedAndChangesNothing)
{
    QueueForNextStart(FLargest, QStringLiteral("Window Song"));
    const SiteSong other = ReadSiteCatalog().first().FId != FLargest.FId ? ReadSiteCatalog().first()
                                                                         : ReadSiteCatalog().last();
    VelmaroProcess window;
    window.Start();
    ASSERT_TRUE(window.WaitForLine(QStringLiteral("velmaro: first page loaded"))) << window.Output().toStdString();

    const CliResult cli = RunProgram(QStringLiteral("velmaro-cli"),
                                     {QStringLiteral("download"), other.FId, QStringLiteral("--dir"), Music()}, EnvWith({}));
    ASSERT_TRUE(cli.finished);
    const QString err = cli.ErrText();
    EXPECT_EQ(cli.exitCode, 3) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("in use by velmaro (process %1)").arg(window.Pid()))) << err.toStdString();
    EXPECT_FALSE(FSite->ErrorOutput().contains(QStringLiteral("v=") + other.FId));

    Terminate(window);
    const QList<TStored> stored = Stored();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().Id, FLargest.FId);
    EXPECT_FALSE(Songs().contains(other.FId + QStringLiteral(".mp3")));
}

} // namespace
} // namespace velmaro::test
