// The task intake: the queued task and its comment, free file names, the temporary folder,
// the restore at start and the status line.
#include "core/download/MultiDownloader.h"
#include "core/download/TaskIntake.h"
#include "core/frame/CLSettings.h"

#include "core/common/UserPrompt.h"

#include "QtPrinters.h"
#include "SettingsFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

using namespace velmaro;
using namespace std::literals;

namespace {

class TRecordingPrompt : public IUserPrompt {
public:
    PromptAnswer ShowMessage(const QString &strKey, const QString &, PromptButtons, PromptKind, int iShowAgainId) override
    {
        keys << strKey;
        showAgainIds << iShowAgainId;
        return answer;
    }
    QStringList keys;
    QList<int> showAgainIds;
    PromptAnswer answer = PromptAnswer::Ok;
};

// A QString of UTF-16 text that may hold NUL (a char literal would end there).
QString Q(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

void Touch(const QString &strPath)
{
    QDir().mkpath(QFileInfo(strPath).path());
    QFile file(strPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

class TaskIntake : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_unique<TCLSettings>(test::SettingsFoldersUnder(dir.path()));
        manager.SetMaxTasks(0); // queue only: nothing here fetches
        intake = std::make_unique<TTaskIntake>(manager, *settings, &prompt, nullptr);
    }

    TUrlInfo Song(const QString &strId, const QString &strTitle)
    {
        TUrlInfo info;
        info.Action = UA_DOWNLOAD;
        info.Id = strId;
        info.Title = strTitle;
        info.Long = 185;
        info.Bitrate = 192;
        intake->PreparePaths(info, music.filePath(strTitle + QStringLiteral(".mp3")));
        return info;
    }

    QTemporaryDir dir;
    QTemporaryDir music;
    std::unique_ptr<TCLSettings> settings;
    TMultiDownloader manager;
    TRecordingPrompt prompt;
    std::unique_ptr<TTaskIntake> intake;
};

} // namespace

TEST_F(TaskIntake, QueuesTheSongWithItsCommentInOrder)
{
    TUrlInfo info = Song(QStringLiteral("abc"), QStringLiteral("My Song"));
    info.SC_Key = QStringLiteral("my song");
    EXPECT_TRUE(intake->AddDownloadTask(info, QStringLiteral("http://127.0.0.1:1/download?v=")));
    TDownloadList &list = manager.DownloadList();
    ASSERT_EQ(list.ItemCount(), 1);
    TDownloadItem *item = list.Items(0);
    EXPECT_EQ(item->URL(), QStringLiteral("http://127.0.0.1:1/download?v=abc"));
    EXPECT_EQ(item->FileName, info.TempPath);
    EXPECT_EQ(item->OrgRedirectOptions, (TRedirOptions{true, KYouTube, QString()}));
    QStringList names;
    for (int i = 0; i < item->Comment.Count(); ++i)
        names << item->Comment.Name(i);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Action"), QStringLiteral("Id"), QStringLiteral("SC_Key"),
                                  QStringLiteral("Title"), QStringLiteral("Long"), QStringLiteral("SavePath"),
                                  QStringLiteral("Page"), QStringLiteral("ConvertType"), QStringLiteral("PId"),
                                  QStringLiteral("TempPath"), QStringLiteral("Bitrate")}))
        << "no Popularity, Artist or Album: empty values leave no line; numbers always do";
    EXPECT_EQ(item->Comment.Value(QStringLiteral("Page")), QStringLiteral("0"));
    EXPECT_EQ(item->Comment.Value(QStringLiteral("Action")), QStringLiteral("2"));
    EXPECT_EQ(item->Comment.Value(QStringLiteral("ConvertType")), QStringLiteral(".mp3"));

    // The same song again: refused, told, and scheduling still resumed.
    EXPECT_FALSE(intake->AddDownloadTask(info, QStringLiteral("http://127.0.0.1:1/download?v=")));
    EXPECT_EQ(prompt.keys, QStringList{QStringLiteral("MsgBox.TaskExists")});
    EXPECT_EQ(list.ItemCount(), 1);
}

TEST_F(TaskIntake, FreeNamesTakeANumberInFront)
{
    const QString song = music.filePath(QStringLiteral("Song.mp3"));
    Touch(song);
    const TUrlInfo first = Song(QStringLiteral("a"), QStringLiteral("Song"));
    EXPECT_EQ(first.SavePath, music.filePath(QStringLiteral("(1)Song.mp3"))) << "taken on disk";
    ASSERT_TRUE(intake->AddDownloadTask(first, QStringLiteral("http://h/?v=")));
    const TUrlInfo second = Song(QStringLiteral("b"), QStringLiteral("Song"));
    EXPECT_EQ(second.SavePath, music.filePath(QStringLiteral("(2)Song.mp3"))) << "taken by a queued task";

    // The temporary file is the final name + ".mtd" in the temporary folder, numbered when taken.
    const QString temp = settings->GetSettingString(QStringLiteral("TemporaryDir"));
    EXPECT_EQ(temp, settings->UserDataPath() + QStringLiteral("Downloading"));
    EXPECT_EQ(first.TempPath, temp + QStringLiteral("/(1)Song.mp3.mtd"));
    Touch(temp + QStringLiteral("/(2)Song.mp3.mtd"));
    const TUrlInfo third = Song(QStringLiteral("c"), QStringLiteral("Song"));
    EXPECT_EQ(third.TempPath, temp + QStringLiteral("/(1)(2)Song.mp3.mtd"));
}

