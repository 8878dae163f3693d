#pragma once

#include "core/download/DownloadEvents.h"
#include "core/net/RateMeter.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QTimer>

namespace velmaro {

class TDownloadList;

// The rows of the download list: one per task, in list order. Each row keeps its task's id,
// status and reason as codes, written by task index from the session's events; the texts are
// made in the current language when a row is shown. Progress arriving many times a second is
// folded into a repaint every KRepaintMs.
class TDownloadListModel : public QAbstractTableModel, public IDownloadRows {
    Q_OBJECT
public:
    enum EColumn { ColTitle, ColSavePath, ColLength, ColStatus, ColCount };
    // Roles of the status column beyond the text: the fraction done (0..1000, -1 without a
    // bar) and the speed and time-left text.
    enum ERole { ProgressRole = Qt::UserRole + 1, RateRole, ImageRole };
    static constexpr int KRepaintMs = 40;

    explicit TDownloadListModel(TTextLookup appText, QObject *parent = nullptr);

    // Rebuilds every row from the task list; a task that had a row keeps what its row said.
    void RefreshList(const TDownloadList &list);
    void RemoveRow(int iIndex);
    // Bytes of a running fetch: the bar, speed and time left.
    void SetRowProgress(int iIndex, quint32 iTotal, quint32 iReaded);
    // The row's picture: 0 running, 1 waiting or failed, 2 finished, -1 none.
    int RowImage(int iIndex) const;
    // The texts the row shows now.
    QString RowStatus(int iIndex) const;
    QString RowReason(int iIndex) const;
    ETaskStatus RowTaskStatus(int iIndex) const
    {
        return iIndex >= 0 && iIndex < FRows.size() ? FRows.at(iIndex).Status : ETaskStatus::None;
    }
    // What the row's task is doing, as the actions need it.
    bool RowFinished(int iIndex) const { return RowTaskStatus(iIndex) == ETaskStatus::Finished; }
    bool RowFailed(int iIndex) const { return RowTaskStatus(iIndex) == ETaskStatus::Failed; }
    bool RowConverting(int iIndex) const { return RowTaskStatus(iIndex) == ETaskStatus::Converting; }
    // The id of the row's task (TDownloadItem::Id), 0 for none; the row of a task id, or -1.
    quint64 RowTaskId(int iIndex) const { return iIndex >= 0 && iIndex < FRows.size() ? FRows.at(iIndex).Id : 0; }
    int RowOfTask(quint64 iTaskId) const;
    // Repaints of the rows so far (folded progress counts once per fold).
    int Repaints() const { return FRepaints; }

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The column captions of the language (Columns[i].Caption of the list's applier).
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    // IDownloadRows
    int RowCount() const override { return int(FRows.size()); }
    void SetRowState(int iIndex, ETaskStatus status, int iSeconds) override;
    void SetRowPercent(int iIndex, int iPercent) override;
    void SetRowReason(int iIndex, ETaskReason reason, const QString &strArg = QString()) override;
    void UpdateStatus() override { emit StatusChanged(); }

    // After a language change: every row is shown again in the new language.
    void Retranslate();

signals:
    // The status line and the task actions are to be brought up to date.
    void StatusChanged();

private:
    struct TRow {
        quint64 Id = 0;
        QString Title, SavePath;
        int Seconds = 0;
        ETaskStatus Status = ETaskStatus::None;
        int Percent = -1;   // of a running fetch; -1 shows the status instead
        ETaskReason Reason = ETaskReason::None;
        QString ReasonArg;
        quint32 Total = 0, Readed = 0;
        bool Running = false;   // a bar is shown while the fetch reports bytes
        TRateMeter Meter{3000};
    };
    void Touch(int iIndex);
    void Flush();
    QString Text(const QString &strKey) const;
    QString StatusText(const TRow &row) const;
    QString ReasonText(const TRow &row) const;

    TTextLookup FAppText;
    QList<TRow> FRows;
    QStringList FHeaders;
    QIcon FImages[3];
    QSet<int> FDirty;
    QTimer FFold;
    QElapsedTimer FClock;
    int FRepaints = 0;
};

} // namespace velmaro
