// The engine's update part: when a check is due and how it starts. The dialogs themselves
// are opened by the ICLEngineDialogs the engine was built with.
#include "gui/frame/CLEngine.h"

#include "core/frame/CLSettings.h"
#include "core/services/CLUpdateReply.h"

#include <QDateTime>

namespace velmaro {

// bWait goes both to UpdateStartOnDemand and to RunUpdate. Without dialogs, nothing happens.
void TCLEngine::AppUpdate(bool bWait)
{
    if (FDialogs)
        FDialogs->RunUpdate(*this, FForm, UpdateStartOnDemand(bWait), bWait);
}

void TCLEngine::AppUpdateAuto()
{
    // The check runs only when IsUpdateDue finds that the Update.Days interval has passed between
    // Update.LastDate, stored as a floating-point date, and now.
    const double last = FSettings.GetSettingFloat(QStringLiteral("Update.LastDate"));
    if (!IsUpdateDue(QDateTime::currentDateTime(), last, FSettings.GetSettingInteger(QStringLiteral("Update.Days"))))
        return;
    if (FDialogs)
        FDialogs->RunUpdate(*this, FForm,
                            UpdateStartAuto(FSettings.GetSettingBool(QStringLiteral("Update.AutoCheck")),
                                            FSettings.GetSettingBool(QStringLiteral("Update.NoAutoCheck")),
                                            FSettings.RunTimes(),
                                            FSettings.GetSettingBool(QStringLiteral("Update.AutoClose"))),
                            false);
}

void TCLEngine::AppWaitFirstUpdate()
{
    // This runs only while Update.Times is zero. Once an update has been counted there, the call
    // returns.
    if (FSettings.GetSettingInteger(QStringLiteral("Update.Times")) != 0)
        return;
    if (FDialogs)
        FDialogs->RunUpdate(*this, FForm, UpdateStartWaitFirst(), true);
}

void TCLEngine::AppAbout()
{
    // FAboutShowing turns away any call made before ShowAbout has returned, so only one About
    // dialog opens at a time.
    if (FAboutShowing || !FDialogs)
        return;
    FAboutShowing = true;
    FDialogs->ShowAbout(*this, FForm);
    FAboutShowing = false;
}

} // namespace velmaro
