#pragma once

#include "core/download/DownloadList.h"

#include <QObject>
#include <QString>

#include <memory>

// The download manager: owns the task list, creates tasks, runs at most MaxTasks of them at a
// time in list order, stops everything on exit and reports the task events with the task's
// list index. Main thread only; every signal is raised on the main thread.
namespace velmaro {

class TMultiDownloader : public QObject {
    Q_OBJECT
public:
    // fetchFactory makes the worker of each fetch (the real HTTP worker when empty, drawing
    // from RateLimit). rateLimit: the cap the factory's fetches share (a new one, no cap, when
    // empty).
    explicit TMultiDownloader(QObject *parent = nullptr, TTaskFetchFactory fetchFactory = {},
                              std::shared_ptr<TRateLimit> rateLimit = {});
    ~TMultiDownloader() override;

    // Creates a task and offers it to the list; false when the list refuses it (its address
    // or file is taken). Starts nothing: the caller calls Resume.
    bool Append(const QString &aURL, const QString &aSaveFileName, bool aNeedRedirect,
                ERedirectTheme aRedirectTheme, const QString &aRedirectURL);
    // Starts queued tasks up to the limit, and puts running tasks beyond it back in the queue.
    void Resume();
    void StopAll();
    bool IsDownloading() const;
    int UnfinishedTasksCount() const;

    TDownloadList &DownloadList();
    const TDownloadList &DownloadList() const { return *FDownloadList; }
    int MaxTasks() const { return FDownloadList->MaxTasks; }
    // Does not reschedule; the caller calls Resume.
    void SetMaxTasks(int iValue) { FDownloadList->MaxTasks = iValue; }

    // The one bandwidth cap of all media fetches together; a change is felt by running ones.
    TRateLimit &RateLimit() { return *FRateLimit; }
    const TRateLimit &RateLimit() const { return *FRateLimit; }

    // Tasks that run at once when nothing else is asked for.
    static constexpr int KDefaultMaxTasks = 5;
    // The limit a stored value asks for: a value that is absent (read as 0) or not positive
    // means the default, never "run nothing".
    static int MaxTasksOf(int iStored) { return iStored > 0 ? iStored : KDefaultMaxTasks; }

    int YouTubeVideoFmt = -1;
    TOnRedirectEvent OnRedirectEvent;
    TOnItemErrorEvent OnErrorEvent;
    TOnLog OnLog;                     // called on worker threads
    TOnBeforeGetEvent OnBeforeFlvGet; // loads each resolver's settings before it asks

signals:
    void OnProgress(quint32 Index, quint32 TotalSize, quint32 Readed);
    void OnStateChanged(int Index, velmaro::EDownloadState CurrentState);
    void OnFinishedEvent(int Index, const QString &FileName, const QString &ResultString,
                         quint32 ResultLength);

private:
    void SyncEvents();

    const std::shared_ptr<TRateLimit> FRateLimit;
    TTaskFetchFactory FFetchFactory;
    TDownloadList *FDownloadList;
};

} // namespace velmaro