// Whatever name reaches the intake, the free-name check and the file the task writes are
// the same file, and a user's file by the cut name is never the one chosen.
TEST_F(TaskIntake, UnsafeNamesNeverLandOnAUsersFile)
{
    const struct {
        const char *name;
        QString file;      // the file name handed in
        QString userFile;  // a file of the user's in the folder
        QString saved;     // the song's file name
    } cases[] = {
        {"Nul", Q(u"notes.txt\0 whatever.mp3"sv), QStringLiteral("notes.txt"), QStringLiteral("notes.txt whatever.mp3")},
        {"NulAtTheCut", Q(u"notes.txt\0.mp3"sv), QStringLiteral("notes.txt.mp3"), QStringLiteral("(1)notes.txt.mp3")},
        {"Controls", Q(u"a\x1b[0m\x7f\u0085" u"b.mp3"), QStringLiteral("a[0mb.mp3"), QStringLiteral("(1)a[0mb.mp3")},
        {"RightToLeft", Q(u"x\u202e" u"3pm.exe.mp3"), QStringLiteral("x3pm.exe.mp3"),
         QStringLiteral("(1)x3pm.exe.mp3")},
        {"Backslash", QStringLiteral("..\\..\\song.mp3"), QStringLiteral("....song.mp3"),
         QStringLiteral("(1)....song.mp3")},
        {"OnlyControls", Q(u"\x01\x02"), QStringLiteral("undefined"), QStringLiteral("(1)undefined")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString user = QDir(folder.path()).filePath(c.userFile);
        {
            QFile file(user);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the user's own file");
        }
        TUrlInfo info;
        info.Id = QStringLiteral("id");
        intake->PreparePaths(info, folder.path() + u'/' + c.file);
        EXPECT_EQ(info.SavePath, QDir(folder.path()).filePath(c.saved));
        EXPECT_FALSE(QFileInfo(info.TempPath).fileName().contains(QChar(0)));
        // Writing the song where the task says never touches the user's file.
        {
            QFile song(info.SavePath);
            ASSERT_TRUE(song.open(QIODevice::WriteOnly | QIODevice::NewOnly));
            song.write("MP3 data");
        }
        QFile check(user);
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        EXPECT_EQ(check.readAll(), QByteArray("the user's own file"));
    }
}

// A link that leads nowhere counts as taken: writing through it would make a file where it
// points.
TEST_F(TaskIntake, ADanglingLinkIsATakenName)
{
    const QString link = music.filePath(QStringLiteral("Song.mp3"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere.mp3")), link));
    EXPECT_EQ(Song(QStringLiteral("a"), QStringLiteral("Song")).SavePath, music.filePath(QStringLiteral("(1)Song.mp3")));
}

TEST_F(TaskIntake, SameNamesForOtherFoldersGetTheirOwnTemporaryFile)
{
    // Song.mp3 for two folders: one temporary folder, so the second temporary name is numbered
    // instead of the list refusing the second song as already queued.
    TUrlInfo first = Song(QStringLiteral("a"), QStringLiteral("Song"));
    ASSERT_TRUE(intake->AddDownloadTask(first, QStringLiteral("http://h/?v=")));
    QTemporaryDir elsewhere;
    TUrlInfo second = first;
    second.Id = QStringLiteral("b");
    intake->PreparePaths(second, elsewhere.filePath(QStringLiteral("Song.mp3")));
    EXPECT_EQ(second.SavePath, elsewhere.filePath(QStringLiteral("Song.mp3")));
    EXPECT_EQ(QFileInfo(second.TempPath).fileName(), QStringLiteral("(1)Song.mp3.mtd"));
    EXPECT_TRUE(intake->AddDownloadTask(second, QStringLiteral("http://h/?v=")));
    EXPECT_TRUE(prompt.keys.isEmpty());
    EXPECT_EQ(manager.DownloadList().ItemCount(), 2);
}

TEST_F(TaskIntake, ClearingTheTemporaryFolderKeepsOtherFiles)
{
    // The setting points at a folder that also holds the user's own files.
    const QString folder = dir.filePath(QStringLiteral("mine"));
    settings->SetSettingstring(QStringLiteral("TemporaryDir"), folder);
    Touch(folder + QStringLiteral("/a.mp3.mtd"));
    Touch(folder + QStringLiteral("/notes.txt"));
    Touch(folder + QStringLiteral("/photos/holiday.jpg"));
    Touch(folder + QStringLiteral("/photos/b.mp3.mtd"));
    intake->ClearTemporaryDir();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/a.mp3.mtd")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/notes.txt")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/photos/holiday.jpg")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/photos/b.mp3.mtd"))) << "subfolders are not the program's";
}

