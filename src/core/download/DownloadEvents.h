#pragma once

#include "common/SettingLookup.h"
#include "download/DownloadDef.h"
#include "download/Mp3Converter.h"

#include <QObject>
#include <QHash>
#include <QString>
#include <QThreadPool>

namespace velmaro {

class TDownloadList;
class TMultiDownloader;

// The rows of the download list as a window shows them (title, save path, length, status).
// The event handler writes single rows by task index.
class IDownloadRows {
public:
    virtual ~IDownloadRows() = default;
    virtual int RowCount() const = 0;
    // iImage: 0 running, 1 waiting or failed, 2 finished, -1 none.
    virtual void SetRowState(int iIndex, const QString &strStatus, int iImage, const QString &strLength) = 0;
    virtual void SetRowStatus(int iIndex, const QString &strStatus) = 0;
    // Why a row failed (empty: nothing to say); a window shows it as the row's tooltip.
    virtual void SetRowReason(int iIndex, const QString &strReason) { Q_UNUSED(iIndex); Q_UNUSED(strReason); }
    // The status line and the enabled state of the task actions.
    virtual void UpdateStatus() = 0;
};

// Status text key and row image of a task state; false for the states that show neither
// (KNone, KRedirecting, KAbort).
bool DownloadStateText(EDownloadState state, QString &strKey, int &iImage);
// Seconds as minutes and seconds, "%.2d:%.2d": 245 gives "04:05", 6000 gives "100:00".
QString FormatSongLength(int iSeconds);
// "50%"; the product is formed in 64 bits. Empty when iTotalSize is 0.
QString ProgressText(quint32 iTotalSize, quint32 iReaded);
// Index of the first task whose comment value "SavePath" is exactly strFileName, or -1.
int GetIdxBySavePath(const TDownloadList &list, const QString &strFileName);
// Finished tasks whose song is not on disk (its conversion failed or was cut short, or the file
// was removed) become failed, so that they can be downloaded again. Returns how many changed.
int MarkMissingSongsFailed(TDownloadList &list);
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

    void mdDownloaderStateChanged(int Index, EDownloadState CurrentState);
    void mdDownloaderProgress(quint32 Index, quint32 TotalSize, quint32 Readed);
    void mdDownloaderFinishedEvent(int Index, const QString &FileName, const QString &ResultString,
                                   quint32 ResultLength);
    void EncoderTerminate(const TTerminateInfo &info);
    // strNote, when not empty, is what the finished row tells about the song (its tooltip).
    void ConvertFinished(const QString &aFileName, const QString &strNote = QString());

    // Conversions and tag writes started here and not yet ended.
    int PendingCount() const { return int(FConversions.size()) + FTagging; }
    // The song strSavePath is being converted or tagged: its task is KFinished, but its row
    // says "Converting" until the tagged song is there.
    bool IsConverting(const QString &strSavePath) const { return FConverting.contains(strSavePath); }

signals:
    // The song is converted; bTagged says whether its tags were written (false also when its
    // task was no longer in the list).
    void OnSongReady(const QString &strFileName, bool bTagged);
    // The conversion of a fetched file failed or was cancelled; no song was made.
    void OnSongFailed(const QString &strFileName, const QString &strReason);

private:
    void UpdateStatus();
    QString Text(const QString &strKey) const { return FAppText ? FAppText(strKey) : strKey; }
    // The song could not be made: its task becomes KFailed (stored so in the list file) and
    // its row says why.
    void SongFailed(const QString &strSavePath, const QString &strReason, bool bNotify = true);
    void ShowRow(int iIndex, const QString &strKey, int iImage);

    TMultiDownloader &FManager;
    TMp3Converter &FConverter;
    IDownloadRows *FRows;
    TTextLookup FAppText;
    QThreadPool FTagPool;
    QHash<int, QString> FConversions;   // task index of the converter -> song path
    QHash<QString, int> FConverting;    // song path -> conversions and tag writes running
    int FTagging = 0;
};

} // namespace velmaro
