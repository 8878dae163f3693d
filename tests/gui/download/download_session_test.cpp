// The window's list through the ends of a run: a queued song is in the list file within about
// a second without any exit (what a kill -9 leaves behind), Exit asks while a song is being
// converted, Remove and Clear Completed leave a converting song alone until it is tagged, and
// a song cut off in its conversion by the program's end is made at the next start.
#include "DownloadWindowFixture.h"
#include "MediaTools.h"
#include "Screenshots.h"

#include "core/download/DownloadEvents.h"
#include "core/download/DownloadList.h"
#include "gui/download/DownloadListModel.h"
#include "core/download/DownloadSession.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskListLock.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace velmaro::test {
namespace {

class DownloadSessionEnd : public DownloadWindow {
protected:
    QStringList StoredSavePaths() const
    {
        TDownloadList stored;
        stored.LoadFromFile(ListFile());
        QStringList paths;
        for (int i = 0; i < stored.ItemCount(); ++i)
            paths << stored.Items(i)->Comment.Value(QStringLiteral("SavePath"));
        return paths;
    }
    QString Song(const QString &strName) const { return QDir(MusicDir()).filePath(strName + QStringLiteral(".mp3")); }
    bool Converting() const { return FRelay->Events().PendingCount() > 0; }
    QString Title(const QString &strSong) const
    {
        return MutagenTags(strSong).value(QStringLiteral("v2")).toObject().value(QStringLiteral("title")).toString();
    }
};

TEST_F(DownloadSessionEnd, QueuedSongIsInTheListFileWithoutAnExitAndComesBackAtTheNextStart)
{
    FRelay->RestoreDownloadList(ListFile());
    FRelay->Manager().SetMaxTasks(0);   // stays queued: only the list file is looked at
    ASSERT_TRUE(Queue(0, QStringLiteral("Queued Before A Kill")));
    const QString song = Song(QStringLiteral("Queued Before A Kill"));
    // Written while the program runs on: what a kill -9 at this moment leaves behind.
    ASSERT_TRUE(WaitFor([&] { return StoredSavePaths() == QStringList{song}; }, 10000));
    QFile file(ListFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray killed = file.readAll();
    file.close();

    // The next start finds the list as the killed program left it.
    FRelay.reset();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(killed);
    file.close();
    MakeRelay();
    ASSERT_TRUE(FRelay->RestoreDownloadList(ListFile()));
    ASSERT_EQ(FRelay->Model().RowCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return AllEnded(); }, 120000));
    EXPECT_EQ(Status(0), QStringLiteral("Finished"));
    EXPECT_EQ(Title(song), QStringLiteral("Queued Before A Kill"));
}

TEST_F(DownloadSessionEnd, ConvertingSongMakesExitAskAndKeepsItsTaskUntilTagged)
{
    FRelay->RestoreDownloadList(ListFile());
    ASSERT_TRUE(Queue(1, QStringLiteral("Being Made")));
    const QString song = Song(QStringLiteral("Being Made"));
    ASSERT_TRUE(WaitFor([&] { return Converting(); }, 120000));
    // Nothing is fetched any more; only the conversion runs. Events are not processed below
    // until the wait at the end, so the conversion is still running throughout.
    EXPECT_FALSE(FRelay->Manager().IsDownloading());
    FPrompt.Answers[QStringLiteral("MsgBox.TerminateDown")] = PromptAnswer::Cancel;
    EXPECT_FALSE(CloseQuery());
    EXPECT_EQ(FPrompt.Keys, QStringList{QStringLiteral("MsgBox.TerminateDown")});
    EXPECT_TRUE(FRelay->Model().RowConverting(0));

    FRelay->View()->SelectRow(0);
    SaveScreenshot(FHost->Window.get(), QStringLiteral("download_list_converting"));
    EXPECT_FALSE(FHost->Actions.actRemoveTask->isEnabled());
    FRelay->RemoveTask();          // as if triggered all the same
    FRelay->ClearFinishedTask();
    EXPECT_EQ(FRelay->Model().RowCount(), 1);
    EXPECT_EQ(std::as_const(FRelay->Manager()).DownloadList().ItemCount(), 1);

    ASSERT_TRUE(WaitFor([&] { return AllEnded(); }, 120000));
    EXPECT_EQ(Status(0), QStringLiteral("Finished"));
    EXPECT_EQ(Title(song), QStringLiteral("Being Made"));
    FRelay->View()->SelectRow(0);
    EXPECT_TRUE(FHost->Actions.actRemoveTask->isEnabled());
}

TEST_F(DownloadSessionEnd, SongCutOffInItsConversionIsMadeAtTheNextStart)
{
    FRelay->RestoreDownloadList(ListFile());
    ASSERT_TRUE(Queue(2, QStringLiteral("Cut Off")));
    const QString song = Song(QStringLiteral("Cut Off"));
    ASSERT_TRUE(WaitFor([&] { return Converting(); }, 120000));
    // The end a signal or the desktop's log-out takes: no question.
    ASSERT_TRUE(FRelay->Shutdown());
    EXPECT_TRUE(FPrompt.Keys.isEmpty());
    // Either the conversion was cut off and no song is there, or it had just ended and the
    // song has its tags: never a bare song.
    if (QFileInfo::exists(song)) {
        EXPECT_EQ(Title(song), QStringLiteral("Cut Off"));
    }

    MakeRelay();
    ASSERT_TRUE(FRelay->RestoreDownloadList(ListFile()));
    ASSERT_EQ(FRelay->Model().RowCount(), 1);
    ASSERT_TRUE(WaitFor([&] { return AllEnded() && Status(0) == QStringLiteral("Finished"); }, 120000))
        << Status(0).toStdString();
    EXPECT_EQ(Title(song), QStringLiteral("Cut Off"));
    EXPECT_EQ(QDir(MusicDir()).entryList({QStringLiteral("*.mp3")}, QDir::Files), QStringList{QStringLiteral("Cut Off.mp3")});
}

TEST_F(DownloadSessionEnd, ListThatCannotBeSavedIsReported)
{
    // A folder where the list file should be: nothing can replace it.
    ASSERT_TRUE(QDir().mkpath(ListFile()));
    ASSERT_TRUE(FRelay->RestoreDownloadList(ListFile()));
    FRelay->Manager().SetMaxTasks(0);
    ASSERT_TRUE(Queue(0, QStringLiteral("Not Kept")));
    ASSERT_TRUE(WaitFor([&] { return FPrompt.Keys.contains(QStringLiteral("MsgBox.ListSaveFailed")); }, 10000));
    // Told once while it runs, and again when it ends.
    ASSERT_TRUE(CloseQuery());
    EXPECT_EQ(FPrompt.Keys.count(QStringLiteral("MsgBox.ListSaveFailed")), 2);
}

TEST_F(DownloadSessionEnd, ListHeldByAnotherProgramIsLeftAlone)
{
    TTaskListLock other(ListFile());
    ASSERT_TRUE(other.TryLock());
    EXPECT_FALSE(FRelay->RestoreDownloadList(ListFile()));
    EXPECT_TRUE(FPrompt.Keys.contains(QStringLiteral("MsgBox.ListInUse")));
    FRelay->Manager().SetMaxTasks(0);
    ASSERT_TRUE(Queue(0, QStringLiteral("Window Only")));
    ASSERT_TRUE(CloseQuery());
    EXPECT_FALSE(QFileInfo::exists(ListFile()));
}

} // namespace
} // namespace velmaro::test
