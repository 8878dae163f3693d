#pragma once

#include <QString>

class QWidget;

namespace velmaro {

// With VELMARO_REPORT_START set, the program writes lines to standard output that measuring
// tools and tests wait for: "velmaro: first page loaded" once the main window is shown and its
// first page has loaded, "velmaro: handed over" when a later start has passed its parameter to
// the running one and ends, and on the running one "velmaro: command parameter <text>" for each
// command parameter and "velmaro: brought to front" when a later start brought it forward; a
// start at log-on (-a) says "velmaro: started in the tray" or "velmaro: started minimised".
bool ReportStart();
// "velmaro: <what>", when reporting.
void Report(const char *what);
void ReportCommandParameter(const QString &strParam);

// Reports once, when the centre view (or, without one, any web view of the window) has loaded
// its first page. Frames may be docked while the window is built or a little later, so the
// window is looked at until a view appears; with none after half a second, the shown window
// is reported as it is.
void WatchFirstPage(QWidget *window);

} // namespace velmaro
