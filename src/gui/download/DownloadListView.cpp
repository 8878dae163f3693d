/*
 * Builds the download list widget: a flat, read-only, single-selection tree view on the shared
 * TDownloadListModel. TDownloadDelegate paints the status bars, and a context menu offers the task
 * actions that were supplied. The widget never runs the actions itself. CheckAct enables or
 * disables them from the selection and the row statuses. CheckAct runs again on selection changes,
 * row removal, model reset, showing, opening the menu and double-click. RefreshList rebuilds the
 * model from the task list while keeping the selected row number.
 */
#include "gui/download/DownloadListView.h"

#include "gui/download/DownloadDelegate.h"
#include "core/download/DownloadEvents.h"
#include "gui/download/DownloadListModel.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTreeView>
#include <QVBoxLayout>

namespace velmaro {

TfrmDownloadList::TfrmDownloadList(TDownloadListModel &model, const TDownloadList &list,
                                   TDownloadActions actions, std::function<int()> unfinished, QWidget *parent)
    : QWidget(parent)
    , FModel(model)
    , FList(list)
    , FActions(actions)
    , FUnfinished(std::move(unfinished))
{
    setObjectName(QStringLiteral("frmDownloadList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lvDL = new QTreeView(this);
    lvDL->setObjectName(QStringLiteral("lvDL"));
    lvDL->setAccessibleName(QStringLiteral("Download List"));
    lvDL->setRootIsDecorated(false);
    lvDL->setItemsExpandable(false);
    lvDL->setUniformRowHeights(true);   // rows are never measured one by one
    lvDL->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvDL->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDL->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDL->setAllColumnsShowFocus(true);
    lvDL->setContextMenuPolicy(Qt::CustomContextMenu);
    lvDL->setItemDelegate(new TDownloadDelegate(lvDL));
    // The selection model exists only after setModel, so this call must come before the selection
    // connection below.
    lvDL->setModel(&FModel);
    QHeaderView *header = lvDL->header();
    header->setStretchLastSection(false);
    // The save-path column takes the spare width, and the other columns keep fixed sizes.
    header->setSectionResizeMode(TDownloadListModel::ColSavePath, QHeaderView::Stretch);
    header->resizeSection(TDownloadListModel::ColTitle, 187);
    header->resizeSection(TDownloadListModel::ColLength, 60);
    // The bar carries speed and time left: wider than the stored 60 pixels.
    header->resizeSection(TDownloadListModel::ColStatus, 220);
    layout->addWidget(lvDL);

    pmDL = new QMenu(this);
    pmDL->setObjectName(QStringLiteral("pmDL"));
    // Actions that were not supplied are left out of the menu.
    for (QAction *action : {FActions.actOpenFile, FActions.actOpenContainingFolder, FActions.actRestart,
                            FActions.actRemoveTask, FActions.actMoveUp, FActions.actMoveDown,
                            FActions.actClearFinishedTask, FActions.actClearAll})
        if (action)
            pmDL->addAction(action);

    // CheckAct runs first so that the menu's enabled states match the current selection.
    connect(lvDL, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        CheckAct();
        pmDL->popup(lvDL->viewport()->mapToGlobal(pos));
    });
    // A double-click opens the file only when CheckAct has just enabled the action, which means
    // the selected row is finished.
    connect(lvDL, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) {
        CheckAct();
        if (FActions.actOpenFile && FActions.actOpenFile->isEnabled())
            FActions.actOpenFile->trigger();
    });
    connect(lvDL->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmDownloadList::CheckAct);
    connect(&FModel, &QAbstractItemModel::rowsRemoved, this, &TfrmDownloadList::CheckAct);
    // A reset clears the selection, so the actions have to be checked again.
    connect(&FModel, &QAbstractItemModel::modelReset, this, &TfrmDownloadList::CheckAct);
}

void TfrmDownloadList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    CheckAct();
}

void TfrmDownloadList::RefreshList()
{
    // The selected row number is remembered because the model reset clears the selection. The
    // selection is restored only if that row still exists.
    const int selected = SelectedIndex();
    FModel.RefreshList(FList);
    if (selected >= 0 && selected < FModel.RowCount())
        SelectRow(selected);
    CheckAct();
}

int TfrmDownloadList::SelectedIndex() const
{
    const QModelIndexList rows = lvDL->selectionModel()->selectedRows();
    // Single selection means the first selected row is the only one.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TfrmDownloadList::SelectRow(int iIndex)
{
    // An index that is out of range clears the selection instead.
    if (iIndex < 0 || iIndex >= FModel.RowCount()) {
        lvDL->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = FModel.index(iIndex, 0);
    // Moving the current index along with the selection keeps keyboard focus on the chosen row.
    lvDL->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TfrmDownloadList::CheckAct()
{
    const auto enable = [](QAction *action, bool bOn) {
        if (action)
            action->setEnabled(bOn);
    };
    const int rows = FModel.RowCount();
    const int selected = SelectedIndex();
    const bool has = selected >= 0;
    enable(FActions.actOpenFile, has && FModel.RowFinished(selected));
    // A song being made keeps its task until it is tagged.
    enable(FActions.actRemoveTask, has && !FModel.RowConverting(selected));
    enable(FActions.actOpenContainingFolder, has);
    // With 3 rows, row 0 can only move down and row 2 only up. A single row can move neither way.
    enable(FActions.actMoveUp, has && rows >= 2 && selected > 0);
    enable(FActions.actMoveDown, has && rows >= 2 && selected < rows - 1);
    enable(FActions.actRestart, has && FModel.RowFailed(selected));
    enable(FActions.actClearAll, rows > 0);
    // Clear Completed needs at least one row that is not counted as unfinished. For example, 5
    // rows with 5 unfinished turns it off. Without a callback, every row counts as finished.
    enable(FActions.actClearFinishedTask, rows > 0 && rows - (FUnfinished ? FUnfinished() : 0) > 0);
}

int TfrmDownloadList::GetIdxBySavePath(const QString &aFileName) const
{
    // Reads the task list, not the model.
    return velmaro::GetIdxBySavePath(FList, aFileName);
}

} // namespace velmaro
