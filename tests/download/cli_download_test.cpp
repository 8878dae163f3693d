// velmaro-cli download and tasks as a user runs them, against the stand-in site.
#include "CliRunner.h"
#include "MediaTools.h"
#include "SiteSuite.h"
#include "TestEnv.h"

#include "core/download/TaskListLock.h"

#include "QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace velmaro;
using namespace velmaro::test;

namespace {

class CliDownload : public SiteSuite {
protected:
    static void SetUpTestSuite()
    {
        if (!StartSite())
            FAIL() << SiteUp().message();
        ids = SiteSongIds();
    }

    void SetUp() override
    {
        ASSERT_TRUE(SiteUp());
        program = dir.filePath(QStringLiteral("program"));
        QDir().mkpath(program);
        ASSERT_TRUE(QFile::copy(QDir(BinDir()).filePath(QStringLiteral("const.dat")), program + QStringLiteral("/const.dat")));
        SetSiteKeys({});
    }

    void SetSiteKeys(const QMap<QString, QString> &extra)
    {
        QString error;
        ASSERT_TRUE(FSite->WriteOemConstDat(program, extra, &error)) << error.toStdString();
    }

    QProcessEnvironment Env() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it)
            env.insert(it.key(), it.value());
        env.insert(QStringLiteral("VELMARO_PROGRAM_DIR"), program);
        env.insert(QStringLiteral("VELMARO_USER_DATA_DIR"), dir.filePath(QStringLiteral("userdata")));
        return env;
    }

    void Start(QProcess &process, const QStringList &args) { StartProgram(process, QStringLiteral("velmaro-cli"), args, Env()); }

    CliText Run(const QStringList &args) { return RunCli(args, Env()); }

    QString ListFile() const
    {
        // The per-user data folder override, as the settings store uses it.
        return dir.filePath(QStringLiteral("userdata/downloadlist.sav"));
    }

    static QStringList ids;
    QTemporaryDir dir;
    QString program;
    QMap<QString, QString> extraEnv;
};

QStringList CliDownload::ids;

} // namespace

TEST_F(CliDownload, FetchesTheSongsAndListsThem)
{
    const QString music = dir.filePath(QStringLiteral("music"));
    const CliText run = Run({QStringLiteral("download"), ids.at(0), ids.at(1), QStringLiteral("--title"), QStringLiteral("Blue Sky"),
                             QStringLiteral("--artist"), QStringLiteral("Ann"), QStringLiteral("--dir"), music,
                             QStringLiteral("--max-tasks"), QStringLiteral("1"), QStringLiteral("--bitrate"), QStringLiteral("192")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("100%"))) << run.err.toStdString();
    // Each song is printed once it is converted and tagged.
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    for (const QString &line : lines) {
        EXPECT_TRUE(line.startsWith(music + u'/')) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral(".mp3")));
        EXPECT_GT(QFileInfo(line).size(), 0);
    }

    const CliText tasks = Run({QStringLiteral("tasks")});
    ASSERT_EQ(tasks.exitCode, 0);
    EXPECT_EQ(tasks.out, QStringLiteral("0\t5\tBlue Sky\t%1/Blue Sky.mp3\n1\t5\tBlue Sky\t%1/(1)Blue Sky.mp3\n").arg(music));

    // The song again: the comment keeps what the user gave.
    const CliText again = Run({QStringLiteral("download"), ids.at(2), QStringLiteral("--dir"), music});
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(Run({QStringLiteral("tasks")}).out.contains(QStringLiteral("2\t5\t") + ids.at(2)));
}

