#pragma once

#include "core/common/SettingLookup.h"
#include "core/download/DownloadDef.h"
#include "core/download/TaskFetch.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>

// The one owner of the download tasks' life, shared by the window, the command line and the
// tests: the task list file and its lock, the restore at start, the intake of new songs, the
// fetches, the conversion of each fetched file into the tagged song, the list saved shortly
// after every change, and the one shutdown that every way of ending the program goes through.
// Main thread only.
namespace velmaro {

class IUserPrompt;
class TCLSettings;
class TDownloadEvents;
class TDownloadItem;
class TMp3Converter;
class TMultiDownloader;
class TSongLibrary;
class TTaskIntake;
class TTaskListLock;

class TDownloadSession : public QObject {
    Q_OBJECT
public:
    // The bandwidth cap of all media fetches together in KiB/s (absent or 0: none); the
    // session starts with it, Manager().RateLimit() changes it while fetches run.
    static constexpr const char *KLimitRateSetting = "Settings.LimitRate";

    // strModuleFolder holds the conversion module; prompt (may be null) asks the session's
    // questions and tells about a missing module; appText gives the texts.
    TDownloadSession(TCLSettings &settings, IUserPrompt *prompt, TTextLookup appText,
                     const QString &strModuleFolder, QObject *parent = nullptr,
                     TTaskFetchFactory fetchFactory = {});
    // Shuts down first when that has not happened.
    ~TDownloadSession() override;

    TMultiDownloader &Manager() { return *FManager; }
    const TMultiDownloader &Manager() const { return *FManager; }
    TTaskIntake &Intake() { return *FIntake; }
    TMp3Converter &Converter() { return *FConverter; }
    TDownloadEvents &Events() { return *FEvents; }
    const TDownloadEvents &Events() const { return *FEvents; }
    // The songs made so far (the index in the user data folder); every song made and tagged
    // in this session is recorded there at once.
    TSongLibrary &Library() { return *FLibrary; }
    // The video ids of the tasks of the list whose song is still to come.
    QSet<QString> TaskVideoIds() const;

    enum class EOpen { Opened, HeldByOther, LockFailed };
    // Takes the list file for this process alone (a lock file beside it). Until then nothing
    // is read from it or written to it. HeldByOther: another running program has it (see
    // HolderPid and HolderProgram); LockFailed: the lock file cannot be made.
    EOpen Open(const QString &strListFile);
    bool IsOpen() const { return FOpen; }
    const QString &ListFile() const { return FListFile; }
    qint64 HolderPid() const { return FHolderPid; }
    // The holder's program name as it registered ("velmaro", "velmaro-cli"), or empty.
    const QString &HolderProgram() const { return FHolderProgram; }

    // Reads the opened list file. Songs fetched but never made (the program ended during
    // their conversion) are queued again to be converted. With bAsk, as the window does:
    // finished songs no longer on disk become failed and unfinished tasks are offered through
    // the prompt (continued or removed, see TTaskIntake::RestoreDownloadList); without, every
    // unfinished task stays queued for the caller to start.
    void Restore(bool bAsk);

    // A fetch or a conversion is running: ending now would cut it short.
    bool IsBusy() const;
    // The task's song is being converted or tagged.
    bool IsConverting(const TDownloadItem &item) const;

    // Writes the list now (a delayed save that was due is then not needed; one on its way is
    // waited for). False when it could not be written; listSaveFailed is raised as well.
    bool Save();
    // Changes are written this long after the first of them, together, on a worker thread: the
    // list is taken at once, the file written meanwhile.
    static constexpr int KSaveDelayMs = 1000;

    // Ends the session the one way for every road out of the program: running fetches stop
    // and keep their partial files for the next run, conversions in progress are given up with
    // their fetched media kept (their tasks are converted at the next start), songs already
    // converted get their tags, the list is saved, temporary files that no task needs go and
    // the list file is released. Asks nothing. Later calls do nothing and return the first
    // result: whether the list was saved (true when no list file was open).
    bool Shutdown();
    bool IsShutDown() const { return FShutDown; }

signals:
    // The list file could not be written (the old file stays as it was).
    void listSaveFailed(const QString &strListFile);

private:
    void ScheduleSave();
    void SaveInBackground();

    TCLSettings &FSettings;
    IUserPrompt *FPrompt;
    std::unique_ptr<TMultiDownloader> FManager;
    std::unique_ptr<TTaskIntake> FIntake;
    std::unique_ptr<TMp3Converter> FConverter;
    std::unique_ptr<TDownloadEvents> FEvents;
    std::unique_ptr<TTaskListLock> FLock;
    std::unique_ptr<TSongLibrary> FLibrary;
    QTimer FSaveTimer;
    QThreadPool FSavePool;   // one writer at a time
    bool FSaving = false;    // a background save is on its way
    bool FSaveAgain = false; // changes came while it was
    QString FListFile;
    QString FHolderProgram;
    qint64 FHolderPid = 0;
    bool FOpen = false;
    bool FShutDown = false;
    bool FShutdownSaved = true;
};

} // namespace velmaro
