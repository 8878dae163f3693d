/*
 * Serves one TRow per download task to the item views. Each row carries its title, path and
 * length, a status text made through the text lookup, a row picture, and a tooltip with the
 * failure reason. A running fetch also has a thousandths value and a speed and time-left string,
 * which the delegate paints. RefreshList rebuilds the rows from the task list and carries each
 * task's earlier fields over by id. After that, the IDownloadRows setters change rows by index.
 * State changes emit dataChanged at once. Percent and byte updates only mark rows dirty, and a
 * single-shot timer later flushes them as one status-column range. FRepaints counts the emitted
 * repaints.
 */
#include "gui/download/DownloadListModel.h"

#include "core/common/StringUtils.h"
#include "core/download/DownloadList.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace velmaro {

namespace {

// The three row pictures: running (a green arrow), waiting or failed (a grey pause or red
// cross), finished (a tick), drawn so that no image files are needed.
QIcon MakeRowImage(int iImage)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Index 0 draws an arrow, index 1 draws two bars, and every other index draws a tick. Each is
    // drawn on a transparent 16x16 pixmap.
    switch (iImage) {
    case 0: {
        p.setBrush(QColor(0x2e, 0x8b, 0x3e));
        p.setPen(Qt::NoPen);
        const QPointF arrow[] = {{5, 2}, {11, 2}, {11, 8}, {14, 8}, {8, 14}, {2, 8}, {5, 8}};
        p.drawPolygon(arrow, 7);
        break;
    }
    case 1:
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 2.5));
        p.drawLine(QPointF(5.5, 3), QPointF(5.5, 13));
        p.drawLine(QPointF(10.5, 3), QPointF(10.5, 13));
        break;
    default:
        p.setPen(QPen(QColor(0x1f, 0x6f, 0xd0), 2.5));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    }
    return QIcon(pixmap);
}

// The picture of a row's status: running, waiting or failed, finished.
int ImageOf(ETaskStatus status)
{
    switch (status) {
    case ETaskStatus::Connecting:
    case ETaskStatus::Downloading:
    case ETaskStatus::Converting: return 0;
    case ETaskStatus::Ready:
    case ETaskStatus::Failed: return 1;
    case ETaskStatus::Finished: return 2;
    case ETaskStatus::None: break;
    }
    // None yields -1, which data() and RowImage pass on as "no picture".
    return -1;
}

} // namespace

TDownloadListModel::TDownloadListModel(TTextLookup appText, QObject *parent)
    : QAbstractTableModel(parent), FAppText(std::move(appText))
{
    FHeaders = {QStringLiteral("Title"), QStringLiteral("Save Location"), QStringLiteral("Length"),
                QStringLiteral("Status")};
    // Fills indices 0 to 2, which are exactly the non-negative values ImageOf returns.
    for (int i = 0; i < 3; ++i)
        FImages[i] = MakeRowImage(i);
    // Single-shot timer: the first Touch starts it, and any later Touch while it runs joins the
    // same Flush. It starts again only after it has fired.
    FFold.setSingleShot(true);
    FFold.setInterval(KRepaintMs);
    connect(&FFold, &QTimer::timeout, this, &TDownloadListModel::Flush);
    // Gives the millisecond timestamps that SetRowProgress feeds to each row's rate meter.
    FClock.start();
}

QString TDownloadListModel::Text(const QString &strKey) const
{
    // Without a lookup, the key itself is shown.
    return FAppText ? FAppText(strKey) : strKey;
}

QString TDownloadListModel::StatusText(const TRow &row) const
{
    // A known percentage takes precedence over the status: Percent 42 shows "42%". A value of -1
    // falls through to the status key's text, and a status with no key shows nothing.
    if (row.Percent >= 0)
        return QString::number(row.Percent) + QLatin1Char('%');
    const QString key = TaskStatusKey(row.Status);
    return key.isEmpty() ? QString() : Text(key);
}

QString TDownloadListModel::ReasonText(const TRow &row) const
{
    const QString key = TaskReasonKey(row.Reason);
    // Every "{1}" in the reason's text is replaced with the row's argument. A reason with no key
    // yields an empty string.
    return key.isEmpty() ? QString() : Text(key).replace(QStringLiteral("{1}"), row.ReasonArg);
}

void TDownloadListModel::Retranslate()
{
    // Texts are made on demand in data(), so signalling the whole table as changed makes the views
    // ask again. An empty model emits nothing.
    if (!FRows.isEmpty())
        emit dataChanged(index(0, 0), index(int(FRows.size()) - 1, ColCount - 1));
}

