#include "DownloadEvents.h"

#include "common/StringUtils.h"
#include "common/Trace.h"
#include "download/DownloadList.h"
#include "download/MultiDownloader.h"
#include "download/SongTags.h"
#include "download/TaskIntake.h"

#include <QFileInfo>
#include <QRegularExpression>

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

int MarkMissingSongsFailed(TDownloadList &list)
{
    int changed = 0;
    for (int i = 0; i < list.ItemCount(); ++i) {
        TDownloadItem *item = list.Items(i);
        const QString song = item->Comment.Value(QStringLiteral("SavePath"));
        if (item->DownloadState() == KFinished && !song.isEmpty() && !QFileInfo::exists(song)) {
            item->SetDownloadState(KFailed);
            ++changed;
        }
    }
    return changed;
}

void RedirectAnswer(const QString &ResultContent, QString &URL, TRedirOptions &RedirectOption)
{
    const TNameValueList answer(ResultContent.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r"))));
    RedirectOption.YesINeedRedirect = true;
    RedirectOption.RedirectTheme = KYouTube;
    const QString redirect = answer.Value(QStringLiteral("RedirectURL"));
    URL = redirect.isEmpty() ? answer.Value(QStringLiteral("DownloadURL")) : redirect;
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

void TDownloadEvents::ShowRow(int iIndex, const QString &strKey, int iImage)
{
    if (!FRows || iIndex < 0 || iIndex >= FRows->RowCount())
        return;
    const TDownloadItem *item = FManager.DownloadList().Items(iIndex);
    const int seconds = item ? SafeStrToInt(item->Comment.Value(QStringLiteral("Long")), 0) : 0;
    FRows->SetRowState(iIndex, strKey.isEmpty() ? strKey : Text(strKey), iImage, FormatSongLength(seconds));
}

void TDownloadEvents::mdDownloaderStateChanged(int Index, EDownloadState CurrentState)
{
    QString key;
    int image = -1;
    DownloadStateText(CurrentState, key, image);
    if (CurrentState == KFailed)
        FManager.Resume();
    // A fetched file is not yet the user's song: "Finished" waits for the tagged MP3.
    if (CurrentState == KFinished) {
        if (const TDownloadItem *item = FManager.DownloadList().Items(Index);
            item && IsConverting(item->Comment.Value(QStringLiteral("SavePath")))) {
            key = QStringLiteral("Status.Converting");
            image = 0;
        }
    }
    ShowRow(Index, key, image);
    if (FRows && Index >= 0 && Index < FRows->RowCount())
        FRows->SetRowReason(Index, CurrentState == KFailed ? Text(QStringLiteral("Status.DownloadFailed")) : QString());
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
        if (TDownloadItem *item = FManager.DownloadList().Items(Index)) {
            TNameValueList &comment = item->Comment;
            const int length = SafeStrToInt(comment.Value(QStringLiteral("Long")), 0);
            const int bitrate = SafeStrToInt(comment.Value(QStringLiteral("Bitrate")), 128);
            // The conversion's last step renames the song into place, which would replace a
            // file that came by that name since the task was queued: the song takes a free
            // "(n)" name instead, and the task remembers it.
            QString song = comment.Value(QStringLiteral("SavePath"));
            if (!song.isEmpty() && (QFileInfo::exists(song) || QFileInfo(song).isSymLink())) {
                song = FreeFileName(song, FManager.DownloadList(), false);
                comment.SetValue(QStringLiteral("SavePath"), song);
            }
            const int task = FConverter.ConvertToMp3(FileName, song, comment.Value(QStringLiteral("ConvertType")),
                                                     bitrate, length);
            if (task >= 0) {
                FConversions.insert(task, song);
                ++FConverting[song];
            } else {
                // The module cannot be loaded (the user has been told): no song comes. The
                // fetched file stays, and the task finished, for a later run that has the
                // module; the row says that no song was made rather than "Finished".
                const QString reason = Text(QStringLiteral("MsgBox.AVLibLoadFailed"));
                QMetaObject::invokeMethod(
                    this,
                    [this, song, reason] {
                        const int row = GetIdxBySavePath(FManager.DownloadList(), song);
                        ShowRow(row, QStringLiteral("Status.Failed"), 1);
                        if (FRows && row >= 0 && row < FRows->RowCount())
                            FRows->SetRowReason(row, reason);
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    FManager.Resume();
    UpdateStatus();
}

void TDownloadEvents::SongFailed(const QString &strSavePath, const QString &strReason, bool bNotify)
{
    const int index = GetIdxBySavePath(FManager.DownloadList(), strSavePath);
    if (index >= 0) {
        // Stored as failed: after a restart the row says Failed, not Finished without a song.
        FManager.DownloadList().Items(index)->SetDownloadState(KFailed);
        ShowRow(index, QStringLiteral("Status.Failed"), 1);
        if (FRows && index < FRows->RowCount())
            FRows->SetRowReason(index, strReason);
    }
    if (bNotify)
        emit OnSongFailed(strSavePath, strReason);
    UpdateStatus();
}

void TDownloadEvents::EncoderTerminate(const TTerminateInfo &info)
{
    const auto it = FConversions.find(info.TaskIndex);
    if (it == FConversions.end())
        return;   // not one of ours
    const QString song = it.value();
    FConversions.erase(it);
    if (info.TaskIndex >= 0 && info.Finished) {
        ConvertFinished(info.FileName);
        if (--FConverting[song] <= 0)   // ConvertFinished holds its own count while tagging
            FConverting.remove(song);
        return;
    }
    if (--FConverting[song] <= 0)
        FConverting.remove(song);
    TraceTag(QStringLiteral("Convert"), QStringLiteral("no song made for %1: %2").arg(info.FileName, info.ExceptionMsg));
    QString reason = Text(QStringLiteral("Status.ConvertFailed"));
    reason.replace(QStringLiteral("{1}"), info.Cancelled ? Text(QStringLiteral("Status.ConvertCancelled")) : info.ExceptionMsg);
    SongFailed(song, reason);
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
    ++FConverting[aFileName];
    FTagPool.start([this, aFileName, title, artist, album] {
        const bool tagged = WriteSongTags(aFileName, title, artist, album);
        QMetaObject::invokeMethod(
            this,
            [this, aFileName, tagged] {
                --FTagging;
                if (--FConverting[aFileName] <= 0)
                    FConverting.remove(aFileName);
                if (!tagged) {
                    // A song without its tags is not what the user asked for.
                    SongFailed(aFileName, Text(QStringLiteral("Status.TagFailed")), false);
                    emit OnSongReady(aFileName, false);
                    return;
                }
                const int row = GetIdxBySavePath(FManager.DownloadList(), aFileName);
                if (row >= 0 && !IsConverting(aFileName)
                    && FManager.DownloadList().Items(row)->DownloadState() == KFinished) {
                    ShowRow(row, QStringLiteral("Status.Finished"), 2);
                    if (FRows && row < FRows->RowCount())
                        FRows->SetRowReason(row, QString());
                }
                emit OnSongReady(aFileName, true);
                UpdateStatus();
            },
            Qt::QueuedConnection);
    });
}

} // namespace velmaro
