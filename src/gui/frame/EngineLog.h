#pragma once

#include <QByteArray>
#include <QString>

// The web engine's own diagnostics (its context dump, GPU and command-buffer errors, the
// pages' console) are for the developer, not for the terminal a user starts Velmaro from:
// they go to the debug trace. The program's own warnings are left as they are.
namespace velmaro {

// True for the logging categories that belong to the web engine: "js" (a page's console)
// and "qt.webengine*".
bool IsEngineLogCategory(const char *category);
// True for a message of the engine: one of its categories, or one of the lines its graphics
// set-up writes without a category of its own ("No suitable graphics backend found", ...).
bool IsEngineMessage(const char *category, const QString &strMessage);

// The engine's log switches added to a QTWEBENGINE_CHROMIUM_FLAGS value: outside debug mode
// only its fatal errors are logged, and not to the terminal. Switches already there are kept.
QByteArray QuietEngineFlags(const QByteArray &flags, bool bDebug);

// Applies both before the engine starts (it reads its switches once): the switches to the
// environment, and a message handler that sends the engine's categories to the trace.
void RouteEngineLog(bool bDebug);

} // namespace velmaro
