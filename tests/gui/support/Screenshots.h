#pragma once

#include <QString>

class QWidget;

namespace velmaro::test {

// Saves a picture of the window as <build>/screenshots/<name>.png (what a person would see,
// web views included) and returns the file's path; empty when it could not be written.
QString SaveScreenshot(QWidget *window, const QString &strName);

} // namespace velmaro::test
