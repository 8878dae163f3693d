#include "core/net/SingleDownloader.h"

#include "core/net/FilePostGen.h"
#include "core/net/SingleDownloaderThread.h"
#include "core/common/StringUtils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaMethod>
#include <QPointer>

namespace velmaro {

TSingleDownloader::TSingleDownloader(QObject *parent) : QObject(parent) {}

TSingleDownloader::~TSingleDownloader()
{
    Abort();
}

void TSingleDownloader::GetString()
{
    StartFetch(false);
}

void TSingleDownloader::GetFile()
{
    StartFetch(true);
}

TFetchRequest TSingleDownloader::PageRequest()
{
    TFetchRequest request;
    request.AcceptTypes = QStringLiteral("*/*");
    // The reload request belongs to plain HTTP only: a secure request is sent without it, as
    // no cache on the way keeps its answers.
    request.ReloadOverTls = false;
    request.DetailedTrace = false;
    request.ReportMs = 0; // a report with every chunk
    return request;
}

void TSingleDownloader::StartFetch(bool bToFile)
{
    if (FThread)
        return;
    FAbort = false;
    TFetchRequest request = FRequest;
    request.ToFile = bToFile;

    // Without a receiver the worker skips the per-chunk hand-over altogether.
    TSingleDownloaderThread::TProgressFn progress;
    if (isSignalConnected(QMetaMethod::fromSignal(&TSingleDownloader::OnProgress)))
        progress = [this](qint64 iTotalSize, qint64 iReaded) {
            emit OnProgress(this, iTotalSize, iReaded);
        };
    FThread = std::make_unique<TSingleDownloaderThread>(std::move(request), std::move(progress),
                                                        [this] { WorkerDone(); });
    if (!FWaitThread)
        return;
    QPointer<TSingleDownloader> self(this);
    while (self && self->FThread)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TSingleDownloader::Abort()
{
    if (!FThread)
        return;
    // Destroying the worker stops it and drops every report it still had on the way.
    FThread.reset();
    FResult = false;
    FAbort = true;
}

void TSingleDownloader::WorkerDone()
{
    if (!FThread)
        return;
    // The worker is released after the event, as the last thing this call does.
    const std::unique_ptr<TSingleDownloaderThread> worker = std::move(FThread);
    FResult = worker->Result();
    FStatusCode = worker->HttpStatus();
    if (FResult) {
        if (worker->ToFile())
            emit OnDoneFile(this, worker->FileName(), worker->FileSize()); // where it went
        else
            emit OnDoneString(this, worker->StringResult());
    } else if (!FAbort) {
        emit OnError(this);
    }
}

void TSingleDownloader::SetPostValues(const QStringList &slValues)
{
    QByteArray body;
    QString name;
    QString value;
    for (const QString &line : slValues) {
        SplitNameValueLine(line, name, value);
        if (!body.isEmpty())
            body += '&';
        body += name.toUtf8() + '=' + FormEncode(value).toUtf8();
    }
    FRequest.Body = body;
}

bool TSingleDownloader::SetUploadFiles(const QStringList &slValues, const QStringList &slFiles,
                                       QString *strError)
{
    TFilePostGen gen;
    if (!gen.Make(slValues, slFiles, strError))
        return false;
    FRequest.ContentType = gen.FHeaders;
    FRequest.Body = gen.FPostData;
    return true;
}

} // namespace velmaro
