/*
 * Base dialog that re-applies its texts on each OnLanguageChanged from the engine, sizes itself
 * around an optional logo, and centres itself when the program shows it. ApplyTexts is virtual, so
 * a subclass calls FinishCreate at the end of its own constructor, where its override is already
 * in effect.
 */
#include "gui/frame/CLForm.h"

#include "core/common/FileUtils.h"
#include "gui/frame/CLEngine.h"

#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>

namespace velmaro {

TCLForm::TCLForm(TCLEngine &engine, QWidget *parent) : QDialog(parent), FEngine(engine)
{
    connect(&engine, &TCLEngine::OnLanguageChanged, this, [this] { ApplyTexts(); });
}

void TCLForm::PlaceLogo(QLabel *imgLogo, QWidget *pnLogo, const QString &strPicture,
                        int iClientWidth, int iClientHeight, int iLogoHeight)
{
    const QPixmap logo(JoinPath(GetProgramFolder(), strPicture));
    if (!logo.isNull()) {
        imgLogo->setPixmap(logo);
        pnLogo->setFixedHeight(logo.height());
        // Example: a client 300 high with a 60-high logo, and a 400×80 picture, gives a 400×320
        // dialog. Without the picture it is iClientWidth×240.
        setFixedSize(logo.width(), iClientHeight - iLogoHeight + logo.height());
    } else {
        pnLogo->hide();
        setFixedSize(iClientWidth, iClientHeight - iLogoHeight);
    }
}

void TCLForm::FinishCreate()
{
    ApplyTexts();
}

void TCLForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore, and keep the position the
    // window already has.
    if (event->spontaneous())
        return;
    const QWidget *main = FEngine.Form();
    QRect area;
    // The dialog is centred over the main window when that is visible, else over the screen's free
    // area. With neither, it stays where it is.
    if (main && main->isVisible())
        area = main->frameGeometry();
    else if (screen())
        area = screen()->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());
}

} // namespace velmaro
