/*
 * Turns downloader and converter events into row updates and carries each song through its stages.
 * A finished fetch goes to the MP3 converter; a finished conversion is tagged and given a cover on
 * FTagPool; the result returns to the rows and to OnSongReady or OnSongFailed. FConversions maps a
 * converter task number to the song being made, and FConverting counts, per task id, the
 * conversions and taggings under way, so a fetched row can show Converting until the tagged song
 * exists. The free functions map states to status and reason keys and check saved songs on disk.
 */
#include "core/download/DownloadEvents.h"

#include "core/common/StringUtils.h"
#include "core/common/Trace.h"
#include "core/download/DownloadList.h"
#include "core/download/MultiDownloader.h"
#include "core/media/SongTags.h"
#include "core/download/TaskIntake.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace velmaro {

// Every state without a status of its own, KRedirecting and KAbort among them, maps to None;
// Converting never comes from a download state.
ETaskStatus TaskStatusOf(EDownloadState state)
{
    switch (state) {
    case KReady: return ETaskStatus::Ready;
    case KBeforeConnecting: return ETaskStatus::Connecting;
    case KDownloading: return ETaskStatus::Downloading;
    case KFinished: return ETaskStatus::Finished;
    case KFailed: return ETaskStatus::Failed;
    default: return ETaskStatus::None;
    }
}

QString TaskStatusKey(ETaskStatus status)
{
    switch (status) {
    case ETaskStatus::None: break;
    case ETaskStatus::Ready: return QStringLiteral("Status.Ready");
    case ETaskStatus::Connecting: return QStringLiteral("Status.Connecting");
    case ETaskStatus::Downloading: return QStringLiteral("Status.Downloading");
    case ETaskStatus::Converting: return QStringLiteral("Status.Converting");
    case ETaskStatus::Finished: return QStringLiteral("Status.Finished");
    case ETaskStatus::Failed: return QStringLiteral("Status.Failed");
    }
    // Reached for None: an empty key.
    return {};
}

QString TaskReasonKey(ETaskReason reason)
{
    switch (reason) {
    case ETaskReason::None: break;
    case ETaskReason::DownloadFailed: return QStringLiteral("Status.DownloadFailed");
    case ETaskReason::ConvertFailed: return QStringLiteral("Status.ConvertFailed");
    case ETaskReason::TagFailed: return QStringLiteral("Status.TagFailed");
    // ModuleMissing uses a message-box key, not a Status key.
    case ETaskReason::ModuleMissing: return QStringLiteral("MsgBox.AVLibLoadFailed");
    case ETaskReason::SongMissing: return QStringLiteral("Status.SongMissing");
    case ETaskReason::GainLimited: return QStringLiteral("Status.GainLimited");
    case ETaskReason::CoverUnreachable: return QStringLiteral("Status.CoverUnreachable");
    case ETaskReason::CoverUnreadable: return QStringLiteral("Status.CoverUnreadable");
    }
    return {};
}

QString FormatSongLength(int iSeconds)
{
    // Minutes and seconds, at least two digits each: 125 gives "02:05", 3600 gives "60:00".
    return QString::asprintf("%.2d:%.2d", iSeconds / 60, iSeconds % 60);
}

QString ProgressText(quint32 iTotalSize, quint32 iReaded)
{
    if (iTotalSize == 0)
        return {};
    // Widened to 64 bits so that iReaded * 100 cannot overflow: 3,000,000,000 of 4,000,000,000
    // gives "75%". A zero total gives an empty text instead of a division by zero.
    return QString::number(quint64(iReaded) * 100 / iTotalSize) + QLatin1Char('%');
}

int GetIdxBySavePath(const TDownloadList &list, const QString &strFileName)
{
    // Linear scan; the first task whose SavePath matches exactly wins, -1 when none does.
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
        // Only finished tasks with a recorded song path whose file is gone are marked; the count
        // tells the caller whether anything changed.
        if (item->DownloadState() == KFinished && !song.isEmpty() && !QFileInfo::exists(song)) {
            item->SetDownloadState(KFailed);
            ++changed;
        }
    }
    return changed;
}

int RequeueUnconvertedSongs(TDownloadList &list)
{
    int requeued = 0;
    for (int i = 0; i < list.ItemCount(); ++i) {
        TDownloadItem *item = list.Items(i);
        const QString song = item->Comment.Value(QStringLiteral("SavePath"));
        // The song is gone but the fetched media file is still there, so the task is queued again
        // through ReDownload instead of failing.
        if (item->DownloadState() == KFinished && !song.isEmpty() && !QFileInfo::exists(song)
            && !item->FileName.isEmpty() && QFileInfo::exists(item->FileName)) {
            item->ReDownload();
            ++requeued;
        }
    }
    return requeued;
}

