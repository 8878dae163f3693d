#include "core/download/TaskFetch.h"

#include "core/net/FetchResume.h"
#include "core/download/HttpDownloadThread.h"

#include <QMetaObject>
#include <QCoreApplication>

#include <algorithm>
#include <memory>

namespace velmaro {

namespace {

std::uint32_t Clamp32(qint64 value)
{
    return std::uint32_t(std::clamp<qint64>(value, 0, qint64(UINT32_MAX)));
}

// The task's fetch over THttpDownloadThread. Destroying the worker stops it and guarantees
// that none of its handlers runs afterwards, so releasing the fetch is simply freeing it.
class THttpTaskFetch final : public ITaskFetch {
public:
    THttpTaskFetch(const TFetchLimits &limits, std::shared_ptr<TRateLimit> rateLimit)
        : FLimits(limits), FRateLimit(std::move(rateLimit))
    {
    }

    void Start(const TTaskFetchRequest &request, TTaskFetchHandlers handlers) override
    {
        FHandlers = std::move(handlers);
        TFetchRequest fetch = request;
        fetch.Limits = FLimits;
        // Only the media wait for the cap: a page of the task is fetched at once.
        fetch.RateLimit = request.ToFile ? FRateLimit : nullptr;
        FWorker = std::make_unique<THttpDownloadThread>(
            std::move(fetch),
            [this](THttpDownloadThread *, const QString &, qint64 total, qint64 readed) {
                if (FHandlers.OnProgress)
                    FHandlers.OnProgress(Clamp32(total), Clamp32(readed));
            },
            [this](THttpDownloadThread *, const QString &, EDownloadState state) {
                if (FHandlers.OnStateChanged)
                    FHandlers.OnStateChanged(state);
            });
        FWorker->SetOnTerminate([this](THttpDownloadThread *worker) {
            TTaskFetchOutcome outcome;
            // An error page is no media file: a file fetch needs a success status.
            const long status = worker->HttpStatus();
            outcome.Result = worker->Result() && (!worker->ToFile() || (status >= 200 && status < 300));
            // The error page the worker stored whole goes again: a failed task keeps no bytes
            // but those a later run can continue.
            if (worker->ToFile() && worker->Result() && !outcome.Result)
                RemoveUnlessResumable(worker->FileName(), FLimits.MaxMediaBytes);
            outcome.ToFile = worker->ToFile();
            outcome.FileSize = Clamp32(worker->FileSize());
            outcome.FileName = worker->FileName();
            outcome.StringResult = worker->StringResult();
            // The handler may release this fetch: nothing of it is touched afterwards.
            const auto onDone = FHandlers.OnDone;
            if (onDone)
                onDone(outcome);
        });
    }

    void Release(bool /*bStop*/) override
    {
        // Destruction stops a running worker and drops its pending reports; it may happen
        // inside the worker's own completion handler.
        FHandlers = {};
        delete this;
    }

private:
    ~THttpTaskFetch() override = default;

    const TFetchLimits FLimits;
    const std::shared_ptr<TRateLimit> FRateLimit;
    TTaskFetchHandlers FHandlers;
    std::unique_ptr<THttpDownloadThread> FWorker;
};

} // namespace

ITaskFetch *CreateHttpTaskFetch(const TFetchLimits &limits, std::shared_ptr<TRateLimit> rateLimit)
{
    return new THttpTaskFetch(limits, std::move(rateLimit));
}

TTaskFetchFactory HttpTaskFetchFactory(const TFetchLimits &limits, std::shared_ptr<TRateLimit> rateLimit)
{
    return [limits, rateLimit] { return CreateHttpTaskFetch(limits, rateLimit); };
}

} // namespace velmaro
