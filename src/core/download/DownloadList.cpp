/*
 * Keeps the ordered list of download tasks, owns their items and turns each item's reports into
 * list signals that carry the task's position. When an item is appended, its handlers are pointed
 * back into the list. An event finds its row through the position cached in the item, or through a
 * search by address when that address is shared, and a count of tasks per current address decides
 * which. Positions are rewritten after every removal or swap, and an item is deleted only after
 * its entry is gone. A TStateBatch folds many state changes into one ListChanged, and the list is
 * stored in an INI file with one numbered section per task.
 */
#include "core/download/DownloadList.h"

#include "core/common/IniFile.h"
#include "core/download/MultiDownloader.h"
#include "core/download/YoutubeFLVGet.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace velmaro {

namespace {
// A file name with the letters a to z made capitals: equal folds mean names that the list
// treats as the same file.
QString FoldFileName(const QString &strName)
{
    // Only ASCII letters change, the same fold SameFileName uses: "Song.mp3" gives "SONG.MP3", and
    // a letter such as "é" stays as it is.
    QString folded = strName;
    for (QChar &c : folded)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(char16_t(c.unicode() - 32));
    return folded;
}

// Equal file names, ignoring the case of the letters A to Z only.
bool SameFileName(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// The INI section that holds the task count, next to the numbered task sections.
const QString KGlobal = QStringLiteral("Global");
} // namespace

TDownloadList::TDownloadList(TMultiDownloader *owner)
    : FOwner(owner)
{
}

TDownloadList::~TDownloadList()
{
    FreeAll();
}

bool TDownloadList::Append(TDownloadItem *item)
{
    if (!item)
        return false;
    // Refused when the new task's current address is the starting address of an unfinished task,
    // or when its save name is already in use. The name check counts finished tasks too.
    if (GetIndexByORGURL(item->URL(), false) >= 0 || IsSaveFileNameExists(item->FileName))
        return false;
    AppendUnchecked(item);
    emit ListChanged();
    return true;
}

void TDownloadList::AppendUnchecked(TDownloadItem *item)
{
    // The list's own handlers, OnErrorEvent, OnRedirectEvent, OnLog and OnBeforeFlvGet are copied
    // in now, so changing them later does not reach tasks already in the list.
    item->OnProgress = [this](TDownloadItem *s, const QString &u, std::uint32_t t, std::uint32_t r) {
        ItemProgress(s, u, t, r);
    };
    item->OnDoneFile = [this](TDownloadItem *s, const QString &u, const QString &f, std::uint32_t n) {
        ItemDoneFile(s, u, f, n);
    };
    item->OnDoneString = [this](TDownloadItem *s, const QString &u, const QString &r) {
        ItemDoneString(s, u, r);
    };
    item->OnStateChanged = [this](TDownloadItem *s, const QString &u, EDownloadState st) {
        ItemStateChanged(s, u, st);
    };
    item->OnError = OnErrorEvent;
    item->OnRedirectEvent = OnRedirectEvent;
    item->FOnLog = OnLog;
    item->SetOnBeforeFlvGet(OnBeforeFlvGet);
    item->FOnURLChanged = [this](TDownloadItem *s, const QString &old) { ItemURLChanged(s, old); };
    item->FListPos = FEntries.size();
    // Key is the address trimmed at append time and is what SaveTasks writes as "URL". FURLCount
    // is keyed by the untrimmed current address and follows it through ItemURLChanged.
    FEntries.append(TEntry{item, item->URL().trimmed()});
    ++FURLCount[item->URL()];
}

void TDownloadList::Remove(TDownloadItem *item)
{
    RemoveByIndex(IndexOf(item));
}

void TDownloadList::RemoveByIndex(int index)
{
    if (index < 0 || index >= FEntries.size())
        return;
    TDownloadItem *item = FEntries.at(index).Item;
    FEntries.removeAt(index);
    // Only the entries from index on have moved down by one, so only their cached positions are
    // rewritten.
    Renumber(index);
    if (--FURLCount[item->URL()] <= 0)
        FURLCount.remove(item->URL());
    // The hook is cleared before delete: the destructor stops a running fetch and may reset the
    // address, and that must not reach the counts again.
    item->FOnURLChanged = nullptr;
    delete item;
    emit ListChanged();
}

int TDownloadList::IndexOf(const TDownloadItem *item) const
{
    if (!item)
        return -1;
    // Constant time through the position cached in the item. A stale position, or an item of
    // another list, gives -1.
    const qsizetype pos = item->FListPos;
    if (pos >= 0 && pos < FEntries.size() && FEntries.at(pos).Item == item)
        return int(pos);
    return -1;
}

// A linear search; ids survive moves, unlike indexes.
int TDownloadList::IndexOfId(quint64 iTaskId) const
{
    for (qsizetype i = 0; i < FEntries.size(); ++i)
        if (FEntries.at(i).Item->Id() == iTaskId)
            return int(i);
    return -1;
}

TDownloadItem *TDownloadList::Items(int index) const
{
    if (index < 0 || index >= FEntries.size())
        return nullptr;
    return FEntries.at(index).Item;
}

QString TDownloadList::Key(int index) const
{
    if (index < 0 || index >= FEntries.size())
        return {};
    return FEntries.at(index).Key;
}

int TDownloadList::GetIndexByURL(const QString &strURL, bool aIncludeFinished) const
{
    for (qsizetype i = 0; i < FEntries.size(); ++i) {
        const TDownloadItem *item = FEntries.at(i).Item;
        if (!aIncludeFinished && item->DownloadState() == KFinished)
            continue;
        if (item->URL() == strURL)
            return int(i);
    }
    return -1;
}

int TDownloadList::GetIndexByORGURL(const QString &strURL, bool aIncludeFinished) const
{
    for (qsizetype i = 0; i < FEntries.size(); ++i) {
        const TDownloadItem *item = FEntries.at(i).Item;
        if (!aIncludeFinished && item->DownloadState() == KFinished)
            continue;
        if (item->URLOrg() == strURL)
            return int(i);
    }
    return -1;
}

bool TDownloadList::IsSaveFileNameExists(const QString &strFileName) const
{
    for (const TEntry &entry : FEntries)
        if (SameFileName(entry.Item->FileName, strFileName))
            return true;
    return false;
}

int TDownloadList::GetIdleIndex() const
{
    int busy = 0;
    for (qsizetype i = 0; i < FEntries.size(); ++i) {
        // Only tasks before the first ready one are counted. With MaxTasks 2 and states
        // Downloading, Connecting, Ready, busy is 2 at the third task, so the result is -1.
        if (busy >= MaxTasks)
            return -1;
        const EDownloadState state = FEntries.at(i).Item->DownloadState();
        if (state == KReady)
            return int(i);
        if (state != KFinished && state != KFailed)
            ++busy;
    }
    return -1;
}

void TDownloadList::Exchange(int index1, int index2)
{
    if (index1 < 0 || index2 < 0 || index1 >= FEntries.size() || index2 >= FEntries.size())
        return;
    FEntries.swapItemsAt(index1, index2);
    FEntries[index1].Item->FListPos = index1;
    FEntries[index2].Item->FListPos = index2;
    emit ListChanged();
}

void TDownloadList::MoveUp(int index)
{
    // Index 0 and indexes past the end are ignored.
    if (index - 1 >= 0 && index < FEntries.size())
        Exchange(index, index - 1);
}

void TDownloadList::MoveDown(int index)
{
    if (index >= 0 && index + 1 < FEntries.size())
        Exchange(index, index + 1);
}

void TDownloadList::ClearAll()
{
    // An empty list emits no ListChanged.
    const bool had = !FEntries.isEmpty();
    FreeAll();
    if (had)
        emit ListChanged();
}

void TDownloadList::FreeAll()
{
    // The entries go first so that nothing a dying item does can find them.
    const QList<TEntry> entries = std::exchange(FEntries, {});
    // The entries are gone before any item dies, so a callback from a dying item finds no entry.
    FURLCount.clear();
    for (const TEntry &entry : entries) {
        entry.Item->FOnURLChanged = nullptr;
        delete entry.Item;
    }
}

void TDownloadList::ClearCompleted()
{
    RemoveWhere([](const TDownloadItem &item) { return item.DownloadState() == KFinished; });
}

void TDownloadList::ClearInCompleted()
{
    RemoveWhere([](const TDownloadItem &item) { return item.DownloadState() != KFinished; });
}

int TDownloadList::RemoveWhere(const std::function<bool(const TDownloadItem &)> &pred)
{
    // One pass over the list, not a removal (and a renumbering of the rest) per task.
    QList<TDownloadItem *> removed;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < FEntries.size(); ++i) {
        if (pred(*FEntries.at(i).Item)) {
            removed.append(FEntries.at(i).Item);
            continue;
        }
        // Compaction in place: with A, B, C and B removed, A stays at 0 and C moves to 1, and the
        // list is cut to two entries.
        if (kept != i)
            FEntries[kept] = std::move(FEntries[i]);
        ++kept;
    }
    if (removed.isEmpty())
        return 0;
    FEntries.resize(kept);
    Renumber(0);
    // The entries are gone before the items are deleted, so that nothing a dying item does
    // can find them.
    for (TDownloadItem *item : std::as_const(removed)) {
        if (--FURLCount[item->URL()] <= 0)
            FURLCount.remove(item->URL());
        item->FOnURLChanged = nullptr;
        delete item;
    }
    emit ListChanged();
    return int(removed.size());
}

