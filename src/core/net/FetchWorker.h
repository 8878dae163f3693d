#pragma once

#include "core/net/CurlRequest.h"
#include "core/net/FetchRequest.h"
#include "core/common/WorkerThread.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

// One fetch on a thread of its own: the transfer, the limits, the stall and deadline, the
// progress hand-over and the stop, the same for every fetch of the program. Where the answer's
// bytes go (a text, a file put in place whole, a task's file that a later run may continue) is
// the sink's job (FetchSinks.h).
//
// Every answer is bounded by the request's limits: a file answer may neither announce nor bring
// more than MaxMediaBytes, and one with a length stops at it; a text answer may not exceed
// MaxPageBytes; a text fetch ends after PageSeconds, a file fetch after MediaSeconds() of the
// announced length.
//
// The owner holds the worker and destroys it to stop it: destruction cuts the transfer, waits
// for the thread (a few milliseconds) and guarantees that no handler is called afterwards, also
// none that was already on its way. A handler may destroy the worker it is called by.
namespace velmaro {

// What the worker tells a sink about a transfer that has ended.
struct TFetchEnd {
    bool Transferred = false; // the transfer completed and nothing ended it early
    bool HeadersSeen = false; // an answer came
    bool Stopped = false;     // the owner stopped the fetch
    bool HasLength = false;   // the answer announced its length
    qint64 Total = 0;         // the announced length (of the whole file), 0 when none
    qint64 Readed = 0;        // bytes received (a continued file counts its earlier bytes)
};

// Where the bytes of an answer go. Called on the worker's thread only.
class IFetchSink {
public:
    enum class EStart : std::uint8_t {
        KRefuse,        // the answer is not taken: the fetch fails
        KTake,
        KTakeAndReport, // taken, with a first progress report before any byte
        KStartOver,     // not taken: the worker asks once more, with Prepare(false)'s lines
    };

    virtual ~IFetchSink() = default;
    // The header lines a request needs for this sink (a range); bFirst is false for the
    // request after KStartOver.
    virtual QStringList Prepare(bool /*bFirst*/) { return {}; }
    // The final answer's headers are in and within the limits. iTotal is the announced length
    // (0: none); a sink that continues earlier bytes moves iTotal and iReaded.
    virtual EStart Begin(const TCurlTransfer &transfer, bool bHasLength, qint64 &iTotal,
                         qint64 &iReaded) = 0;
    // One received piece of the body; false ends the transfer.
    virtual bool Write(const char *data, qint64 iSize) = 0;
    // After the last request, also after a stop or failure: keeps or drops what was received.
    // Whether the fetch succeeded.
    virtual bool Finish(const TFetchEnd &end) = 0;
    // Last of all, also when the run ended in an exception: nothing of a failed fetch that
    // no run can use stays behind.
    virtual void Discard() {}
    // The decoded answer of a text fetch.
    virtual QString Text() const { return {}; }
};

class TFetchWorker : public TWorkerThread {
public:
    // Owner's thread, while the worker waits: the announced length (0 when none) and the bytes
    // so far. A handler that throws fails the fetch.
    using TProgressFn = std::function<void(qint64 iTotalSize, qint64 iReaded)>;

    ~TFetchWorker() override;

    // Readable once the worker has reported its end.
    bool Result() const { return FResult; }
    bool ToFile() const { return FRequest.ToFile; }
    qint64 FileSize() const { return FTotal; } // the Content-Length value, 0 when none
    qint64 Readed() const { return FReaded; }
    const QString &FileName() const { return FRequest.FileName; }
    const QString &URL() const { return FRequest.URL; }
    const QString &StringResult() const { return FStringResult; }
    // The HTTP status of the final answer (after redirects); 0 when none arrived.
    long HttpStatus() const { return FHttpStatus; }

protected:
    // Nothing runs until the subclass calls Start() as the last step of its constructor.
    TFetchWorker(TFetchRequest request, std::unique_ptr<IFetchSink> sink);

    // Before Start(), or on the owner's thread: none means no progress reports (and no hand-
    // over at all).
    void SetProgress(TProgressFn progress) { FProgress = std::move(progress); }
    // Called once on the owner's thread when the run has ended.
    void SetOnDone(std::function<void()> onDone) { FOnDone = std::move(onDone); }

    void Run() final;
    void WakeForStop() final { FTransfer.Cancel(); }

private:
    bool RunFetch();
    bool Report();
    void Log(const QString &strText) const;

    const TFetchRequest FRequest;
    const std::unique_ptr<IFetchSink> FSink;
    TProgressFn FProgress;
    std::function<void()> FOnDone; // owner's thread only, once running
    TCurlTransfer FTransfer;
    QString FStringResult;
    bool FResult = false;
    qint64 FTotal = 0;  // the Content-Length value, 0 when none came
    qint64 FReaded = 0;
    long FHttpStatus = 0;
};

} // namespace velmaro
