#pragma once

#include "download/DownloadListView.h"
#include "download/UrlInfo.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace velmaro {

class TCLEngine;
class TDownloadEvents;
class TDownloadListModel;
class TMp3Converter;
class TMultiDownloader;
class TTaskIntake;
class TfrmPrepareDownload;

// The window's side of the downloads: owns the download manager and its task intake, relays
// the manager's events into the list rows, runs every fetched song through conversion and
// tags (the same core the command line uses), carries out the task actions of the list's
// menu, restores the saved list at start and stops and saves it at the end. Main thread.
class TDownloadRelay : public QObject {
    Q_OBJECT
public:
    // window is the main window (dialog owner, activity for the tray notice); strModuleFolder
    // holds the conversion module. This one owns its download manager and task intake.
    TDownloadRelay(TCLEngine &engine, TDownloadActions actions, const QString &strModuleFolder,
                   QWidget *window, QObject *parent = nullptr);
    // With the main window's manager and intake (both outlive the relay).
    TDownloadRelay(TCLEngine &engine, TMultiDownloader &manager, TTaskIntake &intake, TDownloadActions actions,
                   const QString &strModuleFolder, QWidget *window, QObject *parent = nullptr);
    ~TDownloadRelay() override;

    TMultiDownloader &Manager() { return *FManager; }
    TTaskIntake &Intake() { return *FIntake; }
    TDownloadEvents &Events() { return *FEvents; }
    TDownloadListModel &Model() { return *FModel; }
    TfrmDownloadList *View() { return FView; }
    const TDownloadActions &Actions() const { return FActions; }

    // The download dialog for the song, then its task. True when the dialog was confirmed
    // (the task may still have been refused as one already in the list). While the dialog is
    // open a further call only brings it forward and gives false: one dialog at a time.
    bool Download(const TUrlInfo &info);
    // Songs being made are given up (at exit); their tasks are found failed at the next start.
    void StopConversions();
    // What the dialog's answer turns into: paths, bitrate, the task, the refreshed list.
    // iRateIndex is the dialog's rate box index.
    bool QueueSong(TUrlInfo info, const QString &strSavePath, int iRateIndex);
    // Loads strListFile (remembered for the save at close) and asks about unfinished tasks.
    void RestoreDownloadList(const QString &strListFile);
    // The close question while tasks run; on yes the tasks are stopped, the list saved and the
    // temporary folder emptied. False: the window stays open.
    bool CloseQuery();
    bool SaveList();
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

    void SetTrayIcon(QSystemTrayIcon *tray) { FTray = tray; }
    static constexpr int KNoticeDelayMs = 3000;
    // The bitrate of a rate box index (0..4), or iDefault for any other index.
    static int BitrateOfIndex(int iIndex, int iDefault);

signals:
    // The status line text changed ("No task.", "1 task is running." ...).
    void StatusTextChanged(const QString &strText);
    // One notice for the songs that finished while the window was hidden or inactive.
    void SongsFinishedNotice(const QString &strTitle, const QString &strText);
    // A task was queued or restored and Settings.ShowListWhenAddTask asks for the list.
    void ShowListRequested();

private:
    QString Text(const QString &strKey) const;
    void UpdateStatusInfo();
    void SongReady(const QString &strFileName, bool bTagged);
    void FlushNotice();

    TCLEngine &FEngine;
    TDownloadActions FActions;
    QPointer<QWidget> FWindow;
    void Init(const QString &strModuleFolder);

    std::unique_ptr<TMultiDownloader> FOwnedManager;
    std::unique_ptr<TTaskIntake> FOwnedIntake;
    TMultiDownloader *FManager = nullptr;
    TTaskIntake *FIntake = nullptr;
    std::unique_ptr<TMp3Converter> FConverter;
    std::unique_ptr<TDownloadListModel> FModel;
    std::unique_ptr<TDownloadEvents> FEvents;
    QPointer<TfrmDownloadList> FView;
    QString FListFileName;
    QSystemTrayIcon *FTray = nullptr;
    QPointer<TfrmPrepareDownload> FOpenDialog;
    QStringList FNoticeSongs;
    QTimer FNoticeTimer;
};

} // namespace velmaro
