/*
 * Shows the engine's update and about dialogs. An update dialog is made for each run and either
 * deleted right after StartUpdate or left to delete itself on close. The about dialog is made once
 * and reused until its QPointer empties.
 */
#include "gui/services/CLEngineDialogs.h"

#include "gui/services/CLAboutForm.h"
#include "gui/services/CLUpdateForm.h"

namespace velmaro {

void TCLEngineDialogs::RunUpdate(TCLEngine &engine, QWidget *pOwner, const TUpdateStart &start,
                                 bool bFreeAfter)
{
    auto *dialog = new TfrmCLUpdateForm(engine, pOwner);
    if (!bFreeAfter)
        dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->StartUpdate(start);
    if (bFreeAfter)
        delete dialog;
}

void TCLEngineDialogs::ShowAbout(TCLEngine &engine, QWidget *pOwner)
{
    if (!FAbout)
        FAbout = new TfrmCLAboutForm(engine, pOwner);
    FAbout->exec();
}

} // namespace velmaro
