#pragma once

#include "core/common/SettingLookup.h"
#include "core/media/CoverFetch.h"
#include "core/download/DownloadDef.h"
#include "core/media/Mp3Converter.h"

#include <QObject>
#include <QHash>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>

namespace velmaro {

class TDownloadList;
class TMultiDownloader;

// What a row of the download list says about its task. Stable codes: the rows keep them and
// make the texts in the current language only when they are shown.
enum class ETaskStatus : std::uint8_t { None, Ready, Connecting, Downloading, Converting, Finished, Failed };
// Why a task failed (or that its song went missing); None: nothing to say.
enum class ETaskReason : std::uint8_t { None, DownloadFailed, ConvertFailed, TagFailed, ModuleMissing, SongMissing, GainLimited,
                                        CoverUnreachable, CoverUnreadable };

// The row status of a task state; None for the states a row does not show (KNone,
// KRedirecting, KAbort).
ETaskStatus TaskStatusOf(EDownloadState state);
// The language keys of a status and a reason ("Status.Ready", "Status.ConvertFailed"...);
// empty for None. A reason's text may hold "{1}", filled in with the row's argument.
QString TaskStatusKey(ETaskStatus status);
QString TaskReasonKey(ETaskReason reason);

// The rows of the download list as a window shows them (title, save path, length, status),
// in list order. The event handler writes single rows by task index.
class IDownloadRows {
public:
    virtual ~IDownloadRows() = default;
    virtual int RowCount() const = 0;
    // The task's status and the length of its song in seconds; a progress figure ends.
    virtual void SetRowState(int iIndex, ETaskStatus status, int iSeconds) = 0;
    // How far the running fetch is, 0..100.
    virtual void SetRowPercent(int iIndex, int iPercent) = 0;
    // Why the row's task failed (None: nothing to say); strArg fills the text's "{1}".
    virtual void SetRowReason(int iIndex, ETaskReason reason, const QString &strArg = QString())
    {
        Q_UNUSED(iIndex);
        Q_UNUSED(reason);
        Q_UNUSED(strArg);
    }
    // The status line and the enabled state of the task actions.
    virtual void UpdateStatus() = 0;
};

// Seconds as minutes and seconds, "%.2d:%.2d": 245 gives "04:05", 6000 gives "100:00".
QString FormatSongLength(int iSeconds);
// "50%"; the product is formed in 64 bits. Empty when iTotalSize is 0.
QString ProgressText(quint32 iTotalSize, quint32 iReaded);
// Index of the first task whose comment value "SavePath" is exactly strFileName, or -1.
int GetIdxBySavePath(const TDownloadList &list, const QString &strFileName);
// Finished tasks whose song is not on disk (its conversion failed or was cut short, or the file
// was removed) become failed, so that they can be downloaded again. Returns how many changed.
int MarkMissingSongsFailed(TDownloadList &list);
// Fetched songs whose conversion never ended (finished tasks without their song while their
// fetched media is still there) are made ready to run again: the fetch confirms the whole file
// and the song is made from it. Returns how many.
int RequeueUnconvertedSongs(TDownloadList &list);
// The redirect step of a service answer (name=value lines): the video site's resolver next,
// from RedirectURL when it is not empty, else from DownloadURL.
void RedirectAnswer(const QString &ResultContent, QString &URL, TRedirOptions &RedirectOption);

// What the main window does with the download manager's events, without the window: row
// texts, the conversion of each fetched file into the user's song, and its tags. Main thread.
class TDownloadEvents : public QObject {
    Q_OBJECT
public:
    // rows may be null (no window); appText gives the status texts.
    TDownloadEvents(TMultiDownloader &manager, TMp3Converter &converter, IDownloadRows *rows,
                    TTextLookup appText, QObject *parent = nullptr);
    // Waits for tag writing in progress.
    ~TDownloadEvents() override;

    // The rows the events write to from now on (null: none).
    void SetRows(IDownloadRows *rows) { FRows = rows; }
    // The watch page address of a video id, written into each song's tag with the id.
    void SetWatchAddress(std::function<QString(const QString &strVideoId)> address) { FWatchAddress = std::move(address); }
    // Where the cover options of each song are read when its conversion starts (empty:
    // square covers).
    void SetSettings(TSettingLookup settings) { FSettings = std::move(settings); }

    void mdDownloaderStateChanged(int Index, EDownloadState CurrentState);
    void mdDownloaderProgress(quint32 Index, quint32 TotalSize, quint32 Readed);
    void mdDownloaderFinishedEvent(int Index, const QString &FileName, const QString &ResultString,
                                   quint32 ResultLength);
    void EncoderTerminate(const TTerminateInfo &info);

    // Conversions and tag writes started here and not yet ended.
    int PendingCount() const { return int(FConversions.size()) + FTagging; }
    // The song of task iTaskId is being converted or tagged: its task is KFinished, but its
    // row says "Converting" until the tagged song is there.
    bool IsConverting(quint64 iTaskId) const { return FConverting.contains(iTaskId); }
    // The program is ending: a conversion cancelled from now on leaves its task as it is
    // (fetched, its song not yet made, the media kept) for the next run to convert.
    // Picture fetches of covers stop at once.
    void SetStopping(bool bStopping)
    {
        FStopping = bStopping;
        if (bStopping)
            FCovers.StopAll();
    }
    // Waits for the tag writes running on workers; their results still arrive as events.
    void WaitForTagging() { FTagPool.waitForDone(); }

signals:
    // The song of the task iTaskId is converted; bTagged says whether its tags were written.
    void OnSongReady(const QString &strFileName, bool bTagged, quint64 iTaskId);
    // The conversion of a fetched file failed or was cancelled; no song was made.
    void OnSongFailed(const QString &strFileName, const QString &strReason);

private:
    // What a conversion needs when it ends: the song and its tags are taken when it starts, so
    // that a task removed meanwhile still gets a tagged song, never a bare one.
    struct TConversion {
        quint64 TaskId = 0;
        QString Song, Title, Artist, Album;
        QString VideoId, WatchUrl;
        QString Thumb;         // the video's picture, made the song's cover after its tags
        TCoverOptions Cover;
    };
    // note, when not None, is what the finished row tells about the song (its tooltip).
    void TagSong(const TConversion &conversion, ETaskReason note = ETaskReason::None,
                 const QString &strNoteArg = QString());
    // The list index of the task, or -1 when it has left the list.
    int IndexOfTask(quint64 iTaskId) const;
    void UpdateStatus();
    QString Text(const QString &strKey) const { return FAppText ? FAppText(strKey) : strKey; }
    // The song could not be made: its task becomes KFailed (stored so in the list file) and
    // its row says why.
    void SongFailed(const TConversion &conversion, ETaskReason reason, const QString &strArg, bool bNotify = true);
    void ShowRow(int iIndex, ETaskStatus status);
    void ShowReason(int iIndex, ETaskReason reason, const QString &strArg = QString());

    TMultiDownloader &FManager;
    TMp3Converter &FConverter;
    IDownloadRows *FRows;
    TTextLookup FAppText;
    std::function<QString(const QString &)> FWatchAddress;
    TSettingLookup FSettings;
    TCoverFetches FCovers;
    QThreadPool FTagPool;
    QHash<int, TConversion> FConversions;   // task index of the converter -> its song
    QHash<quint64, int> FConverting;    // task id -> conversions and tag writes running
    int FTagging = 0;
    bool FStopping = false;
};

} // namespace velmaro
