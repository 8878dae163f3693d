#include "core/net/SingleDownloaderThread.h"

#include "core/common/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include <unistd.h>

namespace velmaro {

namespace {

// A new file "sg<random>.tmp" in the temporary folder, opened for writing. The name is
// taken for real only by the exclusive open, so a name another process grabbed first is
// simply drawn again.
bool OpenNewTempFile(QFile &file)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        file.setFileName(MakeUniqueFileName(GetTempFolder(), QStringLiteral("sg"), QStringLiteral("tmp")));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return true;
    }
    return false;
}

} // namespace

bool ReplaceFileWith(const QString &strTemp, const QString &strTarget)
{
    const QFileInfo target(strTarget);
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    if (std::rename(QFile::encodeName(strTemp).constData(),
                    QFile::encodeName(strTarget).constData()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    // Another file system: copy beside the target, then rename over it.
    QFile source(strTemp);
    QSaveFile out(strTarget);
    if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(buffer.data(), buffer.size());
        if (got < 0) {
            out.cancelWriting();
            return false;
        }
        if (got == 0)
            break;
        if (out.write(buffer.constData(), got) != got) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

TSingleDownloaderThread::TSingleDownloaderThread(TSingleDownloadRequest request,
                                                 TProgressFn onProgress,
                                                 std::function<void()> onDone)
    : FT(std::move(request)), FTProgress(std::move(onProgress)), FOnDone(std::move(onDone))
{
    Start();
}

TSingleDownloaderThread::~TSingleDownloaderThread()
{
    Stop();
}

void TSingleDownloaderThread::Log(const QString &strText) const
{
    if (FT.OnLog)
        FT.OnLog(strText);
}

void TSingleDownloaderThread::Run()
{
    bool result = false;
    try {
        result = RunFetch();
    } catch (...) {
        result = false;
    }
    if (!FTempFile.isEmpty())
        QFile::remove(FTempFile);
    FTResult = result && !IsStopRequested();
    if (FOnDone)
        PostToOwnerThread(FOnDone);
}

bool TSingleDownloaderThread::RunFetch()
{
    const TFetchUrl url = SplitFetchUrl(FT.URL);
    FHttpSSL = url.Secure;
    Log(QStringLiteral("ParseURL: ") + FT.URL);
    Log(QStringLiteral("ParseURL: ") + url.Host);
    Log(QStringLiteral("ParseURL: ") + url.Path);
    if (IsStopRequested())
        return false;

    TCurlRequestShape shape;
    shape.URL = FT.URL;
    shape.AcceptTypes = FT.AcceptTypes;
    shape.Agent = FT.Agent;
    shape.Referer = FT.Referer;
    shape.UserName = FT.UserName;
    shape.Password = FT.Password;
    // The reload request belongs to plain HTTP only: a secure request is sent without it,
    // as no cache on the way keeps its answers.
    shape.UseCache = FT.UseCache || FHttpSSL;
    shape.StallSeconds = FT.StallSeconds;
    // A file fetch learns its deadline from the length its answer announces.
    shape.DeadlineSeconds = FT.ToFile ? FT.Limits.MediaSeconds(0) : FT.Limits.PageSeconds;
    shape.Body = FT.PostQuery;
    shape.BodyHeaders = FT.ContentType.isEmpty()
        ? QStringLiteral("Content-Type: application/x-www-form-urlencoded")
        : FT.ContentType;
    Log(FT.PostQuery.isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST"));
    Log(IsValidFetchHost(url.Host) ? QStringLiteral("HttpOpenRequest ok!")
                                   : QStringLiteral("HttpOpenRequest failed!"));

    QFile tempFile;
    QByteArray stream;
    const qint64 cap = FT.ToFile ? FT.Limits.MaxMediaBytes : FT.Limits.MaxPageBytes;
    bool headersSeen = false;
    bool hasLength = false;
    // Shared with the reports: a handler may destroy this worker while it runs.
    const auto handlerFailed = std::make_shared<std::atomic<bool>>(false);

    const auto onHeaders = [&](bool bHasLength, qint64 iLength) {
        if (IsStopRequested())
            return false;
        headersSeen = true;
        if (!bHasLength && FT.BinaryData)
            return false;
        if (bHasLength && iLength > cap) {
            Log(QStringLiteral("Refused: the answer announces %1 bytes, more than %2").arg(iLength).arg(cap));
            return false;
        }
        hasLength = bHasLength;
        if (bHasLength)
            FTFileSize = iLength;
        if (FT.ToFile)
            FTransfer.SetDeadlineSeconds(FT.Limits.MediaSeconds(FTFileSize));
        BytesReaded = 0;
        if (FT.ToFile) {
            if (!OpenNewTempFile(tempFile))
                return false;
            FTempFile = tempFile.fileName();
        } else {
            FTStringResult.clear();
        }
        return true;
    };
    const auto onChunk = [&](const char *data, std::size_t size) {
        if (IsStopRequested())
            return false;
        BytesToRead = qint64(size);
        // A page larger than the cap would cost the window far more than its bytes; a file
        // without a length would fill the temporary folder.
        if (BytesReaded + BytesToRead > cap) {
            Log(QStringLiteral("Refused: the answer goes on past %1 bytes").arg(cap));
            return false;
        }
        if (FT.ToFile) {
            if (tempFile.write(data, BytesToRead) != BytesToRead)
                return false;
        } else {
            stream.append(data, BytesToRead);
        }
        BytesReaded += BytesToRead;
        if (IsStopRequested())
            return false;
        if (FTProgress) {
            const qint64 total = FTFileSize;
            const qint64 readed = BytesReaded;
            const bool called =
                CallOnOwnerThread([progress = FTProgress, total, readed, failed = handlerFailed] {
                    try {
                        progress(total, readed);
                    } catch (...) {
                        failed->store(true);
                    }
                });
            if (!called || handlerFailed->load())
                return false;
        }
        return true;
    };

    const bool transferred = FTransfer.Perform(shape, onHeaders, onChunk);
    if (!transferred)
        Log(QStringLiteral("Transfer ended: ") + FTransfer.ErrorText());
    if (IsStopRequested() || !headersSeen)
        return false;

    if (!FT.ToFile) {
        if (!transferred || stream.isEmpty())
            return false; // nothing worth decoding (a refused answer may be 64 MiB of bytes)
        FTStringResult = DecodeStreamText(stream, FT.HttpCharset);
        return true;
    }
    // Without a Content-Length the received bytes cannot be checked, so nothing is stored.
    bool ok = transferred && hasLength && FTFileSize == BytesReaded;
    if (!tempFile.isOpen() || !tempFile.flush())
        ok = false;
    // On disk before the rename puts it in place, so a crash cannot leave an empty target.
    if (ok && ::fsync(tempFile.handle()) != 0)
        ok = false;
    tempFile.close();
    if (ok && !IsStopRequested())
        ok = ReplaceFileWith(FTempFile, FT.FileName);
    return ok;
}

} // namespace velmaro
