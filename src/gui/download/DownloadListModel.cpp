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

// The texts a row's status column shows for a task state, and those that say why it failed.
const QStringList &StatusKeys()
{
    static const QStringList keys = {QStringLiteral("Status.Ready"),    QStringLiteral("Status.Connecting"),
                                     QStringLiteral("Status.Downloading"), QStringLiteral("Status.Finished"),
                                     QStringLiteral("Status.Failed"),   QStringLiteral("Status.Converting")};
    return keys;
}

const QStringList &ReasonKeys()
{
    static const QStringList keys = {QStringLiteral("Status.DownloadFailed"), QStringLiteral("Status.SongMissing"),
                                     QStringLiteral("Status.TagFailed"), QStringLiteral("Status.ConvertFailed"),
                                     QStringLiteral("MsgBox.AVLibLoadFailed")};
    return keys;
}

const QString KArg = QStringLiteral("{1}");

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
    ReadTexts();
}

QString TDownloadListModel::Text(const QString &strKey) const
{
    return FAppText ? FAppText(strKey) : strKey;
}

void TDownloadListModel::ReadTexts()
{
    FTexts.clear();
    for (const QStringList *keys : {&StatusKeys(), &ReasonKeys()})
        for (const QString &key : *keys)
            FTexts.insert(key, Text(key));
}

QString TDownloadListModel::KeyOfText(const QString &strText, const QStringList &keys, QString *pArg) const
{
    if (strText.isEmpty())
        return {};
    for (const QString &key : keys) {
        const QString text = FTexts.value(key);
        const qsizetype arg = pArg ? text.indexOf(KArg) : -1;
        if (arg < 0) {
            if (text == strText)
                return key;
            continue;
        }
        const QString head = text.left(arg), tail = text.mid(arg + KArg.size());
        if (strText.size() >= head.size() + tail.size() && strText.startsWith(head) && strText.endsWith(tail)) {
            *pArg = strText.mid(head.size(), strText.size() - head.size() - tail.size());
            return key;
        }
    }
    return {};
}

void TDownloadListModel::Retranslate()
{
    ReadTexts();
    for (TRow &row : FRows) {
        if (!row.StatusKey.isEmpty())
            row.Status = FTexts.value(row.StatusKey);
        if (!row.ReasonKey.isEmpty())
            row.Reason = QString(FTexts.value(row.ReasonKey)).replace(KArg, row.ReasonArg);
    }
    if (!FRows.isEmpty())
        emit dataChanged(index(0, 0), index(int(FRows.size()) - 1, ColCount - 1));
}

bool TDownloadListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) || section < 0
        || section >= FHeaders.size())
        return QAbstractTableModel::setHeaderData(section, orientation, value, role);
    FHeaders[section] = value.toString();
    emit headerDataChanged(Qt::Horizontal, section, section);
    return true;
}

void TDownloadListModel::RefreshList(const TDownloadList &list)
{
    beginResetModel();
    FRows.clear();
    FDirty.clear();
    // Rows are written in the current language from here on, changed or not.
    ReadTexts();
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TDownloadItem *item = list.Items(i);
        TRow row;
        row.Title = item->Comment.Value(QStringLiteral("Title"));
        row.SavePath = item->Comment.Value(QStringLiteral("SavePath"));
        row.Length = FormatSongLength(SafeStrToInt(item->Comment.Value(QStringLiteral("Long")), 0));
        QString key;
        if (DownloadStateText(item->DownloadState(), key, row.Image)) {
            row.Status = Text(key);
            row.StatusKey = key;
        }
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
    row.StatusKey = KeyOfText(strStatus, StatusKeys());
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
    FRows[iIndex].StatusKey = KeyOfText(strStatus, StatusKeys());
    Touch(iIndex);
}

void TDownloadListModel::SetRowReason(int iIndex, const QString &strReason)
{
    if (iIndex < 0 || iIndex >= FRows.size())
        return;
    TRow &row = FRows[iIndex];
    row.Reason = strReason;
    row.ReasonArg.clear();
    row.ReasonKey = KeyOfText(strReason, ReasonKeys(), &row.ReasonArg);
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