TDownloadList::TStateBatch::TStateBatch(TDownloadList &list)
    : FList(list)
{
    // Batches nest; only the outermost one ending emits.
    ++FList.FBatches;
}

TDownloadList::TStateBatch::~TStateBatch()
{
    // At most one ListChanged, and only if some task changed state while a batch was open.
    if (--FList.FBatches == 0 && std::exchange(FList.FBatchChanged, false))
        emit FList.ListChanged();
}

void TDownloadList::Renumber(qsizetype from)
{
    for (qsizetype i = from; i < FEntries.size(); ++i)
        FEntries[i].Item->FListPos = i;
}

void TDownloadList::ItemURLChanged(TDownloadItem *item, const QString &strOldURL)
{
    // A report from an item that is not in this list leaves the counts alone.
    if (IndexOf(item) < 0)
        return;
    if (--FURLCount[strOldURL] <= 0)
        FURLCount.remove(strOldURL);
    ++FURLCount[item->URL()];
}

int TDownloadList::IndexForEvent(TDownloadItem *sender, const QString &strURL,
                                 bool aIncludeFinished) const
{
    const int own = IndexOf(sender);
    // The cached position is used only when exactly one task has this address. Otherwise the first
    // task in list order with the address is taken.
    if (own >= 0 && sender->URL() == strURL && FURLCount.value(strURL) == 1) {
        if (!aIncludeFinished && sender->DownloadState() == KFinished)
            return -1;
        return own;
    }
    return GetIndexByURL(strURL, aIncludeFinished);
}

