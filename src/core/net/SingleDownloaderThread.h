#pragma once

#include "core/net/FetchRequest.h"
#include "core/net/FetchWorker.h"

#include <functional>

// The worker of one page or file fetch of TSingleDownloader. It works on its own copy of the
// request, so the component may change or go away while it runs. A text answer comes back
// decoded; a file answer is put in place of FileName only when it is whole (FetchSinks.h).
namespace velmaro {

class TSingleDownloaderThread : public TFetchWorker {
public:
    // Owner's thread, both: onProgress once per chunk while the worker waits (none: no
    // reports), onDone once when the fetch has ended. Neither runs after Stop() or destruction.
    TSingleDownloaderThread(TFetchRequest request, TProgressFn onProgress,
                            std::function<void()> onDone);
    ~TSingleDownloaderThread() override;
};

} // namespace velmaro
