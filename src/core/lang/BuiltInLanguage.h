#pragma once

#include <QString>
#include <QStringList>

namespace velmaro {

// The English texts compiled into the program, in the ".lan" format: the default language
// behind every lookup and the current language until a file is loaded.
QString BuiltInLanguageText();
QStringList BuiltInLanguageLines();

} // namespace velmaro