void TDownloadList::ItemProgress(TDownloadItem *Sender, const QString &URL,
                                 std::uint32_t TotalSize, std::uint32_t Readed)
{
    const int index = IndexForEvent(Sender, URL, false);
    if (index < 0)
        return;
    TDownloadItem *item = FEntries.at(index).Item;
    if (TotalSize > 0)
        item->ProgressPercent = int(quint64(Readed) * 100 / TotalSize);
    // While the task fetches its redirect step, the percent is kept but no progress is shown.
    if (!item->RedirectOptions.YesINeedRedirect)
        emit OnProgress(quint32(index), TotalSize, Readed);
}

void TDownloadList::ItemDoneFile(TDownloadItem *Sender, const QString &URL,
                                 const QString &FileName, std::uint32_t FileSize)
{
    const int index = IndexForEvent(Sender, URL, false);
    // A file of zero bytes counts as a failed fetch, and no finished event is sent.
    if (FileSize == 0) {
        if (index >= 0)
            FEntries.at(index).Item->SetDownloadState(KFailed);
        return;
    }
    if (index >= 0)
        emit OnFinishedEvent(index, FileName, QString(), FileSize);
}

void TDownloadList::ItemDoneString(TDownloadItem *Sender, const QString &URL, const QString &Result)
{
    const int index = IndexForEvent(Sender, URL, false);
    if (index >= 0)
        emit OnFinishedEvent(index, QString(), Result, quint32(Result.size()));
}

void TDownloadList::ItemStateChanged(TDownloadItem *Sender, const QString &URL, EDownloadState aState)
{
    // Inside a batch no per-row signal is sent and Resume is not called; only the fact of a change
    // is recorded.
    if (FBatches > 0) {
        FBatchChanged = true;
        return;
    }
    // Finished tasks are included so that the change to KFinished itself is reported.
    const int index = IndexForEvent(Sender, URL, true);
    if (index >= 0)
        emit OnStateChanged(index, aState);
    if (aState == KFinished && FOwner)
        FOwner->Resume();
}

QList<TDownloadList::TStoredTask> TDownloadList::StoredTasks() const
{
    QList<TStoredTask> tasks;
    tasks.reserve(FEntries.size());
    for (const TEntry &entry : FEntries) {
        const TDownloadItem *item = entry.Item;
        // The starting redirect options are stored, not the current ones, so a reloaded task
        // starts its run from the first step.
        tasks.append(TStoredTask{entry.Key, item->FileName, item->Caption, item->Comment,
                                 int(item->DownloadState()), item->OrgRedirectOptions.YesINeedRedirect,
                                 int(item->OrgRedirectOptions.RedirectTheme), item->OrgRedirectOptions.RedirectURL});
    }
    return tasks;
}

bool TDownloadList::SaveToFile(const QString &strFileName) const
{
    return SaveTasks(strFileName, StoredTasks());
}

