#pragma once

#include "core/net/DownloaderDef.h"
#include "core/net/CurlRequest.h"
#include "core/net/FetchLimits.h"
#include "core/common/WorkerThread.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The worker of one page or file fetch of TSingleDownloader. It works on its own copy of
// every request value, so the component may change or go away while it runs.
namespace velmaro {

// The request values the component hands its worker.
struct TSingleDownloadRequest {
    QString AcceptTypes;
    QString Agent;
    QString URL;
    QString FileName;
    QString UserName;
    QString Password;
    QString ContentType; // header text sent with a body; empty: the URL-encoded default
    QByteArray PostQuery;
    QString Referer;
    bool BinaryData = false;
    bool UseCache = false;
    bool ToFile = false;
    THttpCharset HttpCharset = KAnsi;
    int StallSeconds = 60;
    // Text: at most MaxPageBytes within PageSeconds. File: at most MaxMediaBytes, announced or
    // received, within MediaSeconds() of the announced length.
    TFetchLimits Limits;
    TOnLog OnLog; // worker thread
};

class TSingleDownloaderThread : public TWorkerThread {
public:
    // Owner's thread, both: onProgress once per chunk while the worker waits (none: no
    // reports), onDone once when the fetch has ended. Neither runs after Stop() or destruction.
    using TProgressFn = std::function<void(qint64 iTotalSize, qint64 iReaded)>;
    TSingleDownloaderThread(TSingleDownloadRequest request, TProgressFn onProgress,
                            std::function<void()> onDone);
    ~TSingleDownloaderThread() override;

    // Readable in onDone.
    bool Result() const { return FTResult; }
    bool ToFile() const { return FT.ToFile; }
    qint64 FileSize() const { return FTFileSize; }
    const QString &FileName() const { return FT.FileName; }
    const QString &StringResult() const { return FTStringResult; }
    // HTTP status of the final answer (0 when none came).
    long StatusCode() const { return FTransfer.ResponseCode(); }

protected:
    void Run() override;
    void WakeForStop() override { FTransfer.Cancel(); }

private:
    bool RunFetch();
    void Log(const QString &strText) const;

    const TSingleDownloadRequest FT;
    const TProgressFn FTProgress;
    const std::function<void()> FOnDone;
    TCurlTransfer FTransfer;
    QString FTStringResult;
    bool FTResult = false;
    qint64 FTFileSize = 0;  // the Content-Length value, 0 when none came
    qint64 BytesToRead = 0; // size of the last chunk
    qint64 BytesReaded = 0;
    bool FHttpSSL = false;
    QString FTempFile;
};

// Puts the finished temporary file in place of strTarget: a rename where the folders share a
// file system, else a copy into a temporary beside the target and a rename. The old target
// stays untouched unless the new content is complete. Creates the target's folders.
bool ReplaceFileWith(const QString &strTemp, const QString &strTarget);

} // namespace velmaro
