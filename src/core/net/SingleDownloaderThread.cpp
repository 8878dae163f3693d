/*
 * Builds the worker for one page or file fetch: it picks a file or text sink from the request's
 * ToFile, installs both callbacks, starts at once, and stops on destruction.
 */
#include "core/net/SingleDownloaderThread.h"

#include "core/net/FetchSinks.h"

#include <utility>

namespace velmaro {

namespace {

std::unique_ptr<IFetchSink> PageSink(const TFetchRequest &request)
{
    return request.ToFile ? MakeReplacingFileSink(request.FileName) : MakeTextSink(request.Charset);
}

} // namespace

TSingleDownloaderThread::TSingleDownloaderThread(TFetchRequest request, TProgressFn onProgress,
                                                 std::function<void()> onDone)
    : TFetchWorker(request, PageSink(request))
{
    // Both callbacks are set before Start(), so a fetch that reports or ends at once already finds
    // them.
    SetProgress(std::move(onProgress));
    SetOnDone(std::move(onDone));
    Start();
}

TSingleDownloaderThread::~TSingleDownloaderThread()
{
    Stop();
}

} // namespace velmaro
