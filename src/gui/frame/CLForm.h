#pragma once

#include <QDialog>

namespace velmaro {

class TCLEngine;

// Base of the frame's dialogs: it takes its texts from the engine's language data when it is
// created and again on every language change, and it opens centred on the main window.
class TCLForm : public QDialog {
    Q_OBJECT
public:
    TCLForm(TCLEngine &engine, QWidget *parent);

protected:
    // Puts the current language's texts on the dialog's controls.
    virtual void ApplyTexts() {}
    // Call at the end of the subclass's constructor.
    void FinishCreate();
    void showEvent(QShowEvent *event) override;

    TCLEngine &FEngine;
};

} // namespace velmaro
