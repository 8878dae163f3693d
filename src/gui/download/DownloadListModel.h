#pragma once

#include "download/DownloadEvents.h"
#include "download/RateMeter.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QTimer>

namespace velmaro {

class TDownloadList;

// The rows of the download list: one per task, in list order. Cells are written by task index
// from the manager's events; progress arriving many times a second is folded into a repaint
// every KRepaintMs.
class TDownloadListModel : public QAbstractTableModel, public IDownloadRows {
    Q_OBJECT
public:
    enum EColumn { ColTitle, ColSavePath, ColLength, ColStatus, ColCount };
    // Roles of the status column beyond the text: the fraction done (0..1000, -1 without a
    // bar) and the speed and time-left text.
    enum ERole { ProgressRole = Qt::UserRole + 1, RateRole, ImageRole };
    static constexpr int KRepaintMs = 40;

    explicit TDownloadListModel(TTextLookup appText, QObject *parent = nullptr);

    // Rebuilds every row from the task list.
    void RefreshList(const TDownloadList &list);
    void RemoveRow(int iIndex);
    // Bytes of a running fetch: the bar, speed and time left.
    void SetRowProgress(int iIndex, quint32 iTotal, quint32 iReaded);
    int RowImage(int iIndex) const;
    // What the row's task is doing, as the actions need it (never read from the texts shown).
    bool RowFinished(int iIndex) const { return RowStatusIs(iIndex, QStringLiteral("Status.Finished")); }
    bool RowFailed(int iIndex) const { return RowStatusIs(iIndex, QStringLiteral("Status.Failed")); }
    bool RowConverting(int iIndex) const { return RowStatusIs(iIndex, QStringLiteral("Status.Converting")); }
    QString RowStatus(int iIndex) const;
    QString RowReason(int iIndex) const;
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
    void SetRowState(int iIndex, const QString &strStatus, int iImage, const QString &strLength) override;
    void SetRowStatus(int iIndex, const QString &strStatus) override;
    void SetRowReason(int iIndex, const QString &strReason) override;
    void UpdateStatus() override { emit StatusChanged(); }

    // After a language change: the status texts and failure reasons of the rows in the new
    // language (a progress figure or an unknown text stays as it is).
    void Retranslate();

signals:
    // The status line and the task actions are to be brought up to date.
    void StatusChanged();

private:
    struct TRow {
        QString Title, SavePath, Length, Status, Reason;
        // The keys the status and reason texts came from, and the reason's {1}; empty when the
        // text is none of the status texts.
        QString StatusKey, ReasonKey, ReasonArg;
        int Image = -1;
        quint32 Total = 0, Readed = 0;
        bool Running = false;   // a bar is shown while the fetch reports bytes
        TRateMeter Meter{3000};
    };
    bool RowStatusIs(int iIndex, const QString &strKey) const
    {
        return iIndex >= 0 && iIndex < FRows.size() && FRows.at(iIndex).StatusKey == strKey;
    }
    void Touch(int iIndex);
    void Flush();
    QString Text(const QString &strKey) const;
    // The texts of the keys a row may show, in the language rows are written in.
    void ReadTexts();
    // The key among keys whose text (with {1} standing for any part) is strText; empty if none.
    QString KeyOfText(const QString &strText, const QStringList &keys, QString *pArg = nullptr) const;

    TTextLookup FAppText;
    QList<TRow> FRows;
    QStringList FHeaders;
    QHash<QString, QString> FTexts;
    QIcon FImages[3];
    QSet<int> FDirty;
    QTimer FFold;
    QElapsedTimer FClock;
    int FRepaints = 0;
};

} // namespace velmaro
