/*
 * Owns a TDownloadList and drives it. It supplies the fetch factory and the shared rate limit,
 * copies its public handler fields into the list before each use, and forwards the list's signals.
 * Resume starts queued tasks one by one and then resets any active tasks beyond MaxTasks. The
 * remaining queries walk the list's task states.
 */
#include "core/download/MultiDownloader.h"

#include "core/net/RateLimit.h"
#include "core/download/YoutubeFLVGet.h"

namespace velmaro {

// FRateLimit is declared before FFetchFactory, so it is already set when the default factory
// captures it.
TMultiDownloader::TMultiDownloader(QObject *parent, TTaskFetchFactory fetchFactory,
                                   std::shared_ptr<TRateLimit> rateLimit)
    : QObject(parent)
    , FRateLimit(rateLimit ? std::move(rateLimit) : std::make_shared<TRateLimit>())
    , FFetchFactory(fetchFactory ? std::move(fetchFactory) : HttpTaskFetchFactory({}, FRateLimit))
    , FDownloadList(new TDownloadList(this))
{
    FDownloadList->setParent(this);
    FDownloadList->FetchFactory = FFetchFactory;
    connect(FDownloadList, &TDownloadList::OnProgress, this, &TMultiDownloader::OnProgress);
    connect(FDownloadList, &TDownloadList::OnStateChanged, this, &TMultiDownloader::OnStateChanged);
    // The list's signals are re-raised as this object's signals, and connections run on the main
    // thread.
    connect(FDownloadList, &TDownloadList::OnFinishedEvent, this, &TMultiDownloader::OnFinishedEvent);
}

TMultiDownloader::~TMultiDownloader()
{
    // Items are freed without further events.
    FDownloadList->disconnect(this);
    delete FDownloadList;
    FDownloadList = nullptr;
}

void TMultiDownloader::SyncEvents()
{
    // The handlers are public fields that callers may change at any time, so they are copied into
    // the list each time before it is used.
    FDownloadList->OnRedirectEvent = OnRedirectEvent;
    FDownloadList->OnErrorEvent = OnErrorEvent;
    FDownloadList->OnLog = OnLog;
    FDownloadList->OnBeforeFlvGet = OnBeforeFlvGet;
    FDownloadList->FetchFactory = FFetchFactory;
}

TDownloadList &TMultiDownloader::DownloadList()
{
    SyncEvents();
    return *FDownloadList;
}

bool TMultiDownloader::Append(const QString &aURL, const QString &aSaveFileName, bool aNeedRedirect,
                              ERedirectTheme aRedirectTheme, const QString &aRedirectURL)
{
    SyncEvents();
    // Each task gets the factory so its fetches share the one rate limit.
    auto *item = new TDownloadItem(FFetchFactory);
    item->SetURL(aURL);
    item->FileName = aSaveFileName;
    item->YoutubeVideoFmt = YouTubeVideoFmt;
    item->RedirectOptions = TRedirOptions{aNeedRedirect, aRedirectTheme, aRedirectURL};
    // The original redirect options are kept apart from RedirectOptions, which the task may
    // change.
    item->OrgRedirectOptions = item->RedirectOptions;
    item->SetOnBeforeFlvGet(OnBeforeFlvGet);
    const bool bAccepted = FDownloadList->Append(item);
    // A refused task is not owned by the list, so it is freed here and never leaks.
    if (!bAccepted)
        delete item;
    SyncEvents();
    return bAccepted;
}

void TMultiDownloader::Resume()
{
    SyncEvents();
    TDownloadList &list = *FDownloadList;
    // Each Download moves its task out of the queue. A task that stays queued anyway would be
    // picked again and again, so the loop is bounded by the number of tasks.
    for (int guard = list.ItemCount(); guard >= 0; --guard) {
        const int index = list.GetIdleIndex();
        if (index < 0)
            break;
        TDownloadItem *item = list.Items(index);
        item->Download();
        // A handler of the task's events may have removed it: only a task still at its
        // place is looked at.
        if (list.Items(index) == item && item->DownloadState() == KReady)
            break;
    }
    // Active tasks are counted in list order, and those beyond MaxTasks are reset. With MaxTasks 2
    // and three active tasks, the third is reset.
    int counter = 0;
    for (int i = 0; i < list.ItemCount(); ++i) {
        TDownloadItem *item = list.Items(i);
        const EDownloadState state = item->DownloadState();
        if (state == KFinished || state == KAbort || state == KFailed)
            continue;
        if (++counter > list.MaxTasks)
            item->Reset();
    }
}

void TMultiDownloader::StopAll()
{
    TDownloadList &list = *FDownloadList;
    for (int i = 0; i < list.ItemCount(); ++i)
        list.Items(i)->Abort();
}

bool TMultiDownloader::IsDownloading() const
{
    const TDownloadList &list = *FDownloadList;
    for (int i = 0; i < list.ItemCount(); ++i) {
        const EDownloadState state = list.Items(i)->DownloadState();
        // KAbort counts as downloading here, while ready, finished and failed tasks do not.
        if (state != KReady && state != KFinished && state != KFailed)
            return true;
    }
    return false;
}

int TMultiDownloader::UnfinishedTasksCount() const
{
    int count = 0;
    const TDownloadList &list = *FDownloadList;
    for (int i = 0; i < list.ItemCount(); ++i)
        if (list.Items(i)->DownloadState() != KFinished)
            ++count;
    return count;
}

} // namespace velmaro
