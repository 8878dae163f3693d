#pragma once

#include "core/song/UrlInfo.h"

#include <QString>
#include <QStringList>

#include <functional>

// The road from a chosen song to a queued download task, shared by the window and the command
// line: the task's addresses and comment, its free file names, the temporary folder, the
// restore of the saved list at start and the status line text. Main thread only.
namespace velmaro {

class IUserPrompt;
class TCLSettings;
class TDownloadItem;
class TDownloadList;
class TMultiDownloader;

// Whether a task still needs its fetched (or partial) file: it is unfinished, or finished while
// its song was never made.
bool TaskNeedsItsFile(const TDownloadItem &item);
// The program's temporary files in strFolder (".mtd" files and the notes beside them) that no
// task of list needs; absolute paths.
QStringList TemporaryFilesToClear(const QString &strFolder, const TDownloadList &list);

// The save path with its file name freed of control characters and direction overrides (a
// NUL would end the name early, so that the check for a free name and the file written
// would be two different files); an empty name, "." or ".." becomes "undefined". The folder
// is the user's choice and stays as given.
QString SafeSavePath(const QString &strSavePath);

// Whether a task of the list is to make its song at strPath.
bool IsSavePathInList(const TDownloadList &list, const QString &strPath);
// aFilePath, or "(n)" + its file name in its folder for the first n that is free: nothing on
// disk by that name (a link that leads nowhere counts), no task's SavePath, and with
// bTemporary no task's file either. A user's file is never the name given.
QString FreeFileName(const QString &aFilePath, const TDownloadList &list, bool bTemporary);

class TTaskIntake {
public:
    using TTextLookup = std::function<QString(const QString &strKey)>;

    // prompt and appText may be empty (then nothing is shown and texts are the keys).
    TTaskIntake(TMultiDownloader &manager, TCLSettings &settings, IUserPrompt *prompt,
                TTextLookup appText);

    // Fills in the paths of a song about to be queued: SavePath is the free name of
    // SafeSavePath(strSavePath), ConvertType ".mp3", TempPath the free name of the temporary folder + the
    // file name of SavePath + ".mtd" that no task of the list uses either.
    void PreparePaths(TUrlInfo &info, const QString &strSavePath);

    // Appends the task (address strDownloadURL + Id, the temporary file, the video-site
    // redirect step) with the song in its comment, tells the user when it is already queued,
    // and resumes scheduling in both cases. True when the task was queued.
    bool AddDownloadTask(const TUrlInfo &info, const QString &strDownloadURL);

    // aFilePath, or "(n)" + its file name in its folder for the first n that is neither on
    // disk nor the SavePath of a task.
    QString FixFileName(const QString &aFilePath) const;
    bool IsSavePathInList(const QString &strPath) const;

    // The temporary folder (setting TemporaryDir, else the user data folder + "Downloading"),
    // created and written back into the setting; ends in "/".
    QString GetTemporaryDir();
    // Deletes the program's own temporary files there (".mtd" files and the notes beside
    // them) that no task of the list still needs (TemporaryFilesToClear): a partial file of an
    // unfinished task stays, so that the task continues it. Other files and folders are left
    // alone. The close sequence calls it after the tasks are stopped and the list is saved.
    void ClearTemporaryDir();

    // Loads the saved list from strListFile. With unfinished tasks: asks whether to continue
    // them (show-again number 24) when the stored answer allows, then resumes them or removes
    // them. Returns whether the tasks were resumed.
    bool RestoreDownloadList(const QString &strListFile);

    // "No task.", "1 task is running." or the count text, by the running tasks.
    QString StatusInfoText() const;

    static constexpr int KContinueLastTaskId = 24;

private:
    QString Text(const QString &strKey) const;
    // FixFileName; for a temporary file also past the files of the tasks in the list.
    QString FreeName(const QString &aFilePath, bool bTemporary) const;

    TMultiDownloader &FManager;
    TCLSettings &FSettings;
    IUserPrompt *FPrompt;
    TTextLookup FAppText;
};

} // namespace velmaro
