#pragma once

#include <QString>

#include <functional>

namespace velmaro {

// Reads a setting by name (TCLSettings::GetSettingString, or a table in a test). Parts that
// only read settings take one of these instead of the whole store.
using TSettingLookup = std::function<QString(const QString &strName)>;

// Gives the text of a language key of the application section, "{AppName}" already filled.
using TTextLookup = std::function<QString(const QString &strKey)>;

} // namespace velmaro
