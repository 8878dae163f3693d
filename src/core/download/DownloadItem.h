#pragma once

#include "core/common/NameValueList.h"
#include "core/download/DownloadDef.h"
#include "core/download/TaskFetch.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// One download task: its addresses, target file, the owner's name=value data, its state and
// the machinery that runs it (one fetch at a time and its own stream resolver). Main thread
// only. The owner reads and writes the plain members directly; the state goes through
// SetDownloadState so every change is announced by one rule.
namespace velmaro {

class TDownloadItem;
class TYoutubeFLVGet;

using TOnItemProgressEvent = std::function<void(TDownloadItem *Sender, const QString &URL,
                                                std::uint32_t TotalSize, std::uint32_t Readed)>;
using TOnItemDoneFileEvent = std::function<void(TDownloadItem *Sender, const QString &URL,
                                                const QString &FileName, std::uint32_t FileSize)>;
using TOnItemDoneStringEvent =
    std::function<void(TDownloadItem *Sender, const QString &URL, const QString &Result)>;
using TOnItemStateChangedEvent =
    std::function<void(TDownloadItem *Sender, const QString &URL, EDownloadState aState)>;
using TOnItemErrorEvent = std::function<void(TDownloadItem *Sender)>;
using TOnBeforeGetEvent = std::function<void(TYoutubeFLVGet *Sender)>;

class TDownloadItem {
public:
    // fetchFactory makes the worker of each fetch (the real HTTP worker when empty).
    explicit TDownloadItem(TTaskFetchFactory fetchFactory = {});
    ~TDownloadItem();
    TDownloadItem(const TDownloadItem &) = delete;
    TDownloadItem &operator=(const TDownloadItem &) = delete;

    // Run operations.
    void Download();   // starts the next fetch of the task
    void Abort();      // stops the task: KAbort, then KReady
    void Reset();      // stops the task: KReady without KAbort
    void ReDownload(); // starting address and options back, KReady

    // Stays the task's own for the life of the process: a window row or a report finds its
    // task by it while positions move and two tasks may share a save path for a while.
    quint64 Id() const { return FId; }

    // The current address; it changes during the run (the resolved stream address).
    const QString &URL() const { return FURL; }
    void SetURL(const QString &strURL);

    EDownloadState DownloadState() const { return FDownloadState; }
    void SetDownloadState(EDownloadState aState);

    bool IsFetching() const { return FThread != nullptr; }
    bool IsResolving() const { return FResolving; }
    const QString &URLOrg() const { return FURLOrg; }
    const QString &YouTubeId() const { return FYouTubeId; }
    bool LastResult() const { return FResult; }
    // The task's own resolver, made when first needed (a long list holds many tasks that
    // never resolve anything).
    TYoutubeFLVGet &FLVGet();
    // The hook every resolver of this task raises before it asks (loads its settings).
    void SetOnBeforeFlvGet(TOnBeforeGetEvent hook);

    QString AcceptTypes = QStringLiteral("*/*");
    QString Agent = QStringLiteral("MultiDownloader");
    bool BinaryData = false;
    bool UseCache = false;
    QString FileName;
    QString UserName;
    QString Password;
    QString PostQuery;
    QString Referer;
    bool WaitThread = false;
    TOnItemErrorEvent OnError;
    TOnItemProgressEvent OnProgress;
    TOnItemDoneFileEvent OnDoneFile;
    TOnItemDoneStringEvent OnDoneString;
    TOnItemStateChangedEvent OnStateChanged;
    TOnRedirectEvent OnRedirectEvent;
    int ProgressPercent = 0;
    TRedirOptions RedirectOptions;
    TRedirOptions OrgRedirectOptions;
    TOnLog FOnLog;
    int FHttpCharset = 0;
    EDownloadType DownloadType = KFile;
    QString Caption;
    TNameValueList Comment;
    QString ResultString;
    int YoutubeVideoFmt = -1;

private:
    friend class TDownloadList;

    void StartFileFetch();
    void StartTextFetch();
    void StartFetch(bool bToFile);
    void StartResolve();
    void StopRun(bool bPassThroughAbort);
    void WorkerStateChanged(EDownloadState aState);
    void WorkerDone(const TTaskFetchOutcome &outcome);
    void ResolverGotURI(const QString &aURL, int aBestFMT);
    void ResolverFailed(const QString &aMsg);
    void Log(const QString &strText) const;

    TTaskFetchFactory FFetchFactory;
    const quint64 FId;
    QString FURL;
    // Set by the list that holds the item: its position and address book-keeping.
    std::function<void(TDownloadItem *, const QString &strOldURL)> FOnURLChanged;
    qsizetype FListPos = -1;
    QString FYouTubeId;
    QString FURLOrg;
    ITaskFetch *FThread = nullptr;
    bool FResult = false;
    bool FAbort = false;
    bool FDestroyFlag = false;
    bool FResolving = false; // waiting for the resolver's answer
    EDownloadState FDownloadState = KReady;
    std::unique_ptr<TYoutubeFLVGet> FFLVGet;
    TOnBeforeGetEvent FOnBeforeFlvGet;
    // Lets a run operation notice that a handler it called has freed the item.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

} // namespace velmaro
