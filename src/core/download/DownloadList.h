#pragma once

#include "core/common/NameValueList.h"
#include "core/download/DownloadItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

// The download tasks in their display and scheduling order. Finds tasks by address, routes
// every task event to the owner with the task's list index, and stores itself in the task
// list file. Owns its items. Main thread only.
namespace velmaro {

class TMultiDownloader;

class TDownloadList : public QObject {
    Q_OBJECT
public:
    explicit TDownloadList(TMultiDownloader *owner = nullptr);
    ~TDownloadList() override;

    int MaxTasks = 5;

    // Adds the item at the end unless its address or file is already taken (see the .cpp);
    // on success the list owns it, else the caller keeps it.
    bool Append(TDownloadItem *item);
    void Remove(TDownloadItem *item);
    void RemoveByIndex(int index);
    int IndexOf(const TDownloadItem *item) const;
    // The position of the task with this id (TDownloadItem::Id), or -1.
    int IndexOfId(quint64 iTaskId) const;
    TDownloadItem *Items(int index) const;
    int ItemCount() const { return int(FEntries.size()); }
    // The trimmed address of the item when it was appended; what the list file stores.
    QString Key(int index) const;

    int GetIndexByURL(const QString &strURL, bool aIncludeFinished) const;
    int GetIndexByORGURL(const QString &strURL, bool aIncludeFinished) const;
    bool IsSaveFileNameExists(const QString &strFileName) const;
    int GetIdleIndex() const;

    void Exchange(int index1, int index2);
    void MoveUp(int index);
    void MoveDown(int index);
    void ClearAll();
    void ClearCompleted();
    void ClearInCompleted();
    // Removes every task that pred picks, in one pass (ListChanged once); returns how many.
    int RemoveWhere(const std::function<bool(const TDownloadItem &)> &pred);

    // While one is alive, the states that tasks take are not reported one by one (no
    // OnStateChanged, no scheduling): at its end, ListChanged once if any changed, and the
    // holders of rows rebuild them. For work on the whole list at once, such as the checks
    // after reading the file, which would otherwise cost a status update per task.
    class TStateBatch {
    public:
        explicit TStateBatch(TDownloadList &list);
        ~TStateBatch();
        TStateBatch(const TStateBatch &) = delete;
        TStateBatch &operator=(const TStateBatch &) = delete;

    private:
        TDownloadList &FList;
    };

    // Writes the list file atomically: the file holds either the old or the new list. False
    // when it could not be written (the old file is then untouched).
    bool SaveToFile(const QString &strFileName) const;
    // What the list file keeps of each task, taken on the main thread; SaveTasks writes it
    // (as SaveToFile does) on any thread, so that a long list is written off the window's.
    // Taking it only shares the strings: the comment's text is made by SaveTasks.
    struct TStoredTask {
        QString Key, FileName, Caption;
        TNameValueList Comment;
        int State = 0;
        bool NeedRedirect = false;
        int RedirectTheme = 0;
        QString RedirectURL;
    };
    QList<TStoredTask> StoredTasks() const;
    static bool SaveTasks(const QString &strFileName, const QList<TStoredTask> &tasks);
    // Appends the tasks of the list file after the current ones. Missing file: nothing.
    void LoadFromFile(const QString &strFileName);

    // Handlers copied from the manager; the list raises its signals with them in place.
    TOnRedirectEvent OnRedirectEvent;
    TOnItemErrorEvent OnErrorEvent;
    TOnLog OnLog;
    TOnBeforeGetEvent OnBeforeFlvGet;
    TTaskFetchFactory FetchFactory;

signals:
    // Tasks were added, removed, moved or read from the file (not raised while the list is
    // destroyed).
    void ListChanged();
    void OnProgress(quint32 Index, quint32 TotalSize, quint32 Readed);
    void OnStateChanged(int Index, velmaro::EDownloadState CurrentState);
    void OnFinishedEvent(int Index, const QString &FileName, const QString &ResultString,
                         quint32 ResultLength);

private:
    struct TEntry {
        TDownloadItem *Item = nullptr;
        QString Key;
    };

    void AppendUnchecked(TDownloadItem *item);
    void FreeAll();
    void ItemProgress(TDownloadItem *Sender, const QString &URL, std::uint32_t TotalSize,
                      std::uint32_t Readed);
    void ItemDoneFile(TDownloadItem *Sender, const QString &URL, const QString &FileName,
                      std::uint32_t FileSize);
    void ItemDoneString(TDownloadItem *Sender, const QString &URL, const QString &Result);
    void ItemStateChanged(TDownloadItem *Sender, const QString &URL, EDownloadState aState);
    void ItemURLChanged(TDownloadItem *item, const QString &strOldURL);
    // GetIndexByURL for an event of sender: the sender itself unless another task shares
    // its address, so routing a report costs no walk over a long list.
    int IndexForEvent(TDownloadItem *sender, const QString &strURL, bool aIncludeFinished) const;
    void Renumber(qsizetype from);

    TMultiDownloader *FOwner = nullptr;
    QList<TEntry> FEntries;
    QHash<QString, int> FURLCount; // how many items have each current address
    int FBatches = 0;               // open TStateBatch guards
    bool FBatchChanged = false;     // a state changed under them
};

} // namespace velmaro