// The partial file of a task that is still to run (and its resume note) stays for the task to
// continue; so does the fetched file of a finished task whose song was never made. Files of
// finished songs, and of no task at all, go.
TEST_F(TaskIntake, ClearingTheTemporaryFolderKeepsWhatTasksStillNeed)
{
    const QString folder = intake->GetTemporaryDir();
    const QString music = dir.filePath(QStringLiteral("music"));
    Touch(music + QStringLiteral("/made.mp3"));
    const struct {
        const char *file;
        EDownloadState state;
        const char *song;
        bool kept;
    } cases[] = {
        {"queued.mp3.mtd", KReady, "queued.mp3", true},
        {"failed.mp3.mtd", KFailed, "failed.mp3", true},
        {"fetched.mp3.mtd", KFinished, "fetched.mp3", true}, // its song was never made
        {"made.mp3.mtd", KFinished, "made.mp3", false},
    };
    for (const auto &c : cases) {
        const QString file = folder + QString::fromLatin1(c.file);
        ASSERT_TRUE(manager.Append(QStringLiteral("http://h/?v=") + QString::fromLatin1(c.file), file, true, KYouTube, QString()));
        TDownloadItem *item = manager.DownloadList().Items(manager.DownloadList().ItemCount() - 1);
        item->Comment.SetValue(QStringLiteral("SavePath"), music + u'/' + QString::fromLatin1(c.song));
        item->SetDownloadState(c.state);
        Touch(file);
        Touch(file + QStringLiteral(".resume"));
    }
    Touch(folder + QStringLiteral("orphan.mp3.mtd"));
    Touch(folder + QStringLiteral("orphan.mp3.mtd.resume"));
    intake->ClearTemporaryDir();
    for (const auto &c : cases) {
        const QString file = folder + QString::fromLatin1(c.file);
        EXPECT_EQ(QFile::exists(file), c.kept) << c.file;
        EXPECT_EQ(QFile::exists(file + QStringLiteral(".resume")), c.kept) << c.file;
    }
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("orphan.mp3.mtd")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("orphan.mp3.mtd.resume")));
}

TEST_F(TaskIntake, StatusLineCountsRunningTasks)
{
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(manager.Append(QStringLiteral("http://h/%1").arg(i), QStringLiteral("/t/%1").arg(i), false, KDirect, QString()));
    TDownloadList &list = manager.DownloadList();
    EXPECT_EQ(intake->StatusInfoText(), QStringLiteral("Info.NoTask"));
    // First, while the others are queued: a finished task makes the manager schedule.
    list.Items(4)->SetDownloadState(KFinished);
    list.Items(0)->SetDownloadState(KDownloading);
    EXPECT_EQ(intake->StatusInfoText(), QStringLiteral("Info.OneTask"));
    list.Items(1)->SetDownloadState(KBeforeConnecting);
    list.Items(2)->SetDownloadState(KNone);
    list.Items(3)->SetDownloadState(KFailed);
    TTaskIntake texts(manager, *settings, nullptr, [](const QString &key) {
        return key == QStringLiteral("Info.MultiTask") ? QStringLiteral("%d tasks are running.") : key;
    });
    EXPECT_EQ(texts.StatusInfoText(), QStringLiteral("3 tasks are running."));
}

struct TRestoreCase {
    const char *name;
    int storedAnswer;      // show-again answer 24 (1: ask)
    PromptAnswer reply;
    bool asked;
    int tasksLeft;
};

class RestoreDownloadList : public TaskIntake, public ::testing::WithParamInterface<TRestoreCase> {};

TEST_P(RestoreDownloadList, ContinuesOrDropsUnfinishedTasks)
{
    const TRestoreCase &c = GetParam();
    const QString file = dir.filePath(QStringLiteral("userdata/downloadlist.sav"));
    {
        TMultiDownloader saved;
        saved.SetMaxTasks(0);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(saved.Append(QStringLiteral("http://h/%1").arg(i), QStringLiteral("/t/%1").arg(i), false, KDirect, QString()));
        saved.DownloadList().Items(1)->SetDownloadState(KFinished);
        ASSERT_TRUE(saved.DownloadList().SaveToFile(file));
    }
    if (c.storedAnswer != 1)
        settings->SetMessageShowAgainResult(TTaskIntake::KContinueLastTaskId, c.storedAnswer);
    prompt.answer = c.reply;
    intake->RestoreDownloadList(file);
    EXPECT_EQ(prompt.keys.size(), c.asked ? 1 : 0);
    if (c.asked) {
        EXPECT_EQ(prompt.showAgainIds.first(), 24);
    }
    EXPECT_EQ(manager.DownloadList().ItemCount(), c.tasksLeft);
}

INSTANTIATE_TEST_SUITE_P(Answers, RestoreDownloadList,
                         ::testing::Values(TRestoreCase{"AskedAndContinued", 1, PromptAnswer::Ok, true, 3},
                                           TRestoreCase{"AskedAndDropped", 1, PromptAnswer::Cancel, true, 1},
                                           TRestoreCase{"OptionOff", 2, PromptAnswer::Ok, false, 1}),
                         [](const auto &info) { return std::string(info.param.name); });
