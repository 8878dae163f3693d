#pragma once

#include <QString>

namespace velmaro::test {

// Points HOME, the XDG folders, TMPDIR and the program's own data-folder variables
// (VELMARO_USER_DATA_DIR, VELMARO_COMMON_DATA_DIR) into one fresh temporary folder that is
// removed at exit. Call before the application object exists.
void IsolateEnvironment();

// The temporary root made by IsolateEnvironment().
QString IsolatedRoot();

// Folder of the built binaries and installation data (build/bin).
QString BinDir();

// The source tree (for fixtures).
QString SourceDir();

} // namespace velmaro::test
