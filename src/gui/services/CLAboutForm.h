#pragma once

#include "gui/frame/CLForm.h"

class QLabel;
class QPushButton;

namespace velmaro {

// The about dialog: name, version, copyright line, the translator of the current language and
// a link to the support page. Filled once when created; the engine keeps the one instance.
class TfrmCLAboutForm : public TCLForm {
    Q_OBJECT
public:
    TfrmCLAboutForm(TCLEngine &engine, QWidget *parent);

    // The text lines as built at creation (joined by line breaks).
    static QString InfoText(TCLEngine &engine);

    QWidget *pnLogo = nullptr;
    QLabel *imgLogo = nullptr;
    QWidget *pn1 = nullptr;
    QLabel *lbInfo = nullptr;
    QWidget *pn2 = nullptr;
    QLabel *lblSupport = nullptr;
    QPushButton *btnOK = nullptr;

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace velmaro
