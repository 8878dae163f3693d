/*
 * Draws the download list's status cells. When the model reports a progress of 0 or more for the
 * status column, the cell's normal background is drawn without its text, and a horizontal progress
 * bar inset by one pixel is drawn over it. Any other cell, or a status cell whose progress is -1,
 * gets the default painting.
 */
#include "gui/download/DownloadDelegate.h"

#include "gui/download/DownloadListModel.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>

namespace velmaro {

void TDownloadDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    // The progress is in thousandths, so 423 fills 42.3% of the bar. Every column except the
    // status column counts as -1.
    const int permille = index.column() == TDownloadListModel::ColStatus
                             ? index.data(TDownloadListModel::ProgressRole).toInt()
                             : -1;
    if (permille < 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The selection stays visible behind the bar.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The text is cleared so that the status string is not painted under the bar's own centred
    // label.
    background.text.clear();
    const QWidget *widget = option.widget;
    // Without a view widget, the application's style draws both the background and the bar.
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(1, 1, -1, -1);
    bar.minimum = 0;
    bar.maximum = 1000;
    bar.progress = permille;
    bar.state = option.state | QStyle::State_Horizontal;
    bar.direction = option.direction;
    bar.fontMetrics = option.fontMetrics;
    bar.palette = option.palette;
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    const QString percent = index.data(Qt::DisplayRole).toString();
    const QString rate = index.data(TDownloadListModel::RateRole).toString();
    // The label joins the display text and the rate text with two spaces. If the rate is empty,
    // the label is just the display text, for example "42%".
    bar.text = rate.isEmpty() ? percent : percent + QStringLiteral("  ") + rate;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

} // namespace velmaro