void RedirectAnswer(const QString &ResultContent, QString &URL, TRedirOptions &RedirectOption)
{
    // The service answer is split into lines on CR LF, LF or CR and read as a TNameValueList.
    const TNameValueList answer(ResultContent.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r"))));
    RedirectOption.YesINeedRedirect = true;
    RedirectOption.RedirectTheme = KYouTube;
    const QString redirect = answer.Value(QStringLiteral("RedirectURL"));
    // Whatever the answer holds, the next step is a YouTube-theme redirect; RedirectURL wins over
    // DownloadURL, and with neither URL becomes empty.
    URL = redirect.isEmpty() ? answer.Value(QStringLiteral("DownloadURL")) : redirect;
}

TDownloadEvents::TDownloadEvents(TMultiDownloader &manager, TMp3Converter &converter,
                                 IDownloadRows *rows, TTextLookup appText, QObject *parent)
    : QObject(parent), FManager(manager), FConverter(converter), FRows(rows), FAppText(std::move(appText))
{
    // The converter's OnTerminate is what starts the tagging stage for a song.
    connect(&manager, &TMultiDownloader::OnStateChanged, this, &TDownloadEvents::mdDownloaderStateChanged);
    connect(&manager, &TMultiDownloader::OnProgress, this, &TDownloadEvents::mdDownloaderProgress);
    connect(&manager, &TMultiDownloader::OnFinishedEvent, this, &TDownloadEvents::mdDownloaderFinishedEvent);
    connect(&converter, &TMp3Converter::OnTerminate, this, &TDownloadEvents::EncoderTerminate);
}

TDownloadEvents::~TDownloadEvents()
{
    // The cover maker is stopped before the wait for every tag job, since those jobs call
    // FCovers.Make and post back to this object.
    FCovers.StopAll();
    FTagPool.waitForDone();
}

void TDownloadEvents::UpdateStatus()
{
    if (FRows)
        FRows->UpdateStatus();
}

void TDownloadEvents::ShowRow(int iIndex, ETaskStatus status)
{
    // A missing row list or an out-of-range index is ignored; the song length comes from the
    // task's "Long" comment, with 0 as the fallback.
    if (!FRows || iIndex < 0 || iIndex >= FRows->RowCount())
        return;
    const TDownloadItem *item = FManager.DownloadList().Items(iIndex);
    FRows->SetRowState(iIndex, status, item ? SafeStrToInt(item->Comment.Value(QStringLiteral("Long")), 0) : 0);
}

void TDownloadEvents::ShowReason(int iIndex, ETaskReason reason, const QString &strArg)
{
    if (FRows && iIndex >= 0 && iIndex < FRows->RowCount())
        FRows->SetRowReason(iIndex, reason, strArg);
}

void TDownloadEvents::mdDownloaderStateChanged(int Index, EDownloadState CurrentState)
{
    ETaskStatus status = TaskStatusOf(CurrentState);
    // A failed fetch calls Resume on the manager, as a finished fetch does in
    // mdDownloaderFinishedEvent.
    if (CurrentState == KFailed)
        FManager.Resume();
    // A fetched file is not yet the user's song: "Finished" waits for the tagged MP3.
    if (CurrentState == KFinished) {
        // A task whose conversion or tagging is still under way shows Converting instead.
        if (const TDownloadItem *item = FManager.DownloadList().Items(Index);
            item && IsConverting(item->Id()))
            status = ETaskStatus::Converting;
    }
    ShowRow(Index, status);
    // Any state but KFailed clears a reason shown earlier.
    ShowReason(Index, CurrentState == KFailed ? ETaskReason::DownloadFailed : ETaskReason::None);
    UpdateStatus();
}

void TDownloadEvents::mdDownloaderProgress(quint32 Index, quint32 TotalSize, quint32 Readed)
{
    if (!FRows || TotalSize == 0 || Index >= quint32(FRows->RowCount()))
        return;
    // 512 of 2048 bytes gives 25.
    FRows->SetRowPercent(int(Index), int(quint64(Readed) * 100 / TotalSize));
}

void TDownloadEvents::mdDownloaderFinishedEvent(int Index, const QString &FileName, const QString &,
                                                quint32 ResultLength)
{
    // A zero result length starts no conversion, but Resume and the status update still run.
    if (ResultLength != 0) {
        if (TDownloadItem *item = FManager.DownloadList().Items(Index)) {
            TNameValueList &comment = item->Comment;
            const int length = SafeStrToInt(comment.Value(QStringLiteral("Long")), 0);
            // Unreadable values fall back to length 0 and bitrate 128.
            const int bitrate = SafeStrToInt(comment.Value(QStringLiteral("Bitrate")), 128);
            // The conversion's last step renames the song into place, which would replace a
            // file that came by that name since the task was queued: the song takes a free
            // "(n)" name instead, and the task remembers it.
            QString song = comment.Value(QStringLiteral("SavePath"));
            // A symlink counts even when broken, since exists() follows the link.
            if (!song.isEmpty() && (QFileInfo::exists(song) || QFileInfo(song).isSymLink())) {
                song = FreeFileName(song, FManager.DownloadList(), false);
                comment.SetValue(QStringLiteral("SavePath"), song);
            }
            TConversion conversion;
            conversion.TaskId = item->Id();
            conversion.Song = song;
            conversion.Title = comment.Value(QStringLiteral("Title"));
            conversion.Artist = comment.Value(QStringLiteral("Artist"));
            conversion.Album = comment.Value(QStringLiteral("Album"));
            conversion.VideoId = comment.Value(QStringLiteral("Id"));
            // The watch address is asked for only when a handler is set and the task has a video
            // id.
            if (FWatchAddress && !conversion.VideoId.isEmpty())
                conversion.WatchUrl = FWatchAddress(conversion.VideoId);
            conversion.Thumb = comment.Value(QStringLiteral("Thumb"));
            // The cover options are copied into the conversion as the settings stand now.
            conversion.Cover = CoverOptionsFrom(FSettings);
            const int task = FConverter.ConvertToMp3(FileName, conversion.Song,
                                                     comment.Value(QStringLiteral("ConvertType")), bitrate, length);
            // A non-negative number is the converter's task: the conversion is kept under it for
            // EncoderTerminate, and the task's counter rises so its row shows Converting.
            if (task >= 0) {
                FConversions.insert(task, conversion);
                ++FConverting[conversion.TaskId];
            } else {
                // The module cannot be loaded (the user has been told): no song comes. The
                // fetched file stays, and the task finished, for a later run that has the
                // module; the row says that no song was made rather than "Finished".
                const quint64 id = conversion.TaskId;
                // Queued, so the Failed row is set after the current event is handled; the task is
                // looked up again by id, since its row index may have changed by then.
                QMetaObject::invokeMethod(
                    this,
                    [this, id] {
                        const int row = IndexOfTask(id);
                        ShowRow(row, ETaskStatus::Failed);
                        ShowReason(row, ETaskReason::ModuleMissing);
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    FManager.Resume();
    UpdateStatus();
}

int TDownloadEvents::IndexOfTask(quint64 iTaskId) const
{
    return std::as_const(FManager).DownloadList().IndexOfId(iTaskId);
}

void TDownloadEvents::SongFailed(const TConversion &conversion, ETaskReason reason, const QString &strArg,
                                 bool bNotify)
{
    const int index = IndexOfTask(conversion.TaskId);
    // A task no longer in the list still gets the notification and the status update.
    if (index >= 0) {
        // Stored as failed: after a restart the row says Failed, not Finished without a song.
        FManager.DownloadList().Items(index)->SetDownloadState(KFailed);
        ShowRow(index, ETaskStatus::Failed);
        ShowReason(index, reason, strArg);
    }
    if (bNotify)
        emit OnSongFailed(conversion.Song, Text(TaskReasonKey(reason)).replace(QStringLiteral("{1}"), strArg));
    UpdateStatus();
}

void TDownloadEvents::EncoderTerminate(const TTerminateInfo &info)
{
    // Conversions are keyed by the converter's task number, so terminations of conversions not
    // started here are ignored.
    const auto it = FConversions.find(info.TaskIndex);
    if (it == FConversions.end())
        return;   // not one of ours
    // Copied before the erase, which ends the iterator's value; release runs on every path so that
    // a leftover count cannot keep the row in Converting.
    const TConversion conversion = it.value();
    FConversions.erase(it);
    const auto release = [this, &conversion] {
        if (--FConverting[conversion.TaskId] <= 0)
            FConverting.remove(conversion.TaskId);
    };
    if (info.TaskIndex >= 0 && info.Finished) {
        // Normalising stopped at the peak ceiling: the row says this song stays quieter.
        QString note;
        // The note is the shortfall to the target loudness, target minus measured, with one
        // decimal.
        if (info.Loudness.GainLimited && info.Loudness.Measured)
            note = QString::number(KNormaliseTargetLufs - info.Loudness.IntegratedLufs, 'f', 1);
        // TagSong raises the count before release lowers it, so the task never reads as idle in
        // between.
        TagSong(conversion, note.isEmpty() ? ETaskReason::None : ETaskReason::GainLimited, note);
        release();   // TagSong holds its own count while tagging
        return;
    }
    release();
    // A cancel during the program's end leaves the task finished with its media; any other cancel
    // or error fails the song.
    if (FStopping && info.Cancelled) {
        // Cut short by the program's end: the task keeps its fetched media and is converted
        // at the next start.
        TraceTag(QStringLiteral("Convert"), QStringLiteral("left for the next run: %1").arg(conversion.Song));
        return;
    }
    TraceTag(QStringLiteral("Convert"), QStringLiteral("no song made for %1: %2").arg(info.FileName, info.ExceptionMsg));
    // A cancel shows the cancel text; an error shows the converter's exception message.
    SongFailed(conversion, ETaskReason::ConvertFailed,
               info.Cancelled ? Text(QStringLiteral("Status.ConvertCancelled")) : info.ExceptionMsg);
}

void TDownloadEvents::TagSong(const TConversion &conversion, ETaskReason note, const QString &strNoteArg)
{
    // Both counters are raised here on the owner's thread and lowered in the queued call below, so
    // every started job is balanced.
    ++FTagging;
    ++FConverting[conversion.TaskId];
    // The job captures the conversion by value and reaches this object only through FCovers and
    // the queued call back.
    FTagPool.start([this, conversion, note, strNoteArg] {
        const TSongSource source{conversion.VideoId, conversion.WatchUrl};
        const bool tagged = WriteSongTags(conversion.Song, conversion.Title, conversion.Artist, conversion.Album,
                                          conversion.VideoId.isEmpty() ? nullptr : &source);
        // The cover comes after the tags, so that a picture that never comes or cannot be read
        // leaves a finished, tagged song; the row then says why it has no cover.
        ETaskReason shown = note;
        QString shownArg = strNoteArg;
        // A cover is tried only when the tags were written, there is a thumbnail address and a
        // cover shape is chosen.
        if (tagged && !conversion.Thumb.isEmpty() && conversion.Cover.Shape != ECoverShape::KNone) {
            const TCoverResult cover = FCovers.Make(conversion.Thumb, conversion.Cover);
            ETaskReason missing = ETaskReason::None;
            if (cover.Outcome == ECoverOutcome::KMade) {
                const ETagWriteResult written = WriteSongCover(conversion.Song, cover.Jpeg);
                if (written != ETagWriteResult::KTagsWritten) {
                    missing = ETaskReason::CoverUnreadable;
                    TraceTag(QStringLiteral("Cover"), QStringLiteral("%1: %2").arg(conversion.Song, TagWriteResultText(written)));
                }
            } else if (cover.Outcome != ECoverOutcome::KStopped) {
                // A stopped cover maker (see the destructor) leaves no reason; any other failure
                // is named by whether the picture was reachable.
                missing = cover.Outcome == ECoverOutcome::KUnreachable ? ETaskReason::CoverUnreachable
                                                                      : ETaskReason::CoverUnreadable;
                TraceTag(QStringLiteral("Cover"), QStringLiteral("no cover for %1 from %2: %3")
                                                      .arg(conversion.Song, conversion.Thumb, cover.Detail));
            }
            // A note about the song's loudness says more than one about its cover.
            if (missing != ETaskReason::None && shown == ETaskReason::None) {
                shown = missing;
                shownArg = cover.Detail;
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, conversion, tagged, note = shown, strNoteArg = shownArg] {
                --FTagging;
                // Lowered before IsConverting is checked, so the task's last job lets its row turn
                // Finished.
                if (--FConverting[conversion.TaskId] <= 0)
                    FConverting.remove(conversion.TaskId);
                if (!tagged) {
                    // A song without its tags is not what the user asked for.
                    SongFailed(conversion, ETaskReason::TagFailed, QString(), false);
                    emit OnSongReady(conversion.Song, false, conversion.TaskId);
                    return;
                }
                const int row = IndexOfTask(conversion.TaskId);
                // The row turns Finished only when no other job of the task is pending and the
                // list still holds it as finished, so a task failed or queued again meanwhile
                // keeps its state.
                if (row >= 0 && !IsConverting(conversion.TaskId)
                    && FManager.DownloadList().Items(row)->DownloadState() == KFinished) {
                    ShowRow(row, ETaskStatus::Finished);
                    ShowReason(row, note, strNoteArg);
                }
                emit OnSongReady(conversion.Song, true, conversion.TaskId);
                UpdateStatus();
            },
            Qt::QueuedConnection);
    });
}

} // namespace velmaro
