#include "core/download/DownloadItem.h"

#include "core/download/YoutubeFLVGet.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <atomic>

namespace velmaro {

namespace {
quint64 NextTaskId()
{
    static std::atomic<quint64> next{0};
    return ++next;
}
} // namespace

TDownloadItem::TDownloadItem(TTaskFetchFactory fetchFactory)
    : FFetchFactory(std::move(fetchFactory))
    , FId(NextTaskId())
{
    if (!FFetchFactory)
        FFetchFactory = [] { return CreateHttpTaskFetch(); };
}

TYoutubeFLVGet &TDownloadItem::FLVGet()
{
    if (!FFLVGet) {
        FFLVGet = std::make_unique<TYoutubeFLVGet>();
        FFLVGet->OnURIGot = [this](const QString &aURL, int aBestFMT) { ResolverGotURI(aURL, aBestFMT); };
        FFLVGet->OnBadResponse = [this](const QString &aMsg) { ResolverFailed(aMsg); };
        FFLVGet->OnBeforeGet = FOnBeforeFlvGet;
    }
    return *FFLVGet;
}

void TDownloadItem::SetOnBeforeFlvGet(TOnBeforeGetEvent hook)
{
    FOnBeforeFlvGet = std::move(hook);
    if (FFLVGet)
        FFLVGet->OnBeforeGet = FOnBeforeFlvGet;
}

TDownloadItem::~TDownloadItem()
{
    *FAlive = false;
    // The resolver goes first so that no answer of it can arrive any more.
    FFLVGet.reset();
    FResolving = false;
    FDestroyFlag = true;
    Abort();
}

void TDownloadItem::SetDownloadState(EDownloadState aState)
{
    if (aState == FDownloadState || FDestroyFlag)
        return;
    FDownloadState = aState;
    const std::weak_ptr<bool> alive = FAlive;
    if (OnStateChanged)
        OnStateChanged(this, FURL, aState);
    if (aState == KAbort && !alive.expired())
        SetDownloadState(KReady);
}

void TDownloadItem::SetURL(const QString &strURL)
{
    if (strURL == FURL)
        return;
    const QString old = FURL;
    FURL = strURL;
    if (FOnURLChanged)
        FOnURLChanged(this, old);
}

void TDownloadItem::Log(const QString &strText) const
{
    if (FOnLog)
        FOnLog(strText);
}

void TDownloadItem::Download()
{
    if (FURL.isEmpty()) {
        SetDownloadState(KFailed);
        return;
    }
    if (FURLOrg.isEmpty())
        FURLOrg = FURL;
    const QString folder = QFileInfo(FileName).absolutePath();
    if (!FileName.isEmpty() && !QFileInfo::exists(folder))
        QDir().mkpath(folder);
    if (RedirectOptions.YesINeedRedirect)
        DownloadType = KString;
    if (DownloadType == KFile)
        StartFileFetch();
    else
        StartTextFetch();
}

void TDownloadItem::StartFileFetch() { StartFetch(true); }

void TDownloadItem::StartTextFetch() { StartFetch(false); }

void TDownloadItem::StartFetch(bool bToFile)
{
    if (FThread)
        return;
    FAbort = false;
    TTaskFetchRequest request;
    request.AcceptTypes = AcceptTypes;
    request.Agent = Agent;
    request.URL = FURL;
    request.FileName = FileName;
    request.UserName = UserName;
    request.Password = Password;
    request.Body = PostQuery.toUtf8();
    request.Referer = Referer;
    request.BinaryData = BinaryData;
    request.UseCache = UseCache;
    request.ToFile = bToFile;
    request.Charset = THttpCharset(FHttpCharset);
    request.OnLog = FOnLog;

    TTaskFetchHandlers handlers;
    // The item's progress handler is read when the report arrives, as the list may rewire it.
    handlers.OnProgress = [this](std::uint32_t total, std::uint32_t readed) {
        if (OnProgress)
            OnProgress(this, FURL, total, readed);
    };
    handlers.OnStateChanged = [this](EDownloadState aState) { WorkerStateChanged(aState); };
    handlers.OnDone = [this](const TTaskFetchOutcome &outcome) { WorkerDone(outcome); };

    ITaskFetch *worker = FFetchFactory();
    FThread = worker;
    worker->Start(request, std::move(handlers));
    const std::weak_ptr<bool> alive = FAlive;
    SetDownloadState(KBeforeConnecting);
    // A blocking start: the caller's events are dispatched until this fetch has ended. The
    // task is looked at only while it exists: a state handler may have removed it.
    while (!alive.expired() && WaitThread && FThread == worker)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TDownloadItem::WorkerStateChanged(EDownloadState aState)
{
    SetDownloadState(aState);
}

void TDownloadItem::WorkerDone(const TTaskFetchOutcome &outcome)
{
    if (!FThread)
        return;
    const std::weak_ptr<bool> alive = FAlive;
    Log(QStringLiteral("Finished"));
    FResult = outcome.Result;
    // The worker is finished with; it frees itself once this report has returned.
    ITaskFetch *worker = FThread;
    if (FResult && outcome.ToFile) {
        if (OnDoneFile && outcome.FileSize > 0) {
            OnDoneFile(this, FURL, outcome.FileName, outcome.FileSize);
            if (alive.expired())
                return;
        }
    } else if (FResult) {
        ResultString = outcome.StringResult;
        Log(ResultString);
        if (!RedirectOptions.YesINeedRedirect && OnDoneString) {
            OnDoneString(this, FURL, ResultString);
            if (alive.expired())
                return;
        }
    } else if (OnError && !FAbort) {
        FThread = nullptr;
        worker->Release(false);
        OnError(this);
        return;
    }
    if (FThread == worker) {
        FThread = nullptr;
        worker->Release(false);
    }
    if (!RedirectOptions.YesINeedRedirect) {
        SetDownloadState(FResult ? KFinished : KFailed);
        return;
    }
    RedirectOptions.YesINeedRedirect = false;
    switch (RedirectOptions.RedirectTheme) {
    case KDirect:
        SetURL(RedirectOptions.RedirectURL);
        StartFileFetch();
        break;
    case KYouTube: {
        const qsizetype eq = FURL.indexOf(u'=');
        FYouTubeId = eq < 0 ? FURL : FURL.mid(eq + 1);
        StartResolve();
        break;
    }
    case KCustom: {
        TRedirOptions options;
        if (OnRedirectEvent) {
            QString strURL = FURL;
            OnRedirectEvent(ResultString, strURL, options);
            if (alive.expired())
                return;
            SetURL(strURL);
        }
        RedirectOptions = options;
        Download();
        break;
    }
    }
}

void TDownloadItem::StartResolve()
{
    FResolving = true;
    TYoutubeFLVGet &resolver = FLVGet();
    resolver.YoutubeID = FYouTubeId;
    resolver.Get();
}

void TDownloadItem::ResolverGotURI(const QString &aURL, int /*aBestFMT*/)
{
    // An answer for a run that was stopped meanwhile starts nothing.
    if (!FResolving)
        return;
    FResolving = false;
    if (aURL.isEmpty()) {
        SetDownloadState(KFailed);
        return;
    }
    SetURL(aURL);
    StartFileFetch();
}

void TDownloadItem::ResolverFailed(const QString & /*aMsg*/)
{
    if (!FResolving)
        return;
    FResolving = false;
    SetDownloadState(KFailed);
}

void TDownloadItem::StopRun(bool bPassThroughAbort)
{
    if (FDownloadState == KFinished)
        return;
    const std::weak_ptr<bool> alive = FAlive;
    SetDownloadState(bPassThroughAbort ? KAbort : KReady);
    // A state handler may have removed the task; its destructor has stopped the run then.
    if (alive.expired())
        return;
    const bool bWasResolving = FResolving;
    if (FResolving) {
        FResolving = false;
        if (FFLVGet)
            FFLVGet->Cancel();
    }
    if (FThread || bWasResolving) {
        if (FThread) {
            ITaskFetch *worker = FThread;
            FThread = nullptr;
            worker->Release(true);
        }
        FResult = false;
        FAbort = true;
        if (!FURLOrg.isEmpty())
            SetURL(FURLOrg);
        RedirectOptions = OrgRedirectOptions;
    }
}

void TDownloadItem::Abort() { StopRun(true); }

void TDownloadItem::Reset() { StopRun(false); }

void TDownloadItem::ReDownload()
{
    // A task restarted while it still runs would be queued with a worker, and the scheduler
    // would start it again and again: the old run is let go of first, quietly.
    if (FResolving) {
        FResolving = false;
        if (FFLVGet)
            FFLVGet->Cancel();
    }
    if (FThread) {
        ITaskFetch *worker = FThread;
        FThread = nullptr;
        worker->Release(true);
        FAbort = true;
    }
    // A task read from the list file has no starting address until it first runs.
    if (!FURLOrg.isEmpty())
        SetURL(FURLOrg);
    RedirectOptions = OrgRedirectOptions;
    SetDownloadState(KReady);
}

} // namespace velmaro
