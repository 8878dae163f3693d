#pragma once

namespace velmaro {

// The program's start: the switches, the single instance, the main window and the message
// loop. Returns the process exit code.
int RunApplication(int argc, char **argv);

} // namespace velmaro