bool TDownloadList::SaveTasks(const QString &strFileName, const QList<TStoredTask> &tasks)
{
    // Keys are replaced one by one in the file as it is; sections of an earlier, longer list
    // stay and are ignored because of ItemCount.
    TIniFile ini(strFileName);
    // ItemCount is written first, and each task goes into a section named by its position, "0",
    // "1" and so on.
    ini.WriteInteger(KGlobal, QStringLiteral("ItemCount"), int(tasks.size()));
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const TStoredTask &task = tasks.at(i);
        const QString section = QString::number(i);
        ini.WriteString(section, QStringLiteral("URL"), task.Key);
        ini.WriteString(section, QStringLiteral("FileName"), task.FileName);
        ini.WriteString(section, QStringLiteral("Caption"), task.Caption);
        ini.WriteString(section, QStringLiteral("Comment"), task.Comment.CommaText());
        ini.WriteInteger(section, QStringLiteral("State"), task.State);
        ini.WriteString(section, QStringLiteral("INeedRedirect"), task.NeedRedirect ? QStringLiteral("1") : QStringLiteral("0"));
        ini.WriteInteger(section, QStringLiteral("RedirectTheme"), task.RedirectTheme);
        ini.WriteString(section, QStringLiteral("RedirectURL"), task.RedirectURL);
    }
    // The result is whether the INI file could be written.
    return ini.UpdateFile();
}

void TDownloadList::LoadFromFile(const QString &strFileName)
{
    const TIniFile ini(strFileName);
    // Sections past the last one in the file would all give the same empty task, which the
    // file-name rule refuses after the first: a damaged ItemCount of two thousand million
    // then costs one task, not a long stall.
    QStringList sections;
    ini.ReadSections(sections);
    int lastSection = -1;
    for (const QString &section : std::as_const(sections)) {
        bool ok = false;
        const int index = section.toInt(&ok);
        // Only section names in the exact form QString::number writes count, so "01" or "+1" are
        // skipped.
        if (ok && index > lastSection && section == QString::number(index))
            lastSection = index;
    }
    // With sections Global, 0, 1 and 2 and an ItemCount of 2000000000, lastSection is 2 and count
    // is 4. With no numbered section, at most one task is read, and a negative ItemCount reads
    // none.
    const int count = std::min(ini.ReadInteger(KGlobal, QStringLiteral("ItemCount"), 0), lastSection + 2);
    // Append's refusals, with the names and starting addresses looked up in tables instead of
    // a walk over the whole list for every task read.
    QSet<QString> names;
    QSet<QString> startedURLs;
    for (const TEntry &entry : std::as_const(FEntries)) {
        names.insert(FoldFileName(entry.Item->FileName));
        if (entry.Item->DownloadState() != KFinished)
            startedURLs.insert(entry.Item->URLOrg());
    }
    for (int i = 0; i < count; ++i) {
        const QString section = QString::number(i);
        auto *item = new TDownloadItem(FetchFactory);
        item->SetURL(ini.ReadString(section, QStringLiteral("URL"), QString()));
        item->FileName = ini.ReadString(section, QStringLiteral("FileName"), QString());
        item->Caption = ini.ReadString(section, QStringLiteral("Caption"), QString());
        item->Comment.SetCommaText(ini.ReadString(section, QStringLiteral("Comment"), QString()));
        // Only a stored KFinished is kept; every other state gives the constructor's KReady. The
        // handlers are not wired yet, so this change sends no signal.
        if (ini.ReadInteger(section, QStringLiteral("State"), 1) == KFinished) {
            item->SetDownloadState(KFinished);
            item->ProgressPercent = 100;
        }
        TRedirOptions options;
        options.YesINeedRedirect = ini.ReadInteger(section, QStringLiteral("INeedRedirect"), 0) != 0;
        // A hand-edited number outside the known steps would give a task whose redirect step
        // does nothing and that never ends: it is read as the video-site step.
        const int theme = ini.ReadInteger(section, QStringLiteral("RedirectTheme"), KYouTube);
        options.RedirectTheme = (theme >= KDirect && theme <= KCustom) ? ERedirectTheme(theme) : KYouTube;
        options.RedirectURL = ini.ReadString(section, QStringLiteral("RedirectURL"), QString());
        item->RedirectOptions = options;
        item->OrgRedirectOptions = options;
        const QString name = FoldFileName(item->FileName);
        // The same two refusals as Append, checked against the tasks already in the list and those
        // read so far.
        if (startedURLs.contains(item->URL()) || names.contains(name)) {
            // A refused item was never wired, so deleting it reports nothing.
            delete item;
            continue;
        }
        AppendUnchecked(item);
        names.insert(name);
        if (item->DownloadState() != KFinished)
            startedURLs.insert(item->URLOrg());
    }
    // Sent once after the whole file is read, even when no task was added.
    emit ListChanged();
}

} // namespace velmaro
