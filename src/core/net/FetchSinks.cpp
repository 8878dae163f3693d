#include "core/net/FetchSinks.h"

#include "core/net/FetchResume.h"
#include "core/common/FileUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace velmaro {

namespace {

class TTextSink final : public IFetchSink {
public:
    explicit TTextSink(THttpCharset charset) : FCharset(charset) {}

    EStart Begin(const TCurlTransfer &, bool, qint64 &, qint64 &) override
    {
        FStream.clear();
        return EStart::KTake;
    }

    bool Write(const char *data, qint64 iSize) override
    {
        FStream.append(data, iSize);
        return true;
    }

    bool Finish(const TFetchEnd &end) override
    {
        // Nothing worth decoding (a refused answer may be 64 MiB of bytes).
        if (end.Stopped || !end.HeadersSeen || !end.Transferred || FStream.isEmpty())
            return false;
        FText = DecodeStreamText(FStream, FCharset);
        return true;
    }

    QString Text() const override { return FText; }

private:
    const THttpCharset FCharset;
    QByteArray FStream;
    QString FText;
};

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

class TReplacingFileSink final : public IFetchSink {
public:
    explicit TReplacingFileSink(const QString &strTarget) : FTarget(strTarget) {}

    EStart Begin(const TCurlTransfer &, bool, qint64 &, qint64 &) override
    {
        if (!OpenNewTempFile(FTemp))
            return EStart::KRefuse;
        FTempName = FTemp.fileName();
        return EStart::KTake;
    }

    bool Write(const char *data, qint64 iSize) override
    {
        return FTemp.write(data, iSize) == iSize;
    }

    bool Finish(const TFetchEnd &end) override
    {
        // Without a Content-Length the received bytes cannot be checked, so nothing is stored.
        bool ok = end.Transferred && end.HasLength && end.Total == end.Readed;
        if (!FTemp.isOpen() || !FTemp.flush())
            ok = false;
        // On disk before the rename puts it in place, so a crash cannot leave an empty target.
        if (ok && ::fsync(FTemp.handle()) != 0)
            ok = false;
        FTemp.close();
        return ok && !end.Stopped && end.HeadersSeen && ReplaceFileWith(FTempName, FTarget);
    }

    void Discard() override
    {
        FTemp.close();
        if (!FTempName.isEmpty())
            QFile::remove(FTempName);
    }

private:
    const QString FTarget;
    QFile FTemp;
    QString FTempName;
};

class TResumableFileSink final : public IFetchSink {
public:
    TResumableFileSink(const QString &strFile, qint64 iMaxBytes, TOnLog onLog)
        : FFileName(strFile), FMaxBytes(iMaxBytes), FOnLog(std::move(onLog))
    {
    }

    QStringList Prepare(bool bFirst) override
    {
        FSinceWrite.start();
        FOffset = 0;
        if (!bFirst)
            return {};
        // A partial file of an earlier run is continued when its note says what it belongs
        // to. One no run can continue (no validator, or longer than the cap now allows) goes
        // at once.
        if (ReadResumeInfo(FFileName, FSaved)) {
            if (CanResume(FSaved, FMaxBytes))
                FOffset = ResumeOffset(FSaved, QFileInfo(FFileName).size());
            else
                RemoveFetchedFile(FFileName);
        }
        if (FOffset <= 0)
            return {};
        QStringList lines{QStringLiteral("Range: bytes=%1-").arg(FOffset)};
        const QByteArray ifRange = IfRangeValue(FSaved);
        if (!ifRange.isEmpty())
            lines << QStringLiteral("If-Range: ") + QString::fromLatin1(ifRange);
        return lines;
    }

