#pragma once

#include "core/net/DownloaderDef.h"
#include "core/net/CurlRequest.h"
#include "core/net/FetchLimits.h"
#include "core/common/WorkerThread.h"
#include "core/download/DownloadDef.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// One HTTP fetch of a download task on a thread of its own: the answer goes into the task's
// file or comes back as text. Progress and the change to KDownloading are reported on the
// owner's thread after every chunk while the worker waits; completion arrives there too. A
// file fetch also reports once when the answer begins (with the bytes already there).
//
// A file fetch continues a partial file of an earlier run with a range request when the note
// beside it (FetchResume.h) says which file it is and the server still sends that file (same
// length, same validators); otherwise it starts over. Progress then counts from the offset.
// The note goes once the file is whole. A file fetch that does not end whole keeps its file
// only when it can be resumed (CanResume); otherwise nothing of it stays on disk.
//
// The limits (FetchLimits.h) bound every fetch: a file answer may neither announce nor bring
// more than MaxMediaBytes, and one with a length stops at it; a text answer may not exceed
// MaxPageBytes; a text fetch ends after PageSeconds, a file fetch after MediaSeconds().
//
// With a rate limit the body is taken only as fast as that cap (shared with other fetches)
// allows; the time spent waiting for it is not held against the fetch's deadline.
//
// The owner holds the worker and destroys it to stop it: destruction cuts the transfer, waits
// for the thread (a few milliseconds) and guarantees that no handler is called afterwards, also
// none that was already on its way. A handler may destroy the worker it is called by.
namespace velmaro {

class THttpDownloadThread;

// Handlers run on the owner's thread. TotalSize is the Content-Length (0 when none came).
using TOnWorkerProgressEvent = std::function<void(THttpDownloadThread *Sender, const QString &URL,
                                                  qint64 TotalSize, qint64 Readed)>;
using TOnWorkerStateChangedEvent =
    std::function<void(THttpDownloadThread *Sender, const QString &URL, EDownloadState aState)>;
using TOnWorkerTerminate = std::function<void(THttpDownloadThread *Sender)>;

class THttpDownloadThread : public TWorkerThread {
public:
    // File bytes are written in pieces of about this size, or after this long at the latest.
    static constexpr qint64 KFileWriteSize = qint64(256) << 10;
    static constexpr qint64 KFileWriteMs = 250;
    // Milliseconds between two progress reports of a running transfer (about 30 a second).
    static constexpr qint64 KReportMs = 33;

    // Starts the fetch at once. The completion handler set right after construction (on the
    // owner's thread, before it returns to its event loop) is always in place in time.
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
    void SetOnTerminate(TOnWorkerTerminate onTerminate) { FOnTerminate = std::move(onTerminate); }

    // Readable in the completion handler.
    bool Result() const { return FTResult; }
    bool ToFile() const { return FTToFile; }
    qint64 FileSize() const { return FTFileSize; } // the Content-Length value, 0 when none
    qint64 Readed() const { return BytesReaded; }
    const QString &FileName() const { return FTFileName; }
    const QString &URL() const { return FTURL; }
    const QString &StringResult() const { return FTStringResult; }
    // The HTTP status of the final answer (after redirects); 0 when none arrived.
    long HttpStatus() const { return FHttpStatus; }

protected:
    void Run() override;
    void WakeForStop() override { FTransfer.Cancel(); }

private:
    bool RunFetch();
    bool Report();
    void Log(const QString &strText) const;

    const QString FTAcceptTypes;
    const QString FTAgent;
    const QString FTURL;
    const QString FTFileName;
    QString FTStringResult;
    const QString FTUserName;
    const QString FTPassword;
    const QByteArray FTPostQuery;
    const QString FTReferer;
    const bool FTBinaryData;
    const bool FTUseCache;
    bool FTResult = false;
    qint64 FTFileSize = 0;
    const bool FTToFile;
    qint64 BytesToRead = 0;
    qint64 BytesReaded = 0;
    const TOnWorkerProgressEvent FTProgress;
    const TOnWorkerStateChangedEvent FTStateChange;
    const TOnLog FOnLog;
    const THttpCharset FHttpCharset;
    const int FStallSeconds;
    const TFetchLimits FLimits;
    const std::shared_ptr<TRateLimit> FRateLimit;
    TOnWorkerTerminate FOnTerminate; // owner's thread only
    long FHttpStatus = 0;
    TCurlTransfer FTransfer;
};

} // namespace velmaro
