/*
 * Builds the state that a later start of the program finds. StartSuite runs once per suite: it
 * starts the site and makes a program folder pointing at it, keeping any failure's message in
 * FStartError. SetUp gives each test settings over that folder, with user and common data in the
 * test's own temporary folder and the continue question already answered. QueueForNextStart needs
 * SetUp to have run first, since it uses FSettings and FListFile: it opens the list file through a
 * download session that may run no task, adds each song, and shuts the session down.
 */
#include "NextStartSuite.h"

#include "TestEnv.h"

#include "core/download/DownloadSession.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskIntake.h"

#include <QDir>

namespace velmaro::test {

void NextStartSuite::StartSuite(const QStringList &extraArgs, const QString &strFolder)
{
    // Without a running site there is nothing for the program folder to point at, so nothing more
    // is made.
    if (!StartSite(extraArgs))
        return;
    FProgram = IsolatedRoot() + u'/' + strFolder;
    // The assertion's message is kept as text, for the tests to report.
    if (const ::testing::AssertionResult made = MakeSiteProgramFolder(*FSite, FProgram); !made)
        FStartError = QString::fromUtf8(made.message());
}

void NextStartSuite::SetUp()
{
    ASSERT_TRUE(SiteUp());
    TCLSettingsFolders folders;
    folders.FProgramFolder = FProgram;
    folders.FUserDataOverride = UserData();
    folders.FCommonDataOverride = CommonData();
    // The program folder is shared by the suite, but user and common data are this test's own, so
    // no test sees another's list file or settings.
    FSettings = std::make_unique<TCLSettings>(folders);
    FListFile = QDir(FSettings->UserDataPath()).filePath(QStringLiteral("downloadlist.sav"));
    // The songs of a list from an earlier run are continued without the question: the next
    // start is what these suites are about.
    FSettings->SetMessageShowAgainFlag(TTaskIntake::KContinueLastTaskId, false);
    FSettings->SetMessageShowAgainResult(TTaskIntake::KContinueLastTaskId, 1);
}

TUrlInfo NextStartSuite::Song(const SiteSong &song, const QString &strTitle, const QString &strAlbum)
{
    TUrlInfo info;
    info.Action = UA_DOWNLOAD;
    info.Id = song.FId;
    info.Title = strTitle;
    info.Artist = song.FArtist;
    info.Album = strAlbum;
    return info;
}

QStringList NextStartSuite::QueueForNextStart(QList<QPair<TUrlInfo, QString>> songs)
{
    TDownloadSession session(*FSettings, nullptr, {}, BinDir());
    session.Manager().SetMaxTasks(0); // queued, not run
    // Any result but Opened fails the test, and nothing is queued.
    if (session.Open(FListFile) != TDownloadSession::EOpen::Opened) {
        ADD_FAILURE() << "the task list was not opened: " << FListFile.toStdString();
        return {};
    }
    session.Restore(false);
    QStringList temporary;
    for (auto &song : songs) {
        session.Intake().PreparePaths(song.first, song.second);
        EXPECT_TRUE(session.Intake().AddDownloadTask(song.first, FSettings->GetSettingString(QStringLiteral("DownloadURL"))));
        // Temporary paths are read after the task is added, in the order the songs were given.
        temporary << song.first.TempPath;
    }
    // A failed shutdown is a test failure, but the paths gathered are still returned.
    EXPECT_TRUE(session.Shutdown());
    return temporary;
}

} // namespace velmaro::test
