#include "download/DownloadListModel.h"

#include "common/StringUtils.h"
#include "download/DownloadList.h"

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

} // namespace

TDownloadListModel::TDownloadListModel(TTextLookup appText, QObject *parent)
    : QAbstractTableModel(parent), FAppText(std::move(appText))
{
    FHeaders = {QStringLiteral("Title"), QStringLiteral("Save Location"), QStringLiteral("Length"),
                QStringLiteral("Status")};
    for (int i = 0; i < 3; ++i)
        FImages[i] = MakeRowImage(i);
    FFold.setSingleShot(true);
    FFold.setInterval(KRepaintMs);
    connect(&FFold, &QTimer::timeout, this, &TDownloadListModel::Flush);
    FClock.start();
}

void TDownloadListModel::SetHeaders(const QStringList &headers)
{
    if (headers.size() == ColCount) {
        FHeaders = headers;
        emit headerDataChanged(Qt::Horizontal, 0, ColCount - 1);
    }
}

void TDownloadListModel::RefreshList(const TDownloadList &list)
{
    beginResetModel();
    FRows.clear();
    FDirty.clear();
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TDownloadItem *item = list.Items(i);
        TRow row;
        row.Title = item->Comment.Value(QStringLiteral("Title"));
        row.SavePath = item->Comment.Value(QStringLiteral("SavePath"));
        row.Length = FormatSongLength(SafeStrToInt(item->Comment.Value(QStringLiteral("Long")), 0));
        QString key;
        if (DownloadStateText(item->DownloadState(), key, row.Image))
            row.Status = FAppText ? FAppText(key) : key;
        FRows.append(row);
    }
    endResetModel();
}

void TDownloadListModel::RemoveRow(int iIndex)
{
    if (iIndex < 0 || iIndex >= FRows.size())
        return;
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
    return iIndex >= 0 && iIndex < FRows.size() ? FRows.at(iIndex).Image : -1;
}

QString TDownloadListModel::RowStatus(int iIndex) const
{
    return iIndex >= 0 && iIndex < FRows.size() ? FRows.at(iIndex).Status : QString();
}

QString TDownloadListModel::RowReason(int iIndex) const
{
    return iIndex >= 0 && iIndex < FRows.size() ? FRows.at(iIndex).Reason : QString();
}

void TDownloadListModel::SetRowState(int iIndex, const QString &strStatus, int iImage, const QString &strLength)
{
    if (iIndex < 0 || iIndex >= FRows.size())
        return;
    TRow &row = FRows[iIndex];
    row.Status = strStatus;
    row.Image = iImage;
    row.Length = strLength;
    // The bar belongs to a fetch that is moving bytes; any other state shows its text.
    row.Running = false;
    row.Meter.Reset();
    // State changes are rare and tell the user something: shown at once.
    FDirty.remove(iIndex);
    emit dataChanged(index(iIndex, 0), index(iIndex, ColCount - 1));
    ++FRepaints;
}

void TDownloadListModel::SetRowStatus(int iIndex, const QString &strStatus)
{
    if (iIndex < 0 || iIndex >= FRows.size() || FRows.at(iIndex).Status == strStatus)
        return;
    FRows[iIndex].Status = strStatus;
    Touch(iIndex);
}

void TDownloadListModel::SetRowReason(int iIndex, const QString &strReason)
{
    if (iIndex >= 0 && iIndex < FRows.size())
        FRows[iIndex].Reason = strReason;
}

void TDownloadListModel::SetRowProgress(int iIndex, quint32 iTotal, quint32 iReaded)
{
    if (iIndex < 0 || iIndex >= FRows.size() || iTotal == 0)
        return;
    TRow &row = FRows[iIndex];
    row.Total = iTotal;
    row.Readed = iReaded;
    row.Running = true;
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
    int first = INT_MAX, last = -1;
    for (int row : std::as_const(FDirty)) {
        first = qMin(first, row);
        last = qMax(last, row);
    }
    FDirty.clear();
    if (last >= FRows.size())
        last = int(FRows.size()) - 1;
    if (first > last)
        return;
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
    if (!index.isValid() || index.row() >= FRows.size())
        return {};
    const TRow &row = FRows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case ColTitle: return row.Title;
        case ColSavePath: return row.SavePath;
        case ColLength: return row.Length;
        case ColStatus: return row.Status;
        }
        break;
    case Qt::DecorationRole:
        if (index.column() == ColTitle && row.Image >= 0 && row.Image < 3)
            return FImages[row.Image];
        break;
    case Qt::ToolTipRole:
        if (!row.Reason.isEmpty())
            return row.Reason;
        return index.column() == ColSavePath ? row.SavePath : row.Title;
    case Qt::ForegroundRole:
        // A row that says why it failed shows its status in red.
        if (index.column() == ColStatus && !row.Reason.isEmpty())
            return QColor(0xb0, 0x20, 0x20);
        break;
    case ImageRole:
        return row.Image;
    case ProgressRole:
        if (!row.Running || row.Total == 0)
            return -1;
        return int(quint64(row.Readed) * 1000 / row.Total);
    case RateRole: {
        if (!row.Running)
            return QString();
        if (!row.Meter.HasRate())
            return QString();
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
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FHeaders.size())
        return FHeaders.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace velmaro
