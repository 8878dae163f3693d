/*
 * Runs one HTTP fetch of a download task on a TFetchWorker. The sink is chosen from the request: a
 * resumable file sink or a text sink. Progress is forwarded to the caller's handler, followed by a
 * KDownloading state report. The fetch starts inside the constructor, after the progress hook is
 * set, and destruction stops it.
 */
#include "core/download/HttpDownloadThread.h"

#include "core/net/FetchSinks.h"

#include <utility>

namespace velmaro {

namespace {

std::unique_ptr<IFetchSink> TaskSink(const TFetchRequest &request)
{
    // ToFile picks the sink: the file sink is bounded by MaxMediaBytes and logs through OnLog,
    // while the text sink decodes with the request's charset.
    return request.ToFile
        ? MakeResumableFileSink(request.FileName, request.Limits.MaxMediaBytes, request.OnLog)
        : MakeTextSink(request.Charset);
}

} // namespace

THttpDownloadThread::THttpDownloadThread(TFetchRequest request, TOnWorkerProgressEvent aProgress,
                                         TOnWorkerStateChangedEvent aStateChange)
    : TFetchWorker(request, TaskSink(request))
{
    // Without a progress handler there is no hand-over at all, and so no state report either.
    if (aProgress) {
        // The stop token is captured so that no KDownloading report follows a stop; progress
        // itself is still passed on.
        SetProgress([this, progress = std::move(aProgress), state = std::move(aStateChange),
                     url = request.URL, stop = StopToken()](qint64 total, qint64 readed) {
            progress(this, url, total, readed);
            if (state && !stop->load())
                state(this, url, KDownloading);
        });
    }
    // Start comes last, so the progress hook is already installed before the worker can report
    // anything.
    Start();
}

THttpDownloadThread::THttpDownloadThread(
    const QString &aAcceptTypes, const QString &aAgent, const QString &aURL,
    const QString &aFileName, const QString &aUserName, const QString &aPassword,
    const QByteArray &aPostQuery, const QString &aReferer, bool aBinaryData, bool aUseCache,
    TOnWorkerProgressEvent aProgress, TOnWorkerStateChangedEvent aStateChange, bool aToFile,
    TOnLog aOnLog, THttpCharset aCharset, int aStallSeconds, const TFetchLimits &aLimits,
    std::shared_ptr<TRateLimit> aRateLimit)
    : THttpDownloadThread(
          [&] {
              // The long parameter list is packed into one TFetchRequest, and construction is
              // handed to the request-based constructor.
              TFetchRequest request;
              request.AcceptTypes = aAcceptTypes;
              request.Agent = aAgent;
              request.URL = aURL;
              request.FileName = aFileName;
              request.UserName = aUserName;
              request.Password = aPassword;
              request.Body = aPostQuery;
              request.Referer = aReferer;
              request.BinaryData = aBinaryData;
              request.UseCache = aUseCache;
              request.ToFile = aToFile;
              request.OnLog = std::move(aOnLog);
              request.Charset = aCharset;
              request.StallSeconds = aStallSeconds;
              request.Limits = aLimits;
              request.RateLimit = std::move(aRateLimit);
              return request;
          }(),
          std::move(aProgress), std::move(aStateChange))
{
}

THttpDownloadThread::~THttpDownloadThread()
{
    // Stopping here ends the worker before the handlers that capture this object go away.
    Stop();
}

void THttpDownloadThread::SetOnTerminate(TOnWorkerTerminate onTerminate)
{
    // An empty handler clears the completion hook instead of wrapping an empty function that would
    // throw when called.
    if (!onTerminate) {
        SetOnDone({});
        return;
    }
    SetOnDone([this, onTerminate = std::move(onTerminate)] { onTerminate(this); });
}

} // namespace velmaro
