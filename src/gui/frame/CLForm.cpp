#include "frame/CLForm.h"

#include "frame/CLEngine.h"

#include <QScreen>
#include <QShowEvent>

namespace velmaro {

TCLForm::TCLForm(TCLEngine &engine, QWidget *parent) : QDialog(parent), FEngine(engine)
{
    connect(&engine, &TCLEngine::OnLanguageChanged, this, [this] { ApplyTexts(); });
}

void TCLForm::FinishCreate()
{
    ApplyTexts();
}

void TCLForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    const QWidget *main = FEngine.Form();
    QRect area;
    if (main && main->isVisible())
        area = main->frameGeometry();
    else if (screen())
        area = screen()->availableGeometry();
    if (area.isValid())
        move(area.center() - rect().center());
}

} // namespace velmaro
