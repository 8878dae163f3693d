#pragma once

#include <QString>

// Start at log-on: an XDG autostart entry ~/.config/autostart/<App.Name>.desktop (the folder
// follows XDG_CONFIG_HOME) that runs the program with "-a", which starts it hidden in the tray.
namespace velmaro {

QString AutostartEntryFile(const QString &strAppName);

// Writes the entry (atomically) for the program at strProgram. False when it cannot be written.
bool WriteAutostartEntry(const QString &strAppName, const QString &strProgram);
// Removes the entry; true when it is gone (also when there was none).
bool RemoveAutostartEntry(const QString &strAppName);

// The desktop entry text of the program (as velmaro.desktop holds it), started with strArgs.
QString DesktopEntryText(const QString &strAppName, const QString &strProgram, const QString &strArgs);

} // namespace velmaro
