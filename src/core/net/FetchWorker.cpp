#include "core/net/FetchWorker.h"

#include <QElapsedTimer>

#include <atomic>
#include <memory>

namespace velmaro {

TFetchWorker::TFetchWorker(TFetchRequest request, std::unique_ptr<IFetchSink> sink)
    : FRequest(std::move(request)), FSink(std::move(sink))
{
}

TFetchWorker::~TFetchWorker()
{
    Stop();
}

void TFetchWorker::Log(const QString &strText) const
{
    if (FRequest.OnLog)
        FRequest.OnLog(strText);
}

void TFetchWorker::Run()
{
    bool result = false;
    try {
        result = RunFetch();
    } catch (...) {
        result = false;
    }
    try {
        FSink->Discard();
    } catch (...) {
        result = false;
    }
    FResult = result && !IsStopRequested();
    FHttpStatus = FTransfer.ResponseCode();
    PostToOwnerThread([this] {
        // A copy: the handler may destroy this worker, and with it the member.
        const std::function<void()> onDone = FOnDone;
        if (onDone)
            onDone();
    });
}

// One progress report, on the owner's thread while this waits.
bool TFetchWorker::Report()
{
    const auto failed = std::make_shared<std::atomic<bool>>(false);
    // Captured by value: the handler may destroy this worker.
    const bool called = CallOnOwnerThread([progress = FProgress, total = FTotal, readed = FReaded,
                                           failed, stop = StopToken()] {
        try {
            if (!stop->load())
                progress(total, readed);
        } catch (...) {
            failed->store(true);
        }
    });
    return called && !failed->load();
}

bool TFetchWorker::RunFetch()
{
    const TFetchUrl url = SplitFetchUrl(FRequest.URL);
    Log(QStringLiteral("ParseURL: ") + FRequest.URL);
    Log(QStringLiteral("ParseURL: ") + url.Host);
    Log(QStringLiteral("ParseURL: ") + url.Path);
    if (IsStopRequested())
        return false;

    TFetchRequest request = FRequest;
    const bool toFile = FRequest.ToFile;
    const TFetchLimits &limits = FRequest.Limits;
    // A file fetch learns its deadline from the length its answer announces.
    request.DeadlineSeconds = toFile ? limits.MediaSeconds(0) : limits.PageSeconds;
    Log(FRequest.Body.isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST"));
    if (FRequest.DetailedTrace) {
        Log(FRequest.AcceptTypes);
        Log(QStringLiteral("==============HttpOpenRequest begin==============="));
        Log(QStringLiteral("filename=") + url.Path);
        Log(QStringLiteral("Referer=") + FRequest.Referer);
        Log(QStringLiteral("==============HttpOpenRequest end==============="));
    }
    Log(IsValidFetchHost(url.Host) ? QStringLiteral("HttpOpenRequest ok!")
                                   : QStringLiteral("HttpOpenRequest failed!"));

    // Progress is handed to the owner's thread, which this waits for, at most once per
    // ReportMs: on a fast link the hand-over costs more than a chunk takes to arrive. The last
    // count of a transfer is always handed over (after the transfer).
    QElapsedTimer sinceReport;
    qint64 reported = -1;
    const auto report = [&](bool bForce) {
        if (!FProgress)
            return true;
        if (!bForce && FRequest.ReportMs > 0 && sinceReport.isValid()
            && !sinceReport.hasExpired(FRequest.ReportMs))
            return true;
        sinceReport.start();
        reported = FReaded;
        return Report();
    };
    const qint64 cap = toFile ? limits.MaxMediaBytes : limits.MaxPageBytes;
    bool headersSeen = false;
    bool hasLength = false;
    bool startOver = false;
    const auto onHeaders = [&](bool bHasLength, qint64 iLength) {
        if (IsStopRequested())
            return false;
        if (FRequest.DetailedTrace) {
            Log(QStringLiteral("=======HttpQueryInfo begin========"));
            Log(bHasLength ? QStringLiteral("ok!") : QStringLiteral("bu ok"));
            Log(QStringLiteral("=======HttpQueryInfo end========"));
        }
        headersSeen = true;
        if (!bHasLength && FRequest.BinaryData)
            return false;
        if (bHasLength && iLength > cap) {
            Log(QStringLiteral("Refused: the answer announces %1 bytes, more than %2").arg(iLength).arg(cap));
            return false;
        }
        hasLength = bHasLength;
        FTotal = bHasLength ? iLength : 0;
        FReaded = 0;
        if (toFile)
            FTransfer.SetDeadlineSeconds(limits.MediaSeconds(FTotal));
        switch (FSink->Begin(FTransfer, bHasLength, FTotal, FReaded)) {
        case IFetchSink::EStart::KTake:
            return true;
        case IFetchSink::EStart::KTakeAndReport:
            // The moment the transfer began (and where a continued file goes on from).
            return report(true);
        case IFetchSink::EStart::KStartOver:
            startOver = true;
            return false;
        case IFetchSink::EStart::KRefuse:
            break;
        }
        return false;
    };
    const auto onChunk = [&](const char *data, std::size_t size) {
        if (IsStopRequested())
            return false;
        const qint64 bytes = qint64(size);
        // An answer ends at the length it announced, or at the cap when it announced none: a
        // page larger than the cap would cost the window far more than its bytes, a file
        // without a length would fill the disk.
        const qint64 limit = toFile && FTotal > 0 ? FTotal : cap;
        if (FReaded + bytes > limit) {
            Log(QStringLiteral("Refused: the answer goes on past %1 bytes").arg(limit));
            return false;
        }
        if (!FSink->Write(data, bytes))
            return false;
        FReaded += bytes;
        if (IsStopRequested())
            return false;
        return report(false);
    };

    request.ExtraHeaders << FSink->Prepare(true);
    bool transferred = FTransfer.Perform(request, onHeaders, onChunk);
    if (startOver && !IsStopRequested()) {
        headersSeen = false;
        hasLength = false;
        request.ExtraHeaders = FRequest.ExtraHeaders;
        request.ExtraHeaders << FSink->Prepare(false);
        transferred = FTransfer.Perform(request, onHeaders, onChunk);
    }
    // The count that the last chunks brought, held back by the pace above.
    if (transferred && headersSeen && reported != FReaded && !IsStopRequested())
        transferred = report(true);
    if (!transferred)
        Log(QStringLiteral("Transfer ended: ") + FTransfer.ErrorText());

    TFetchEnd end;
    end.Transferred = transferred;
    end.HeadersSeen = headersSeen;
    end.Stopped = IsStopRequested();
    end.HasLength = hasLength;
    end.Total = FTotal;
    end.Readed = FReaded;
    const bool kept = FSink->Finish(end);
    if (end.Stopped || !headersSeen || !kept)
        return false;
    if (!toFile)
        FStringResult = FSink->Text();
    return true;
}

} // namespace velmaro
