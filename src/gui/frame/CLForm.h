#pragma once

#include <QDialog>

class QLabel;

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
    // The picture strPicture (relative to the program folder) in imgLogo when the installation
    // has one, and the dialog sized around it; without it pnLogo is hidden and the dialog is as
    // much shorter. iClientHeight is the height with a logo of iLogoHeight.
    void PlaceLogo(QLabel *imgLogo, QWidget *pnLogo, const QString &strPicture, int iClientWidth,
                   int iClientHeight, int iLogoHeight);

    TCLEngine &FEngine;
};

} // namespace velmaro
