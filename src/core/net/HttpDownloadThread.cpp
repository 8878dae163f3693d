#include "core/net/HttpDownloadThread.h"

#include "core/net/FetchResume.h"

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <memory>

namespace velmaro {

THttpDownloadThread::THttpDownloadThread(
    const QString &aAcceptTypes, const QString &aAgent, const QString &aURL,
    const QString &aFileName, const QString &aUserName, const QString &aPassword,
    const QByteArray &aPostQuery, const QString &aReferer, bool aBinaryData, bool aUseCache,
    TOnWorkerProgressEvent aProgress, TOnWorkerStateChangedEvent aStateChange, bool aToFile,
    TOnLog aOnLog, THttpCharset aCharset, int aStallSeconds, const TFetchLimits &aLimits,
    std::shared_ptr<TRateLimit> aRateLimit)
    : FTAcceptTypes(aAcceptTypes), FTAgent(aAgent), FTURL(aURL), FTFileName(aFileName),
      FTUserName(aUserName), FTPassword(aPassword), FTPostQuery(aPostQuery), FTReferer(aReferer),
      FTBinaryData(aBinaryData), FTUseCache(aUseCache), FTToFile(aToFile),
      FTProgress(std::move(aProgress)), FTStateChange(std::move(aStateChange)),
      FOnLog(std::move(aOnLog)), FHttpCharset(aCharset), FStallSeconds(aStallSeconds),
      FLimits(aLimits), FRateLimit(std::move(aRateLimit))
{
    Start();
}

THttpDownloadThread::~THttpDownloadThread()
{
    Stop();
}

void THttpDownloadThread::Log(const QString &strText) const
{
    if (FOnLog)
        FOnLog(strText);
}

void THttpDownloadThread::Run()
{
    bool result = false;
    try {
        result = RunFetch();
    } catch (...) {
        result = false;
    }
    FTResult = result && !IsStopRequested();
    FHttpStatus = FTransfer.ResponseCode();
    PostToOwnerThread([this] {
        // A copy: the handler may destroy this worker, and with it the member.
        const TOnWorkerTerminate onTerminate = FOnTerminate;
        if (onTerminate)
            onTerminate(this);
    });
}

// One progress report and the KDownloading state, on the owner's thread while this waits.
bool THttpDownloadThread::Report()
{
    const auto failed = std::make_shared<std::atomic<bool>>(false);
    // Captured by value: the progress handler may destroy this worker.
    const bool called = CallOnOwnerThread([this, progress = FTProgress, state = FTStateChange,
                                           url = FTURL, total = FTFileSize, readed = BytesReaded,
                                           failed, stop = StopToken()] {
        try {
            if (stop->load())
                return;
            progress(this, url, total, readed);
            if (state && !stop->load())
                state(this, url, KDownloading);
        } catch (...) {
            failed->store(true);
        }
    });
    return called && !failed->load();
}

bool THttpDownloadThread::RunFetch()
{
    const TFetchUrl url = SplitFetchUrl(FTURL);
    Log(QStringLiteral("ParseURL: ") + FTURL);
    Log(QStringLiteral("ParseURL: ") + url.Host);
    Log(QStringLiteral("ParseURL: ") + url.Path);
    if (IsStopRequested())
        return false;

    TCurlRequestShape shape;
    shape.URL = FTURL;
    shape.AcceptTypes = FTAcceptTypes;
    shape.Agent = FTAgent;
    shape.Referer = FTReferer;
    shape.UserName = FTUserName;
    shape.Password = FTPassword;
    shape.UseCache = FTUseCache;
    shape.StallSeconds = FStallSeconds;
    shape.RateLimit = FRateLimit;
    // A file fetch learns its deadline from the length its answer announces.
    shape.DeadlineSeconds = FTToFile ? FLimits.MediaSeconds(0) : FLimits.PageSeconds;
    shape.Body = FTPostQuery;
    shape.BodyHeaders = QStringLiteral("Content-Type: application/x-www-form-urlencoded");
    Log(FTPostQuery.isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST"));
    Log(FTAcceptTypes);
    Log(QStringLiteral("==============HttpOpenRequest begin==============="));
    Log(QStringLiteral("filename=") + url.Path);
    Log(QStringLiteral("Referer=") + FTReferer);
    Log(QStringLiteral("==============HttpOpenRequest end==============="));
    Log(IsValidFetchHost(url.Host) ? QStringLiteral("HttpOpenRequest ok!")
                                   : QStringLiteral("HttpOpenRequest failed!"));

    // A partial file of an earlier run is continued when its note says what it belongs to.
    TResumeInfo saved;
    qint64 offset = 0;
    // One no run can continue (no validator, or longer than the cap now allows) goes at once.
    if (FTToFile && ReadResumeInfo(FTFileName, saved)) {
        if (CanResume(saved, FLimits.MaxMediaBytes))
            offset = ResumeOffset(saved, QFileInfo(FTFileName).size());
        else
            RemoveFetchedFile(FTFileName);
    }

    QFile file;
    QByteArray stream;
    QByteArray pending; // file bytes not yet written
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    const auto writePending = [&] {
        const bool written = file.write(pending) == pending.size();
        pending.resize(0); // keeps its capacity
        sinceWrite.restart();
        return written;
    };
    // Progress is handed to the owner's thread, which this waits for, a few dozen times a
    // second rather than once a chunk: on a fast link the hand-over costs more than the chunk
    // takes to arrive. The last count of a transfer is always handed over (after Perform).
    QElapsedTimer sinceReport;
    qint64 reported = -1;
    const auto report = [&](bool bForce) {
        if (!FTProgress)
            return true;
        if (!bForce && sinceReport.isValid() && !sinceReport.hasExpired(KReportMs))
            return true;
        sinceReport.start();
        reported = BytesReaded;
        return Report();
    };
    bool headersSeen = false;
    bool opened = false;    // this run cut or created the file
    bool startOver = false; // the partial file is not continued: ask again for the whole file
    const auto openFile = [&](bool bContinue) {
        pending.resize(0); // a redirect's body is not part of the file
        pending.reserve(KFileWriteSize + TCurlTransfer::KChunkSize);
        file.setFileName(FTFileName);
        // Cut to the bytes that are kept before anything new is noted or written, so that a
        // run killed at any moment leaves a file that is a true beginning of its note's file.
        const QIODevice::OpenMode mode = bContinue ? QIODevice::WriteOnly | QIODevice::Append
                                                   : QIODevice::WriteOnly | QIODevice::Truncate;
        if ((bContinue && !QFile::resize(FTFileName, offset))
            || !file.open(mode | QIODevice::Unbuffered)) {
            Log(QStringLiteral("Cannot create ") + FTFileName + QStringLiteral(": ")
                + file.errorString());
            return false;
        }
        opened = true;
        return true;
    };
    const auto onHeaders = [&](bool bHasLength, qint64 iLength) {
        if (IsStopRequested())
            return false;
        Log(QStringLiteral("=======HttpQueryInfo begin========"));
        Log(bHasLength ? QStringLiteral("ok!") : QStringLiteral("bu ok"));
        Log(QStringLiteral("=======HttpQueryInfo end========"));
        headersSeen = true;
        if (!bHasLength && FTBinaryData)
            return false;
        const qint64 cap = FTToFile ? FLimits.MaxMediaBytes : FLimits.MaxPageBytes;
        if (bHasLength && iLength > cap) {
            Log(QStringLiteral("Refused: the answer announces %1 bytes, more than %2").arg(iLength).arg(cap));
            return false;
        }
        FTFileSize = bHasLength ? iLength : 0;
        BytesReaded = 0;
        if (!FTToFile) {
            FTStringResult.clear();
            return true;
        }
        FTransfer.SetDeadlineSeconds(FLimits.MediaSeconds(FTFileSize));
        const long status = FTransfer.ResponseCode();
        TResumeInfo now;
        now.ETag = FTransfer.ResponseHeader("ETag");
        now.LastModified = FTransfer.ResponseHeader("Last-Modified");
        if (offset > 0) {
            if (status == 206) {
                if (!bHasLength || iLength != saved.Total - offset
                    || !ContinuesFile(saved, offset, FTransfer.ResponseHeader("Content-Range"), now)) {
                    Log(QStringLiteral("Resume refused: another file"));
                    startOver = true;
                    return false;
                }
                Log(QStringLiteral("Resume at %1 of %2").arg(offset).arg(saved.Total));
                FTFileSize = saved.Total;
                BytesReaded = offset;
                if (!openFile(true))
                    return false;
                // The row shows where the fetch goes on from, not 0 %.
                return report(true);
            }
            if (status == 416) {
                Log(QStringLiteral("Resume refused: range not satisfiable"));
                startOver = true;
                return false;
            }
            if (status < 200 || status > 299)
                return false; // an error page: the partial file stays for a later run
            Log(QStringLiteral("Resume refused: the server sends the whole file"));
        }
        if (!openFile(false))
            return false;
        // The note follows the cut: a file of another answer is never continued under it.
        // Only a file that a later run can continue gets one.
        const TResumeInfo note{bHasLength ? iLength : 0, now.ETag, now.LastModified};
        if (status >= 200 && status <= 299 && CanResume(note, FLimits.MaxMediaBytes))
            WriteResumeInfo(FTFileName, note);
        else
            QFile::remove(ResumeInfoFileName(FTFileName));
        // A first report before any byte: the moment the transfer began, for rate meters.
        return report(true);
    };
    const auto onChunk = [&](const char *data, std::size_t size) {
        if (IsStopRequested())
            return false;
        BytesToRead = qint64(size);
        // An answer ends at the length it announced, or at the cap when it announced none.
        const qint64 limit = FTToFile ? (FTFileSize > 0 ? FTFileSize : FLimits.MaxMediaBytes)
                                      : FLimits.MaxPageBytes;
        if (BytesReaded + BytesToRead > limit) {
            Log(QStringLiteral("Refused: the answer goes on past %1 bytes").arg(limit));
            return false;
        }
        if (FTToFile) {
            // Chunks are gathered into larger writes: one system call per chunk would cost
            // more than the chunk takes to arrive on a fast link.
            pending.append(data, BytesToRead);
            // On a slow link the file still grows a few times a second: a run killed then
            // loses little of what it received.
            if ((pending.size() >= KFileWriteSize || sinceWrite.hasExpired(KFileWriteMs)) && !writePending())
                return false;
        } else {
            stream.append(data, BytesToRead);
        }
        BytesReaded += BytesToRead;
        return report(false);
    };

    if (offset > 0) {
        shape.ExtraHeaders << QStringLiteral("Range: bytes=%1-").arg(offset);
        const QByteArray ifRange = IfRangeValue(saved);
        if (!ifRange.isEmpty())
            shape.ExtraHeaders << QStringLiteral("If-Range: ") + QString::fromLatin1(ifRange);
    }
    bool transferred = FTransfer.Perform(shape, onHeaders, onChunk);
    if (startOver && !IsStopRequested()) {
        offset = 0;
        headersSeen = false;
        shape.ExtraHeaders.clear();
        transferred = FTransfer.Perform(shape, onHeaders, onChunk);
    }
    // The count that the last chunks brought, held back by the pace above.
    if (transferred && headersSeen && reported != BytesReaded && !IsStopRequested())
        transferred = report(true);
    if (!transferred)
        Log(QStringLiteral("Transfer ended: ") + FTransfer.ErrorText());
    // What arrived is kept also when the fetch was stopped, as long as a later run can continue
    // after it; bytes no run can use are not left to fill the disk.
    const bool flushed = FTToFile && file.isOpen() && writePending() && file.flush();
    file.close();
    const bool whole = FTToFile && !IsStopRequested() && headersSeen && transferred && flushed
        && FTFileSize != 0 && BytesReaded != 0 && FTFileSize == BytesReaded;
    if (opened && !whole)
        RemoveUnlessResumable(FTFileName, FLimits.MaxMediaBytes);
    if (IsStopRequested() || !headersSeen)
        return false;
    if (FTToFile) {
        // A whole file needs no note: none is left beside it.
        if (whole)
            QFile::remove(ResumeInfoFileName(FTFileName));
        return whole;
    }
    if (!transferred || stream.isEmpty())
        return false; // nothing worth decoding (a refused answer may be 64 MiB of bytes)
    FTStringResult = DecodeStreamText(stream, FHttpCharset);
    return true;
}

} // namespace velmaro
