#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QMenu;
class QTreeView;

namespace velmaro {

class TDownloadList;
class TDownloadListModel;

// The window's task actions that the list enables and offers in its menu; they belong to the
// main window, which runs them.
struct TDownloadActions {
    QAction *actOpenFile = nullptr;
    QAction *actOpenContainingFolder = nullptr;
    QAction *actRestart = nullptr;
    QAction *actRemoveTask = nullptr;
    QAction *actMoveUp = nullptr;
    QAction *actMoveDown = nullptr;
    QAction *actClearFinishedTask = nullptr;
    QAction *actClearAll = nullptr;
};

// The download list: one row per task (title, save location, length, status), a context menu
// with the task actions, and the rule of which actions the selection allows.
class TfrmDownloadList : public QWidget {
    Q_OBJECT
public:
    // unfinished counts the manager's unfinished tasks (for "Clear Completed").
    TfrmDownloadList(TDownloadListModel &model, const TDownloadList &list, TDownloadActions actions,
                     std::function<int()> unfinished, QWidget *parent = nullptr);

    // Rows from the task list, then CheckAct.
    void RefreshList();
    void CheckAct();
    // The first task whose save path is aFileName exactly, or -1 (reads the task list).
    int GetIdxBySavePath(const QString &aFileName) const;
    // The selected row, or -1.
    int SelectedIndex() const;
    void SelectRow(int iIndex);

    QTreeView *lvDL = nullptr;
    QMenu *pmDL = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDownloadListModel &FModel;
    const TDownloadList &FList;
    TDownloadActions FActions;
    std::function<int()> FUnfinished;
};

} // namespace velmaro
