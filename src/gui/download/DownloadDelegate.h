#pragma once

#include <QStyledItemDelegate>

namespace velmaro {

// Paints the status column of a running download as a progress bar carrying the percentage,
// the speed and the time left; every other cell as usual.
class TDownloadDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace velmaro
