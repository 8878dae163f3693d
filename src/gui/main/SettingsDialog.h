#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace velmaro {

class TCLEngine;
class TMultiDownloader;

// The "Options" dialog: start at log-on, update check, restarting unfinished tasks, showing
// the list when a task is added, the number of simultaneous downloads, the bandwidth cap of
// all of them together, and forgetting every
// "do not show again" answer. OK saves; Cancel leaves no trace.
class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    TfrmSettings(TCLEngine &engine, TMultiDownloader &manager, QWidget *parent = nullptr);
    ~TfrmSettings() override;

    QCheckBox *cbAutoRun = nullptr;
    QCheckBox *cbAutoUpdate = nullptr;
    QCheckBox *cbRestart = nullptr;
    QCheckBox *cbShowAddTask = nullptr;
    QCheckBox *cbArtistFromTitle = nullptr;
    QCheckBox *cbReplayGain = nullptr;   // Settings.ReplayGain
    QCheckBox *cbNormalise = nullptr;    // Settings.Normalise
    QSpinBox *edtMaxTasks = nullptr;
    QSpinBox *edtLimitRate = nullptr;    // Settings.LimitRate (KiB/s; 0: none), live on OK
    QPushButton *btnClearShowAgainFlag = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    void FormCreate();
    void btnOkClick();
    void btnClearShowAgainFlagClick();

    TCLEngine &FEngine;
    TMultiDownloader &FManager;
    bool FbFilling = false;
};

// The open options dialog; nullptr while none is open.
TfrmSettings *frmSettings();

} // namespace velmaro
