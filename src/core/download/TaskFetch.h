#pragma once

#include "core/net/FetchLimits.h"
#include "core/net/FetchRequest.h"
#include "core/download/DownloadDef.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// One HTTP fetch of a download task, as the task sees it. The task hands the request over,
// receives progress and completion on the main thread and lets go of the fetch when it is done
// with it or wants it stopped. Keeping the task behind this small seam means the task never
// holds a worker thread object itself: after Release() nothing reaches the task any more,
// whatever the worker is still doing.
namespace velmaro {

class TRateLimit;

// A task asks with the program's one request; it leaves the reload request on for every
// scheme and traces every step.
using TTaskFetchRequest = TFetchRequest;

struct TTaskFetchOutcome {
    bool Result = false;
    bool ToFile = true;
    std::uint32_t FileSize = 0; // the Content-Length value; 0 when none was read
    QString FileName;
    QString StringResult;
};

struct TTaskFetchHandlers {
    // Main thread, once per chunk; the worker waits for it.
    std::function<void(std::uint32_t TotalSize, std::uint32_t Readed)> OnProgress;
    // Main thread, with every chunk (KDownloading).
    std::function<void(EDownloadState aState)> OnStateChanged;
    // Main thread, once, when the fetch has ended; not after Release().
    std::function<void(const TTaskFetchOutcome &outcome)> OnDone;
};

class ITaskFetch {
public:
    virtual ~ITaskFetch() = default;
    // Starts the fetch; handlers are in place before the worker can end.
    virtual void Start(const TTaskFetchRequest &request, TTaskFetchHandlers handlers) = 0;
    // The owner is done with this fetch: no handler is called from now on. With bStop the
    // worker is asked to stop at its next check point. The object frees itself when safe;
    // the owner must not touch it after this call.
    virtual void Release(bool bStop) = 0;
};

using TTaskFetchFactory = std::function<ITaskFetch *()>;

// The fetch over the program's HTTP download worker, within the limits given (the built-in
// ones unless the program passes those of its settings, FetchLimitsFrom). A media fetch (to a
// file) draws from the rate limit when one is given; a page fetch never waits for it.
ITaskFetch *CreateHttpTaskFetch(const TFetchLimits &limits = {},
                                std::shared_ptr<TRateLimit> rateLimit = {});
// A factory of such fetches, for the download manager; all of them share the one rate limit.
TTaskFetchFactory HttpTaskFetchFactory(const TFetchLimits &limits,
                                       std::shared_ptr<TRateLimit> rateLimit = {});

} // namespace velmaro