TEST_F(CliDownload, AFirstRunPutsTheSongInTheMusicFolderAt192Kbit)
{
    // A user who never chose a folder or a rate: no --dir, no --bitrate, no setting.dat, and a
    // home without a music folder.
    const QString home = dir.filePath(QStringLiteral("newhome"));
    ASSERT_TRUE(QDir().mkpath(home));
    extraEnv = {{QStringLiteral("HOME"), home}, {QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")}};
    const CliText run = Run({QStringLiteral("download"), ids.at(0), QStringLiteral("--title"), QStringLiteral("First Song")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString song = home + QStringLiteral("/Music/First Song.mp3");
    EXPECT_EQ(run.out, song + u'\n');
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Desktop")));
    ExpectStereoMp3(Probe(song), 192);
}

TEST_F(CliDownload, FailedSongsGiveAFailingExit)
{
    SetSiteKeys({{QStringLiteral("FLVGetVideoURI"), FSite->Url(QStringLiteral("/fault/error/get_video?asv=3&video_id="))}});
    const CliText run = Run({QStringLiteral("download"), ids.at(3), QStringLiteral("--dir"), dir.filePath(QStringLiteral("music"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("failed"))) << run.err.toStdString();
    // Like closing the window, the end of the run stops every unfinished task: a failed one is
    // stored queued, so the next run tries it again.
    EXPECT_EQ(Run({QStringLiteral("tasks")}).out, QStringLiteral("0\t1\t%1\t%2/%1.mp3\n").arg(ids.at(3), dir.filePath(QStringLiteral("music"))));
}

TEST_F(CliDownload, ListThatCannotBeSavedGivesAFailingExit)
{
    // A folder where the list file should be: nothing can replace it.
    ASSERT_TRUE(QDir().mkpath(ListFile()));
    const CliText run = Run({QStringLiteral("download"), ids.at(0), QStringLiteral("--dir"), dir.filePath(QStringLiteral("music"))});
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QStringLiteral("the task list could not be saved: ") + ListFile()), 1) << run.err.toStdString();
}

TEST_F(CliDownload, OneProcessAtATimeAndKilledHoldersAreTakenOver)
{
    {
        TTaskListLock held(ListFile());
        ASSERT_TRUE(held.TryLock());
        const CliText refused = Run({QStringLiteral("download"), ids.at(4)});
        EXPECT_EQ(refused.exitCode, 3);
        EXPECT_TRUE(refused.err.contains(QStringLiteral("in use"))) << refused.err.toStdString();
        // Listing only reads the file, which is replaced whole: shown, with a word of warning.
        const CliText listed = Run({QStringLiteral("tasks")});
        EXPECT_EQ(listed.exitCode, 0);
        EXPECT_TRUE(listed.err.contains(QStringLiteral("in use"))) << listed.err.toStdString();
    }

    // A download killed while it fetches slow media leaves its lock behind.
    SetSiteKeys({{QStringLiteral("FLVGetVideoURI"), FSite->Url(QStringLiteral("/fault/slow-20000/get_video?asv=3&video_id="))}});
    QProcess slow;
    Start(slow, {QStringLiteral("download"), ids.at(5), QStringLiteral("--dir"), dir.filePath(QStringLiteral("music"))});
    ASSERT_TRUE(slow.waitForStarted());
    slow.setReadChannel(QProcess::StandardError); // the progress lines
    QByteArray err;
    while (!err.contains("%") && slow.waitForReadyRead(20000))
        err += slow.readAllStandardError();
    ASSERT_TRUE(err.contains("%")) << err.toStdString();
    ASSERT_FALSE(err.contains("100%")) << "still fetching when killed";
    ::kill(pid_t(slow.processId()), SIGKILL);
    slow.waitForFinished();
    EXPECT_TRUE(QFile::exists(ListFile() + QStringLiteral(".lock")));
    // Its song was saved queued before the fetch began.
    EXPECT_TRUE(Run({QStringLiteral("tasks")}).out.startsWith(QStringLiteral("0\t1\t") + ids.at(5)));

    SetSiteKeys({});
    const CliText next = Run({QStringLiteral("download"), ids.at(6), QStringLiteral("--dir"), dir.filePath(QStringLiteral("music"))});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    // The killed run's song is continued along with the new one.
    EXPECT_EQ(next.out.count(QStringLiteral(".mp3")), 2) << next.out.toStdString();
}

TEST(TaskListLock, TellsAHolderFromALockThatCannotBeMade)
{
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("downloadlist.sav"));
    TTaskListLock first(list);
    ASSERT_TRUE(first.TryLock());
    TTaskListLock second(list);
    EXPECT_FALSE(second.TryLock());
    EXPECT_TRUE(second.HeldByOther());
    EXPECT_EQ(second.HolderPid(), QCoreApplication::applicationPid());
    first.Unlock();
    EXPECT_TRUE(second.TryLock());

    // The folder of the list is a plain file: no lock, and nobody holds it.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TTaskListLock impossible(blocker.fileName() + QStringLiteral("/downloadlist.sav"));
    EXPECT_FALSE(impossible.TryLock());
    EXPECT_FALSE(impossible.HeldByOther());
}

TEST_F(CliDownload, UsageErrors)
{
    // Without ids the queue is continued; with nothing in it that is said, and no failure.
    const CliText nothing = Run({QStringLiteral("download")});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_TRUE(nothing.err.contains(QStringLiteral("no unfinished task"))) << nothing.err.toStdString();
    EXPECT_EQ(Run({QStringLiteral("download"), ids.at(0), QStringLiteral("--bitrate"), QStringLiteral("x")}).exitCode, 2);
    EXPECT_EQ(Run({QStringLiteral("download"), ids.at(0), QStringLiteral("--speed")}).exitCode, 2);
    EXPECT_EQ(Run({QStringLiteral("tasks"), QStringLiteral("extra")}).exitCode, 2);
    EXPECT_EQ(Run({QStringLiteral("tasks")}).out, QString()) << "no list yet: nothing";
}

// The bandwidth cap of a run: the setting, overridden by --limit-rate (0: none); a bad value is
// a usage error that changes nothing.
TEST_F(CliDownload, TheBandwidthCapComesFromTheSettingOrTheOption)
{
    const struct {
        const char *name;
        const char *setting; // nullptr: not set
        QStringList options;
        int exitCode;
        const char *capLine; // nullptr: none is said
    } cases[] = {
        {"NoCapAtFirst", nullptr, {}, 0, nullptr},
        {"TheSetting", "48", {}, 0, "all downloads together kept to 48 KiB/s"},
        {"TheOptionOverTheSetting", "48", {QStringLiteral("--limit-rate"), QStringLiteral("512")}, 0,
         "all downloads together kept to 512 KiB/s"},
        {"ZeroTakesTheCapAway", "48", {QStringLiteral("--limit-rate"), QStringLiteral("0")}, 0, nullptr},
        {"Negative", nullptr, {QStringLiteral("--limit-rate"), QStringLiteral("-5")}, 2, nullptr},
        {"NotANumber", nullptr, {QStringLiteral("--limit-rate"), QStringLiteral("fast")}, 2, nullptr},
        {"Missing", nullptr, {QStringLiteral("--limit-rate")}, 2, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath(QStringLiteral("userdata"))).removeRecursively();
        if (c.setting) {
            ASSERT_EQ(Run({QStringLiteral("config"), QStringLiteral("set"), QStringLiteral("Settings.LimitRate"),
                           QString::fromLatin1(c.setting)}).exitCode, 0);
        }
        const QString music = dir.filePath(QStringLiteral("music-%1").arg(QLatin1String(c.name)));
        const CliText run = Run(QStringList{QStringLiteral("download"), ids.at(1), QStringLiteral("--dir"), music} + c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(run.err.contains(QStringLiteral("kept to")), c.capLine != nullptr) << run.err.toStdString();
        if (c.capLine) {
            EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.capLine))) << run.err.toStdString();
        }
        if (c.exitCode == 0) {
            EXPECT_EQ(QDir(music).entryList({QStringLiteral("*.mp3")}, QDir::Files).size(), 1);
        } else {
            EXPECT_FALSE(QFile::exists(ListFile())) << "a usage error queues nothing";
        }
    }
}
