#pragma once

#include "gui/frame/CLForm.h"
#include "core/services/CLUpdateReply.h"

#include <QDateTime>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace velmaro {

class TSingleDownloader;

// The update dialog: asks the update service whether a newer version exists and tells the
// user; the reply's settings are stored on the way (CLUpdateReply decides what and how).
class TfrmCLUpdateForm : public TCLForm {
    Q_OBJECT
public:
    TfrmCLUpdateForm(TCLEngine &engine, QWidget *parent);
    ~TfrmCLUpdateForm() override;

    // One check. Returns when the dialog closes if start.FShowModal, else at once.
    void StartUpdate(const TUpdateStart &start);
    void StartAutoClose();

    bool IsUpdating() const { return FUpdating; }
    QString ResultURL() const { return FURL; }
    int DelaySeconds() const { return FDelaySeconds; }

    QWidget *pnLogo = nullptr;
    QLabel *imgLogo = nullptr;
    QWidget *pnInfo = nullptr;
    QLabel *lbInfo = nullptr;
    QLabel *lblTimer = nullptr;
    QCheckBox *cbAutoCheckUpdate = nullptr;
    QWidget *pnOkCancel = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QWidget *pnOK = nullptr;
    QPushButton *btnOK2 = nullptr;
    QFrame *pnProcess = nullptr;
    QLabel *lbProcess = nullptr;
    QPushButton *btnCancelProcess = nullptr;
    QTimer *tmrTimer = nullptr;
    TSingleDownloader *sdDownload = nullptr;

signals:
    // The result (or the network error) has been put on the dialog.
    void OnResultShown();
    // The dialog was closed (by a button, Escape, the countdown or after a silent check).
    void OnClosed();

public slots:
    void reject() override;
    void done(int r) override;

protected:
    void ApplyTexts() override;

private:
    void CreateControls();
    void SaveAutoCheck();
    void ShowResult();
    void Show(TUpdateShow what, const TUpdateReply &reply);
    void OnDoneString(const QString &strResult);
    void OnError();
    void OnTimer();

    bool FUpdating = false;
    QString FInfo;
    QString FURL;
    QDateTime FStartTime;
    int FDelaySeconds = 5;
    TUpdateStart FStart;
};

} // namespace velmaro
