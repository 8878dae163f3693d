#pragma once

#include <QString>
#include <QStringList>

namespace velmaro {

// Splits a text into lines the way a string list loads a file: CR LF, a lone CR and a lone
// LF each end a line; a line break at the very end does not add an empty last line, and an
// empty text has no lines.
QStringList SplitTextLines(const QString &strText);

} // namespace velmaro
