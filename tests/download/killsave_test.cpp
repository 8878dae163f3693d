// A save of the task list killed at any moment leaves the old list or the new one, never a mix.
#include "core/download/MultiDownloader.h"

#include "QtPrinters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace velmaro;

namespace {

constexpr int KTasks = 2000;
const char *const KLoopVariable = "VELMARO_TEST_SAVE_LOOP";

// Two versions of the list that differ in every task.
void FillList(TMultiDownloader &manager, const QString &strVersion)
{
    manager.SetMaxTasks(0);
    TDownloadList &list = manager.DownloadList();
    list.ClearAll();
    for (int i = 0; i < KTasks; ++i) {
        manager.Append(QStringLiteral("http://127.0.0.1:1/download?v=%1").arg(i), QStringLiteral("/t/%1.mtd").arg(i), true,
                       KYouTube, QString());
        list.Items(i)->Comment.Lines() = {QStringLiteral("Title=Song %1, version %2").arg(i).arg(strVersion),
                                          QStringLiteral("Version=") + strVersion};
    }
}

} // namespace

// Run as a child by the test below: saves the two versions by turns until it is killed.
TEST(TaskListSaveChild, SavesInALoop)
{
    const QString file = qEnvironmentVariable(KLoopVariable);
    if (file.isEmpty())
        GTEST_SKIP() << "only as the child of KillDuringSaveLeavesALoadableFile";
    TMultiDownloader a, b;
    FillList(a, QStringLiteral("A"));
    FillList(b, QStringLiteral("B"));
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; timer.elapsed() < 180000; ++round) {
        ASSERT_TRUE((round % 2 ? b : a).DownloadList().SaveToFile(file));
        std::printf("saved %d\n", round);
        std::fflush(stdout);
    }
}

TEST(TaskListSave, KillDuringSaveLeavesALoadableFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("downloadlist.sav"));
    for (int kill = 0; kill < 4; ++kill) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(KLoopVariable), file);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TaskListSaveChild.*")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Wait for a first complete save, then kill somewhere in a later one.
        QByteArray output;
        while (!output.contains("saved") && child.waitForReadyRead(90000))
            output += child.readAllStandardOutput();
        ASSERT_TRUE(output.contains("saved"));
        QThread::msleep(QRandomGenerator::global()->bounded(5, 200));
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));

        TMultiDownloader loaded;
        loaded.SetMaxTasks(0);
        loaded.DownloadList().LoadFromFile(file);
        TDownloadList &list = loaded.DownloadList();
        ASSERT_EQ(list.ItemCount(), KTasks);
        const QString version = list.Items(0)->Comment.Value(QStringLiteral("Version"));
        ASSERT_TRUE(version == QStringLiteral("A") || version == QStringLiteral("B"));
        for (int i = 0; i < KTasks; ++i)
            ASSERT_EQ(list.Items(i)->Comment.Value(QStringLiteral("Version")), version) << "task " << i;
        EXPECT_EQ(list.Items(KTasks - 1)->Comment.Value(QStringLiteral("Title")),
                  QStringLiteral("Song %1, version %2").arg(KTasks - 1).arg(version));
    }
}
