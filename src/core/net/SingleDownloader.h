#pragma once

#include "core/net/DownloaderDef.h"
#include "core/net/FetchLimits.h"
#include "core/net/FetchRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The program's small web client: fetches one HTTP or HTTPS resource on a worker thread and
// hands the answer back on the owner's thread, as text (GetString) or as a file (GetFile).
namespace velmaro {

class TSingleDownloaderThread;

class TSingleDownloader : public QObject {
    Q_OBJECT
public:
    explicit TSingleDownloader(QObject *parent = nullptr);
    ~TSingleDownloader() override; // aborts a running fetch, silently

    // Starts a text / file fetch of URL. Ignored while a fetch runs. With WaitThread the call
    // returns only after the fetch has ended (events are dispatched meanwhile).
    void GetString();
    void GetFile();
    // Ends a running fetch at once. No event of any kind follows for it.
    void Abort();

    // "name=value" lines as a URL-encoded body (values form-encoded, names as they are,
    // joined by "&"). An empty list gives an empty body, so the next fetch is a GET.
    void SetPostValues(const QStringList &slValues);
    // A multipart body of values and files (see TFilePostGen) into PostQuery and ContentType.
    // False, properties unchanged, when a file cannot be read.
    bool SetUploadFiles(const QStringList &slValues, const QStringList &slFiles,
                        QString *strError = nullptr);

    bool IsBusy() const { return FThread != nullptr; }
    bool LastResult() const { return FResult; }
    // HTTP status of the last finished fetch (0 when no answer came). A text fetch delivers
    // the body of any status; callers that need a real page look here.
    long LastStatusCode() const { return FStatusCode; }

    // Properties.
    QString AcceptTypes() const { return FRequest.AcceptTypes; }
    void SetAcceptTypes(const QString &v) { FRequest.AcceptTypes = v; }
    QString Agent() const { return FRequest.Agent; }
    void SetAgent(const QString &v) { FRequest.Agent = v; }
    bool BinaryData() const { return FRequest.BinaryData; }
    void SetBinaryData(bool v) { FRequest.BinaryData = v; }
    QString URL() const { return FRequest.URL; }
    void SetURL(const QString &v) { FRequest.URL = v; }
    // False asks every cache on the way for a fresh answer (plain HTTP; secure requests never).
    bool UseCache() const { return FRequest.UseCache; }
    void SetUseCache(bool v) { FRequest.UseCache = v; }
    QString FileName() const { return FRequest.FileName; }
    void SetFileName(const QString &v) { FRequest.FileName = v; }
    QString UserName() const { return FRequest.UserName; }
    void SetUserName(const QString &v) { FRequest.UserName = v; }
    QString Password() const { return FRequest.Password; }
    void SetPassword(const QString &v) { FRequest.Password = v; }
    // A whole header text sent with a body ("Content-Type: ..."); empty: URL-encoded form.
    QString ContentType() const { return FRequest.ContentType; }
    void SetContentType(const QString &v) { FRequest.ContentType = v; }
    // The request body, bytes as they are sent; non-empty makes the request a POST.
    QByteArray PostQuery() const { return FRequest.Body; }
    void SetPostQuery(const QByteArray &v) { FRequest.Body = v; }
    QString Referer() const { return FRequest.Referer; }
    void SetReferer(const QString &v) { FRequest.Referer = v; }
    bool WaitThread() const { return FWaitThread; }
    void SetWaitThread(bool v) { FWaitThread = v; }
    THttpCharset HttpCharset() const { return FRequest.Charset; }
    void SetHttpCharset(THttpCharset v) { FRequest.Charset = v; }
    // Trace lines of the worker, called on the worker's thread: must not touch windows.
    void SetOnLog(TOnLog onLog) { FRequest.OnLog = std::move(onLog); }
    // Seconds without a received byte after which a fetch fails (0: never).
    int StallTimeout() const { return FRequest.StallSeconds; }
    void SetStallTimeout(int v) { FRequest.StallSeconds = v; }
    // How large a page or file may be and how long a fetch may take (FetchLimits.h); a fetch
    // beyond them fails (OnError) and says why in the trace lines.
    const TFetchLimits &Limits() const { return FRequest.Limits; }
    void SetLimits(const TFetchLimits &v) { FRequest.Limits = v; }

signals:
    // Once per received chunk, while the worker waits. iTotalSize is the Content-Length
    // (0 when none came): receivers must not divide by it.
    void OnProgress(QObject *Sender, qint64 iTotalSize, qint64 iReaded);
    void OnDoneFile(QObject *Sender, const QString &strFileName, qint64 iFileSize);
    void OnDoneString(QObject *Sender, const QString &strResult);
    void OnError(QObject *Sender);

private:
    static TFetchRequest PageRequest();
    void StartFetch(bool bToFile);
    void WorkerDone();

    // The properties above are the fields of the request every fetch starts from.
    TFetchRequest FRequest = PageRequest();
    bool FWaitThread = false;

    std::unique_ptr<TSingleDownloaderThread> FThread; // the running worker
    bool FResult = false;                             // outcome of the last fetch
    long FStatusCode = 0;                             // HTTP status of the last fetch
    bool FAbort = false;
};

} // namespace velmaro