    EStart Begin(const TCurlTransfer &transfer, bool bHasLength, qint64 &iTotal,
                 qint64 &iReaded) override
    {
        const long status = transfer.ResponseCode();
        TResumeInfo now;
        now.ETag = transfer.ResponseHeader("ETag");
        now.LastModified = transfer.ResponseHeader("Last-Modified");
        if (FOffset > 0) {
            if (status == 206) {
                if (!bHasLength || iTotal != FSaved.Total - FOffset
                    || !ContinuesFile(FSaved, FOffset, transfer.ResponseHeader("Content-Range"), now)) {
                    Log(QStringLiteral("Resume refused: another file"));
                    return EStart::KStartOver;
                }
                Log(QStringLiteral("Resume at %1 of %2").arg(FOffset).arg(FSaved.Total));
                iTotal = FSaved.Total;
                iReaded = FOffset;
                // The row shows where the fetch goes on from, not 0 %.
                return Open(true) ? EStart::KTakeAndReport : EStart::KRefuse;
            }
            if (status == 416) {
                Log(QStringLiteral("Resume refused: range not satisfiable"));
                return EStart::KStartOver;
            }
            if (status < 200 || status > 299)
                return EStart::KRefuse; // an error page: the partial file stays for a later run
            Log(QStringLiteral("Resume refused: the server sends the whole file"));
        }
        if (!Open(false))
            return EStart::KRefuse;
        // The note follows the cut: a file of another answer is never continued under it.
        // Only a file that a later run can continue gets one.
        const TResumeInfo note{bHasLength ? iTotal : 0, now.ETag, now.LastModified};
        if (status >= 200 && status <= 299 && CanResume(note, FMaxBytes))
            WriteResumeInfo(FFileName, note);
        else
            QFile::remove(ResumeInfoFileName(FFileName));
        // A first report before any byte: the moment the transfer began, for rate meters.
        return EStart::KTakeAndReport;
    }

    bool Write(const char *data, qint64 iSize) override
    {
        // Chunks are gathered into larger writes: one system call per chunk would cost more
        // than the chunk takes to arrive on a fast link. On a slow link the file still grows
        // a few times a second: a run killed then loses little of what it received.
        FPending.append(data, iSize);
        return (FPending.size() < KResumableWriteSize && !FSinceWrite.hasExpired(KResumableWriteMs)) || WritePending();
    }

    bool Finish(const TFetchEnd &end) override
    {
        // What arrived is kept also when the fetch was stopped, as long as a later run can
        // continue after it; bytes no run can use are not left to fill the disk.
        const bool flushed = FFile.isOpen() && WritePending() && FFile.flush();
        FFile.close();
        const bool whole = !end.Stopped && end.HeadersSeen && end.Transferred && flushed
            && end.Total != 0 && end.Readed != 0 && end.Total == end.Readed;
        if (FOpened && !whole)
            RemoveUnlessResumable(FFileName, FMaxBytes);
        // A whole file needs no note: none is left beside it.
        if (whole)
            QFile::remove(ResumeInfoFileName(FFileName));
        return whole;
    }

private:
    void Log(const QString &strText) const
    {
        if (FOnLog)
            FOnLog(strText);
    }

    bool WritePending()
    {
        const bool written = FFile.write(FPending) == FPending.size();
        FPending.resize(0); // keeps its capacity
        FSinceWrite.restart();
        return written;
    }

    bool Open(bool bContinue)
    {
        FPending.resize(0); // a redirect's body is not part of the file
        FPending.reserve(KResumableWriteSize + TCurlTransfer::KChunkSize);
        FFile.setFileName(FFileName);
        // Cut to the bytes that are kept before anything new is noted or written, so that a
        // run killed at any moment leaves a file that is a true beginning of its note's file.
        const QIODevice::OpenMode mode = bContinue ? QIODevice::WriteOnly | QIODevice::Append
                                                   : QIODevice::WriteOnly | QIODevice::Truncate;
        if ((bContinue && !QFile::resize(FFileName, FOffset))
            || !FFile.open(mode | QIODevice::Unbuffered)) {
            Log(QStringLiteral("Cannot create ") + FFileName + QStringLiteral(": ") + FFile.errorString());
            return false;
        }
        FOpened = true;
        return true;
    }

    const QString FFileName;
    const qint64 FMaxBytes;
    const TOnLog FOnLog;
    TResumeInfo FSaved;
    qint64 FOffset = 0;
    QFile FFile;
    bool FOpened = false; // this run cut or created the file
    QByteArray FPending;  // bytes not yet written
    QElapsedTimer FSinceWrite;
};

} // namespace

std::unique_ptr<IFetchSink> MakeTextSink(THttpCharset charset)
{
    return std::make_unique<TTextSink>(charset);
}

std::unique_ptr<IFetchSink> MakeReplacingFileSink(const QString &strTarget)
{
    return std::make_unique<TReplacingFileSink>(strTarget);
}

std::unique_ptr<IFetchSink> MakeResumableFileSink(const QString &strFile, qint64 iMaxBytes,
                                                  TOnLog onLog)
{
    return std::make_unique<TResumableFileSink>(strFile, iMaxBytes, std::move(onLog));
}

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

} // namespace velmaro
