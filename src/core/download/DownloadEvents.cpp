#include "DownloadEvents.h"

#include "common/StringUtils.h"
#include "common/Trace.h"
#include "download/DownloadList.h"
#include "download/MultiDownloader.h"
#include "download/SongTags.h"

namespace velmaro {

bool DownloadStateText(EDownloadState state, QString &strKey, int &iImage)
{
    switch (state) {
    case KReady: strKey = QStringLiteral("Status.Ready"); iImage = 1; return true;
    case KBeforeConnecting: strKey = QStringLiteral("Status.Connecting"); iImage = 0; return true;
    case KDownloading: strKey = QStringLiteral("Status.Downloading"); iImage = 0; return true;
    case KFinished: strKey = QStringLiteral("Status.Finished"); iImage = 2; return true;
    case KFailed: strKey = QStringLiteral("Status.Failed"); iImage = 1; return true;
    default: strKey.clear(); iImage = -1; return false;
    }
}

QString FormatSongLength(int iSeconds)
{
    return QString::asprintf("%.2d:%.2d", iSeconds / 60, iSeconds % 60);
}

QString ProgressText(quint32 iTotalSize, quint32 iReaded)
{
    if (iTotalSize == 0)
        return {};
    return QString::number(quint64(iReaded) * 100 / iTotalSize) + QLatin1Char('%');
}

int GetIdxBySavePath(const TDownloadList &list, const QString &strFileName)
{
    for (int i = 0; i < list.ItemCount(); ++i)
        if (list.Items(i)->Comment.Value(QStringLiteral("SavePath")) == strFileName)
            return i;
    return -1;
}

TDownloadEvents::TDownloadEvents(TMultiDownloader &manager, TMp3Converter &converter,
                                 IDownloadRows *rows, TTextLookup appText, QObject *parent)
    : QObject(parent), FManager(manager), FConverter(converter), FRows(rows), FAppText(std::move(appText))
{
    connect(&manager, &TMultiDownloader::OnStateChanged, this, &TDownloadEvents::mdDownloaderStateChanged);
    connect(&manager, &TMultiDownloader::OnProgress, this, &TDownloadEvents::mdDownloaderProgress);
    connect(&manager, &TMultiDownloader::OnFinishedEvent, this, &TDownloadEvents::mdDownloaderFinishedEvent);
    connect(&converter, &TMp3Converter::OnTerminate, this, &TDownloadEvents::EncoderTerminate);
}

TDownloadEvents::~TDownloadEvents()
{
    FTagPool.waitForDone();
}

void TDownloadEvents::UpdateStatus()
{
    if (FRows)
        FRows->UpdateStatus();
}

void TDownloadEvents::mdDownloaderStateChanged(int Index, EDownloadState CurrentState)
{
    QString key;
    int image = -1;
    DownloadStateText(CurrentState, key, image);
    if (CurrentState == KFailed)
        FManager.Resume();
    if (FRows && Index >= 0 && Index < FRows->RowCount()) {
        const TDownloadItem *item = FManager.DownloadList().Items(Index);
        const int seconds = item ? SafeStrToInt(item->Comment.Value(QStringLiteral("Long")), 0) : 0;
        FRows->SetRowState(Index, key.isEmpty() || !FAppText ? key : FAppText(key), image,
                           FormatSongLength(seconds));
    }
    UpdateStatus();
}

void TDownloadEvents::mdDownloaderProgress(quint32 Index, quint32 TotalSize, quint32 Readed)
{
    if (!FRows || TotalSize == 0 || Index >= quint32(FRows->RowCount()))
        return;
    FRows->SetRowStatus(int(Index), ProgressText(TotalSize, Readed));
}

void TDownloadEvents::mdDownloaderFinishedEvent(int Index, const QString &FileName, const QString &,
                                                quint32 ResultLength)
{
    if (ResultLength != 0) {
        if (const TDownloadItem *item = FManager.DownloadList().Items(Index)) {
            const TNameValueList &comment = item->Comment;
            const int length = SafeStrToInt(comment.Value(QStringLiteral("Long")), 0);
            const int bitrate = SafeStrToInt(comment.Value(QStringLiteral("Bitrate")), 128);
            const int task = FConverter.ConvertToMp3(FileName, comment.Value(QStringLiteral("SavePath")),
                                                     comment.Value(QStringLiteral("ConvertType")), bitrate, length);
            if (task >= 0)
                FConversions.insert(task);
        }
    }
    FManager.Resume();
    UpdateStatus();
}

void TDownloadEvents::EncoderTerminate(const TTerminateInfo &info)
{
    if (!FConversions.remove(info.TaskIndex))
        return;   // not one of ours
    if (info.TaskIndex >= 0 && info.Finished) {
        ConvertFinished(info.FileName);
        return;
    }
    // The song could not be made: its row says so, and "Download again" becomes possible.
    TraceTag(QStringLiteral("Convert"), QStringLiteral("no song made for %1: %2").arg(info.FileName, info.ExceptionMsg));
    const int index = GetIdxBySavePath(FManager.DownloadList(), info.FileName);
    if (FRows && index >= 0 && index < FRows->RowCount()) {
        const QString key = QStringLiteral("Status.Failed");
        FRows->SetRowState(index, FAppText ? FAppText(key) : key, 1,
                           FormatSongLength(SafeStrToInt(
                               FManager.DownloadList().Items(index)->Comment.Value(QStringLiteral("Long")), 0)));
    }
    emit OnSongFailed(info.FileName, info.Cancelled ? QStringLiteral("cancelled") : info.ExceptionMsg);
    UpdateStatus();
}

void TDownloadEvents::ConvertFinished(const QString &aFileName)
{
    // The task is looked up here, on the main thread; only the file work goes to a worker.
    const int index = GetIdxBySavePath(FManager.DownloadList(), aFileName);
    if (index < 0) {
        emit OnSongReady(aFileName, false);
        return;
    }
    const TNameValueList &comment = FManager.DownloadList().Items(index)->Comment;
    const QString title = comment.Value(QStringLiteral("Title"));
    const QString artist = comment.Value(QStringLiteral("Artist"));
    const QString album = comment.Value(QStringLiteral("Album"));
    ++FTagging;
    FTagPool.start([this, aFileName, title, artist, album] {
        const bool tagged = WriteSongTags(aFileName, title, artist, album);
        QMetaObject::invokeMethod(
            this,
            [this, aFileName, tagged] {
                --FTagging;
                emit OnSongReady(aFileName, tagged);
            },
            Qt::QueuedConnection);
    });
}

} // namespace velmaro
