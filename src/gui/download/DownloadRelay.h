#pragma once

#include "gui/download/DownloadListView.h"
#include "core/song/UrlInfo.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace velmaro {

class TDownloadItem;
class TCLEngine;
class TDownloadEvents;
class TDownloadListModel;
class TDownloadSession;
class TMultiDownloader;
class TTaskIntake;
class TfrmPrepareDownload;

// The window's side of the downloads: shows the download session's tasks in the list rows,
// turns the dialog's answer into a queued song, carries out the task actions of the list's
// menu and tells the user what the session reports. The session owns the tasks' life (the
// same one the command line uses). Main thread.
class TDownloadRelay : public QObject {
    Q_OBJECT
public:
    // window is the main window (dialog owner, activity for the tray notice); strModuleFolder
    // holds the conversion module. This one owns its download session.
    TDownloadRelay(TCLEngine &engine, TDownloadActions actions, const QString &strModuleFolder,
                   QWidget *window, QObject *parent = nullptr);
    // With the main window's session (it outlives the relay).
    TDownloadRelay(TCLEngine &engine, TDownloadSession &session, TDownloadActions actions, QWidget *window,
                   QObject *parent = nullptr);
    ~TDownloadRelay() override;

    TDownloadSession &Session() { return *FSession; }
    TMultiDownloader &Manager();
    TTaskIntake &Intake();
    TDownloadEvents &Events();
    TDownloadListModel &Model() { return *FModel; }
    TfrmDownloadList *View() { return FView; }
    const TDownloadActions &Actions() const { return FActions; }

    // The download dialog for the song, then its task. True when the dialog was confirmed
    // (the task may still have been refused as one already in the list). While the dialog is
    // open a further call only brings it forward and gives false: one dialog at a time.
    bool Download(const TUrlInfo &info);
    // What the dialog's answer turns into: paths, bitrate, the task, the refreshed list.
    // iRateIndex is the dialog's rate box index.
    bool QueueSong(TUrlInfo info, const QString &strSavePath, int iRateIndex);
    // Takes strListFile for this process, loads it and asks about unfinished tasks. When
    // another program holds the list, the user is told which, and the window works without
    // the list file (nothing is read from it or written to it). False then.
    bool RestoreDownloadList(const QString &strListFile);
    // Exit's question while a song is fetched or converted; Ok (or nothing running) goes on.
    bool ConfirmExit();
    // The session's one shutdown; a list that could not be saved is reported. True when saved.
    bool Shutdown();
    void RefreshList();

    // The task actions of the list.
    void OpenFile();
    void OpenContainingFolder();
    void Restart();
    void RemoveTask();
    void MoveUp();
    void MoveDown();
    void ClearFinishedTask();
    void ClearAll();

    // Opens a file or folder the desktop's way; tests put their own here.
    std::function<bool(const QString &strPath)> OpenPath;
    // Called with each dialog before it is shown (tests fill and accept it there); the
    // dialog's own exec() runs when this is empty.
    std::function<int(TfrmPrepareDownload &dialog)> RunDialog;
    // The service address that precedes a song's id (the DownloadURL setting by default).
    std::function<QString()> DownloadURL;

    static constexpr int KNoticeDelayMs = 3000;
    // The bitrate of a rate box index (0..4), or iDefault for any other index.
    static int BitrateOfIndex(int iIndex, int iDefault);

signals:
    // The status line text changed ("No task.", "1 task is running." ...).
    void StatusTextChanged(const QString &strText);
    // One notice for the songs that finished while the window was hidden or inactive.
    void SongsFinishedNotice(const QString &strTitle, const QString &strText);
    // One notice for each song that failed while the window was hidden or inactive (sent with
    // the songs that finished at about the same time).
    void SongFailedNotice(const QString &strTitle, const QString &strText);
    // A task was queued or restored and Settings.ShowListWhenAddTask asks for the list.
    void ShowListRequested();

private:
    QString Text(const QString &strKey) const;
    void UpdateStatusInfo();
    void SongReady(const QString &strFileName, bool bTagged, quint64 iTaskId);
    void FlushNotice();
    void TaskFailed(int iIndex);
    void FlushFailedNotices();
    bool IsAway() const;

    // The selected task, or null; its row is in *pRow.
    TDownloadItem *SelectedTask(int *pRow = nullptr);
    void ReportSaveFailed(const QString &strListFile);

    TCLEngine &FEngine;
    TDownloadActions FActions;
    QPointer<QWidget> FWindow;
    void Init();

    std::unique_ptr<TDownloadSession> FOwnedSession;
    TDownloadSession *FSession = nullptr;
    TMultiDownloader *FManager = nullptr;
    TTaskIntake *FIntake = nullptr;
    TDownloadEvents *FEvents = nullptr;
    std::unique_ptr<TDownloadListModel> FModel;
    QPointer<TfrmDownloadList> FView;
    bool FSaveFailShown = false;
    QPointer<TfrmPrepareDownload> FOpenDialog;
    QStringList FNoticeSongs;
    QList<quint64> FNoticeFailed; // tasks, by id
    bool FRestoring = false;      // failures found while the list is read are no news
    QTimer FNoticeTimer;
};

} // namespace velmaro