bool TDownloadListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Only horizontal display or edit captions for one of the stored sections are kept here.
    // Everything else goes to the base class.
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0
        || section >= FHeaders.size())
        return QAbstractTableModel::setHeaderData(section, orientation, value, role);
    FHeaders[section] = value.toString();
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

void TDownloadListModel::RefreshList(const TDownloadList &list)
{
    // What the rows said, by task: a row that moved or was rebuilt says it still (a song
    // being converted, a failure's reason).
    QHash<quint64, TRow> previous;
    // Indexes the old rows by task id before the reset discards them.
    previous.reserve(FRows.size());
    for (const TRow &row : std::as_const(FRows))
        previous.insert(row.Id, row);
    // The reset wraps the whole rebuild, so views drop their indexes and selection. FDirty is
    // cleared because its row numbers no longer apply.
    beginResetModel();
    FRows.clear();
    FDirty.clear();
    FRows.reserve(list.ItemCount());
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TDownloadItem *item = list.Items(i);
        // An unseen id gets a default TRow, so a new task starts with Status None, Percent -1 and
        // no reason.
        TRow row = previous.value(item->Id());
        row.Id = item->Id();
        row.Title = item->Comment.Value(QStringLiteral("Title"));
        row.SavePath = item->Comment.Value(QStringLiteral("SavePath"));
        // The length comes from the "Long" comment, with 0 as the fallback.
        row.Seconds = SafeStrToInt(item->Comment.Value(QStringLiteral("Long")), 0);
        const ETaskStatus status = TaskStatusOf(item->DownloadState());
        // A finished fetch whose song is still being made stays "Converting".
        if (!(status == ETaskStatus::Finished && row.Status == ETaskStatus::Converting))
            row.Status = status;
        // A percentage survives only for a row that is still downloading. Any other state shows
        // its status text.
        if (row.Status != ETaskStatus::Downloading)
            row.Percent = -1;
        FRows.append(row);
    }
    endResetModel();
}

int TDownloadListModel::RowOfTask(quint64 iTaskId) const
{
    // Linear search by id; returns -1 when no row has the id.
    for (qsizetype i = 0; i < FRows.size(); ++i)
        if (FRows.at(i).Id == iTaskId)
            return int(i);
    return -1;
}

void TDownloadListModel::RemoveRow(int iIndex)
{
    if (iIndex < 0 || iIndex >= FRows.size())
        return;
    // The dirty set is renumbered inside the remove bracket, so a later Flush targets the shifted
    // rows. For example, {2, 5, 7} after removing row 5 becomes {2, 6}.
    beginRemoveRows({}, iIndex, iIndex);
    FRows.removeAt(iIndex);
    QSet<int> dirty;
    for (int row : std::as_const(FDirty))
        if (row != iIndex)
            dirty.insert(row > iIndex ? row - 1 : row);
    FDirty = dirty;
    endRemoveRows();
}

int TDownloadListModel::RowImage(int iIndex) const
{
    return iIndex >= 0 && iIndex < FRows.size() ? ImageOf(FRows.at(iIndex).Status) : -1;
}

QString TDownloadListModel::RowStatus(int iIndex) const
{
    return iIndex >= 0 && iIndex < FRows.size() ? StatusText(FRows.at(iIndex)) : QString();
}

QString TDownloadListModel::RowReason(int iIndex) const
{
    return iIndex >= 0 && iIndex < FRows.size() ? ReasonText(FRows.at(iIndex)) : QString();
}

void TDownloadListModel::SetRowState(int iIndex, ETaskStatus status, int iSeconds)
{
    if (iIndex < 0 || iIndex >= FRows.size())
        return;
    TRow &row = FRows[iIndex];
    row.Status = status;
    // Any state change drops the percentage and the bar. SetRowProgress turns the bar back on when
    // bytes arrive.
    row.Percent = -1;
    row.Seconds = iSeconds;
    // The bar belongs to a fetch that is moving bytes; any other state shows its text.
    row.Running = false;
    // Restarts the meter so that speed is never carried over from an earlier run.
    row.Meter.Reset();
    // State changes are rare and tell the user something: shown at once.
    FDirty.remove(iIndex);
    emit dataChanged(index(iIndex, 0), index(iIndex, ColCount - 1));
    ++FRepaints;
}

void TDownloadListModel::SetRowPercent(int iIndex, int iPercent)
{
    // Repeating the same percentage marks nothing dirty and costs no repaint.
    if (iIndex < 0 || iIndex >= FRows.size() || FRows.at(iIndex).Percent == iPercent)
        return;
    FRows[iIndex].Percent = iPercent;
    Touch(iIndex);
}

