// The download session without a window: the task limit a stored setting means, the list file
// written shortly after changes without an exit, a save that fails is reported and leaves the
// temporary files, and a second holder of the list is refused with the first one's name.
#include "core/download/DownloadItem.h"
#include "core/download/DownloadList.h"
#include "core/download/DownloadSession.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskIntake.h"
#include "core/frame/CLSettings.h"

#include "EventWait.h"
#include "QtPrinters.h"
#include "SettingsFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmaro;
using namespace velmaro::test;

namespace {

TEST(DownloadLimit, AbsentOrNonPositiveMeansTheDefault)
{
    const std::pair<int, int> cases[] = {{0, 5}, {-3, 5}, {1, 1}, {7, 7}};
    for (const auto &[stored, limit] : cases)
        EXPECT_EQ(TMultiDownloader::MaxTasksOf(stored), limit) << stored;
}

class DownloadSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSettings = std::make_unique<TCLSettings>(test::SettingsFoldersUnder(FDir.path()));
        FListFile = FDir.filePath(QStringLiteral("list/downloadlist.sav"));
        QDir().mkpath(QFileInfo(FListFile).path());
    }

    std::unique_ptr<TDownloadSession> MakeSession()
    {
        auto session = std::make_unique<TDownloadSession>(*FSettings, nullptr, TTextLookup(), QString());
        return session;
    }

    // Queues a song that is never fetched (the limit is 0); returns its temporary file.
    QString Queue(TDownloadSession &session, const QString &strId)
    {
        session.Manager().SetMaxTasks(0);
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = strId;
        info.Title = strId;
        session.Intake().PreparePaths(info, Song(strId));
        EXPECT_TRUE(session.Intake().AddDownloadTask(info, QStringLiteral("http://127.0.0.1:9/download?v=")));
        return info.TempPath;
    }

    QString Song(const QString &strId) const { return FDir.filePath(QStringLiteral("music/") + strId + QStringLiteral(".mp3")); }

    QStringList StoredIds() const
    {
        TDownloadList list;
        list.LoadFromFile(FListFile);
        QStringList ids;
        for (int i = 0; i < list.ItemCount(); ++i)
            ids << list.Items(i)->Comment.Value(QStringLiteral("Id"));
        return ids;
    }

    QTemporaryDir FDir;
    std::unique_ptr<TCLSettings> FSettings;
    QString FListFile;
};

TEST_F(DownloadSessionTest, NothingStoredRunsFiveTasksAtATime)
{
    EXPECT_EQ(MakeSession()->Manager().MaxTasks(), TMultiDownloader::KDefaultMaxTasks);
    FSettings->SetSettingInteger(QStringLiteral("Settings.MaxTasks"), 3);
    EXPECT_EQ(MakeSession()->Manager().MaxTasks(), 3);
}

TEST_F(DownloadSessionTest, ChangesAreWrittenSoonWithoutAnExit)
{
    auto session = MakeSession();
    ASSERT_EQ(session->Open(FListFile), TDownloadSession::EOpen::Opened);
    Queue(*session, QStringLiteral("a"));
    Queue(*session, QStringLiteral("b"));
    ASSERT_TRUE(WaitFor([&] { return StoredIds() == QStringList{QStringLiteral("a"), QStringLiteral("b")}; }, 10000));
    // A move and a removal are changes too.
    session->Manager().DownloadList().MoveDown(0);
    ASSERT_TRUE(WaitFor([&] { return StoredIds() == QStringList{QStringLiteral("b"), QStringLiteral("a")}; }, 10000));
    session->Manager().DownloadList().RemoveByIndex(0);
    ASSERT_TRUE(WaitFor([&] { return StoredIds() == QStringList{QStringLiteral("a")}; }, 10000));
}

TEST_F(DownloadSessionTest, FailedSaveIsReportedAndKeepsTheTemporaryFiles)
{
    auto session = MakeSession();
    ASSERT_EQ(session->Open(FListFile), TDownloadSession::EOpen::Opened);
    QStringList failed;
    QObject::connect(session.get(), &TDownloadSession::listSaveFailed, [&](const QString &strFile) { failed << strFile; });
    // A folder where the file should be: it cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(FListFile));
    const QString temp = Queue(*session, QStringLiteral("a"));
    QFile partial(temp);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("partial");
    partial.close();
    // Made: the task no longer needs its temporary file.
    session->Manager().DownloadList().Items(0)->SetDownloadState(KFinished);
    QDir().mkpath(QFileInfo(Song(QStringLiteral("a"))).path());
    QFile song(Song(QStringLiteral("a")));
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();

    EXPECT_FALSE(session->Save());
    EXPECT_EQ(failed, QStringList{FListFile});
    EXPECT_FALSE(session->Shutdown());
    EXPECT_FALSE(session->Shutdown());   // the first result, once
    // The list on disk (none here) may still need them: nothing is cleared.
    EXPECT_TRUE(QFileInfo::exists(temp));
}

TEST_F(DownloadSessionTest, SecondHolderIsRefusedUntilTheFirstShutsDown)
{
    auto first = MakeSession();
    ASSERT_EQ(first->Open(FListFile), TDownloadSession::EOpen::Opened);
    Queue(*first, QStringLiteral("a"));

    auto second = MakeSession();
    EXPECT_EQ(second->Open(FListFile), TDownloadSession::EOpen::HeldByOther);
    EXPECT_EQ(second->HolderPid(), QCoreApplication::applicationPid());
    EXPECT_EQ(second->HolderProgram(), QCoreApplication::applicationName());
    // Refused: it reads nothing and writes nothing.
    second->Restore(false);
    EXPECT_EQ(std::as_const(*second).Manager().DownloadList().ItemCount(), 0);
    EXPECT_TRUE(second->Shutdown());

    ASSERT_TRUE(first->Shutdown());
    EXPECT_EQ(StoredIds(), QStringList{QStringLiteral("a")});
    auto third = MakeSession();
    ASSERT_EQ(third->Open(FListFile), TDownloadSession::EOpen::Opened);
    third->Restore(false);
    EXPECT_EQ(std::as_const(*third).Manager().DownloadList().ItemCount(), 1);
}

} // namespace
