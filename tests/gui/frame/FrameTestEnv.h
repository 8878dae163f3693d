#pragma once

#include <QString>

namespace velmaro::test {

// The window suites of the frame read the installation's const.dat in build/bin (the program
// folder of the velmaro they start, too). Call before the settings store is first used.
void UseBuiltProgramFolder();

// A script for $BROWSER that appends every address it is given to a file; returns that file.
QString InstallBrowserRecorder();
QStringList RecordedAddresses();

} // namespace velmaro::test