void TDownloadListModel::SetRowReason(int iIndex, ETaskReason reason, const QString &strArg)
{
    if (iIndex < 0 || iIndex >= FRows.size())
        return;
    TRow &row = FRows[iIndex];
    row.Reason = reason;
    // No signal is emitted, so the new reason appears the next time the row is repainted.
    row.ReasonArg = strArg;
}

void TDownloadListModel::SetRowProgress(int iIndex, quint32 iTotal, quint32 iReaded)
{
    // A zero total is ignored, which also keeps ProgressRole's division by Total valid.
    if (iIndex < 0 || iIndex >= FRows.size() || iTotal == 0)
        return;
    TRow &row = FRows[iIndex];
    row.Total = iTotal;
    row.Readed = iReaded;
    row.Running = true;
    // The meter receives the cumulative byte count with the current clock time. It derives the
    // speed and time left from these samples.
    row.Meter.Update(iReaded, FClock.elapsed());
    Touch(iIndex);
}

void TDownloadListModel::Touch(int iIndex)
{
    FDirty.insert(iIndex);
    if (!FFold.isActive())
        FFold.start();
}

void TDownloadListModel::Flush()
{
    if (FDirty.isEmpty())
        return;
    // All dirty rows fold into one span from the lowest to the highest. For example, {3, 9}
    // repaints the status cells of rows 3 through 9.
    int first = INT_MAX, last = -1;
    for (int row : std::as_const(FDirty)) {
        first = qMin(first, row);
        last = qMax(last, row);
    }
    FDirty.clear();
    // The span is clipped to the current rows and skipped if nothing remains.
    if (last >= FRows.size())
        last = int(FRows.size()) - 1;
    if (first > last)
        return;
    // Only the status column is repainted, because progress changes nothing in the other columns.
    emit dataChanged(index(first, ColStatus), index(last, ColStatus));
    ++FRepaints;
}

int TDownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TDownloadListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

QVariant TDownloadListModel::data(const QModelIndex &index, int role) const
{
    // isValid rules out negative rows, and the size check rules out rows past the end.
    if (!index.isValid() || index.row() >= FRows.size())
        return {};
    const TRow &row = FRows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case ColTitle: return row.Title;
        case ColSavePath: return row.SavePath;
        case ColLength: return FormatSongLength(row.Seconds);
        case ColStatus: return StatusText(row);
        }
        break;
    case Qt::DecorationRole:
        // The picture appears only in the title column, and only for statuses that have one.
        if (const int image = ImageOf(row.Status); index.column() == ColTitle && image >= 0)
            return FImages[image];
        break;
    case Qt::ToolTipRole:
        // A failure reason replaces the usual tooltip in every column. Otherwise the save-path
        // column shows its path, and every other column shows the title.
        if (row.Reason != ETaskReason::None)
            return ReasonText(row);
        return index.column() == ColSavePath ? row.SavePath : row.Title;
    case Qt::ForegroundRole:
        // A row that says why it failed shows its status in red.
        if (index.column() == ColStatus && row.Reason != ETaskReason::None)
            return QColor(0xb0, 0x20, 0x20);
        break;
    case ImageRole:
        return ImageOf(row.Status);
    case ProgressRole:
        // The value is -1 when no bar should be shown.
        if (!row.Running || row.Total == 0)
            return -1;
        // The product is widened to 64 bits so that Readed * 1000 cannot overflow. For example,
        // 3,000,000 of 4,000,000 bytes gives 750.
        return int(quint64(row.Readed) * 1000 / row.Total);
    case RateRole: {
        if (!row.Running)
            return QString();
        // The text stays empty until the meter has enough samples for a rate.
        if (!row.Meter.HasRate())
            return QString();
        // "{1}" becomes the speed and "{2}" the time left. The built-in pattern is used only when
        // there is no lookup.
        QString text = FAppText ? FAppText(QStringLiteral("Status.Progress")) : QStringLiteral("{1}, {2} left");
        text.replace(QStringLiteral("{1}"), FormatRate(row.Meter.BytesPerSecond()));
        text.replace(QStringLiteral("{2}"), FormatTimeLeft(row.Meter.SecondsLeft(row.Total)));
        return text;
    }
    }
    return {};
}

QVariant TDownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display captions come from FHeaders. Everything else goes to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FHeaders.size())
        return FHeaders.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace velmaro
