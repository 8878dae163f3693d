#pragma once

#include "core/net/DownloaderDef.h"
#include "core/net/FetchLimits.h"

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
    QString AcceptTypes() const { return FAcceptTypes; }
    void SetAcceptTypes(const QString &v) { FAcceptTypes = v; }
    QString Agent() const { return FAgent; }
    void SetAgent(const QString &v) { FAgent = v; }
    bool BinaryData() const { return FBinaryData; }
    void SetBinaryData(bool v) { FBinaryData = v; }
    QString URL() const { return FURL; }
    void SetURL(const QString &v) { FURL = v; }
    // False asks every cache on the way for a fresh answer (plain HTTP; secure requests never).
    bool UseCache() const { return FUseCache; }
    void SetUseCache(bool v) { FUseCache = v; }
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &v) { FFileName = v; }
    QString UserName() const { return FUserName; }
    void SetUserName(const QString &v) { FUserName = v; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString &v) { FPassword = v; }
    // A whole header text sent with a body ("Content-Type: ..."); empty: URL-encoded form.
    QString ContentType() const { return FContentType; }
    void SetContentType(const QString &v) { FContentType = v; }
    // The request body, bytes as they are sent; non-empty makes the request a POST.
    QByteArray PostQuery() const { return FPostQuery; }
    void SetPostQuery(const QByteArray &v) { FPostQuery = v; }
    QString Referer() const { return FReferer; }
    void SetReferer(const QString &v) { FReferer = v; }
    bool WaitThread() const { return FWaitThread; }
    void SetWaitThread(bool v) { FWaitThread = v; }
    THttpCharset HttpCharset() const { return FHttpCharset; }
    void SetHttpCharset(THttpCharset v) { FHttpCharset = v; }
    // Trace lines of the worker, called on the worker's thread: must not touch windows.
    void SetOnLog(TOnLog onLog) { FOnLog = std::move(onLog); }
    // Seconds without a received byte after which a fetch fails (0: never).
    int StallTimeout() const { return FStallTimeout; }
    void SetStallTimeout(int v) { FStallTimeout = v; }
    // How large a page or file may be and how long a fetch may take (FetchLimits.h); a fetch
    // beyond them fails (OnError) and says why in the trace lines.
    const TFetchLimits &Limits() const { return FLimits; }
    void SetLimits(const TFetchLimits &v) { FLimits = v; }

signals:
    // Once per received chunk, while the worker waits. iTotalSize is the Content-Length
    // (0 when none came): receivers must not divide by it.
    void OnProgress(QObject *Sender, qint64 iTotalSize, qint64 iReaded);
    void OnDoneFile(QObject *Sender, const QString &strFileName, qint64 iFileSize);
    void OnDoneString(QObject *Sender, const QString &strResult);
    void OnError(QObject *Sender);

private:
    void StartFetch(bool bToFile);
    void WorkerDone();

    QString FAcceptTypes = QStringLiteral("*/*");
    QString FAgent;
    bool FBinaryData = false;
    QString FURL;
    bool FUseCache = false;
    QString FFileName;
    QString FUserName;
    QString FPassword;
    QString FContentType;
    QByteArray FPostQuery;
    QString FReferer;
    bool FWaitThread = false;
    THttpCharset FHttpCharset = KAnsi;
    TOnLog FOnLog;
    int FStallTimeout = 60;
    TFetchLimits FLimits;

    std::unique_ptr<TSingleDownloaderThread> FThread; // the running worker
    bool FResult = false;                             // outcome of the last fetch
    long FStatusCode = 0;                             // HTTP status of the last fetch
    bool FAbort = false;
};

} // namespace velmaro
