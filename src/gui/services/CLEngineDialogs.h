#pragma once

#include "gui/frame/CLEngine.h"

#include <QPointer>

namespace velmaro {

class TfrmCLAboutForm;

// The engine's update and about dialogs: the program's start builds one and gives it to the
// engine, which asks for a dialog when a check is due or the user wants one.
class TCLEngineDialogs : public ICLEngineDialogs {
public:
    void RunUpdate(TCLEngine &engine, QWidget *pOwner, const TUpdateStart &start,
                   bool bFreeAfter) override;
    void ShowAbout(TCLEngine &engine, QWidget *pOwner) override;

private:
    QPointer<TfrmCLAboutForm> FAbout; // made once, goes with its owner
};

} // namespace velmaro
