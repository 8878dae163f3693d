#pragma once

#include "core/net/FetchRequest.h"
#include "core/net/FetchWorker.h"
#include "core/download/DownloadDef.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// One HTTP fetch of a download task on a thread of its own: the answer goes into the task's
// file or comes back as text. Progress and the change to KDownloading are reported on the
// owner's thread, a few dozen times a second while the worker waits; completion arrives there
// too. A file fetch also reports once when the answer begins (with the bytes already there).
//
// A file fetch continues a partial file of an earlier run when it can, and keeps a file that
// does not end whole only when a later run can continue it (MakeResumableFileSink,
// FetchSinks.h). The limits and the stop are those of every fetch (FetchWorker.h). With a rate
// limit the body is taken only as fast as that cap (shared with other fetches) allows; the
// time spent waiting for it is not held against the fetch's deadline.
namespace velmaro {

class THttpDownloadThread;

// Handlers run on the owner's thread. TotalSize is the Content-Length (0 when none came).
using TOnWorkerProgressEvent = std::function<void(THttpDownloadThread *Sender, const QString &URL,
                                                  qint64 TotalSize, qint64 Readed)>;
using TOnWorkerStateChangedEvent =
    std::function<void(THttpDownloadThread *Sender, const QString &URL, EDownloadState aState)>;
using TOnWorkerTerminate = std::function<void(THttpDownloadThread *Sender)>;

class THttpDownloadThread : public TFetchWorker {
public:
    // Both start the fetch at once. The completion handler set right after construction (on
    // the owner's thread, before it returns to its event loop) is always in place in time.
    THttpDownloadThread(TFetchRequest request, TOnWorkerProgressEvent aProgress,
                        TOnWorkerStateChangedEvent aStateChange);
    THttpDownloadThread(const QString &aAcceptTypes, const QString &aAgent, const QString &aURL,
                        const QString &aFileName, const QString &aUserName,
                        const QString &aPassword, const QByteArray &aPostQuery,
                        const QString &aReferer, bool aBinaryData, bool aUseCache,
                        TOnWorkerProgressEvent aProgress, TOnWorkerStateChangedEvent aStateChange,
                        bool aToFile, TOnLog aOnLog, THttpCharset aCharset,
                        int aStallSeconds = 60, const TFetchLimits &aLimits = {},
                        std::shared_ptr<TRateLimit> aRateLimit = {});
    ~THttpDownloadThread() override;

    // The completion handler: called once on the owner's thread when the run has ended.
    void SetOnTerminate(TOnWorkerTerminate onTerminate);
};

} // namespace velmaro
