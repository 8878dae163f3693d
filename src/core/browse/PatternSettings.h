#pragma once

#include "core/common/Regex.h"
#include "core/common/SettingLookup.h"

#include <QString>

#include <optional>

// Extraction patterns come from the settings store; this is the one place that turns a
// setting into a compiled expression and a broken setting into a message naming it.
namespace velmaro {

struct TPatternError {
    QString Setting;   // the setting's name, e.g. "Pattern.entry"
    QString Detail;    // why it cannot be used

    QString Message() const;
};

// Compiles the pattern of setting strName into regex. An empty value, one that does not
// compile, or one without a capture group 1 is an error naming the setting.
std::optional<TPatternError> CompilePatternSetting(const TSettingLookup &settings,
                                                   const QString &strName, int iOptions,
                                                   TRegex &regex);

// Options of the patterns that cut a whole page into pieces.
constexpr int KPagePatternOptions = TRegex::KDotAll | TRegex::KUngreedy;

// "&", "<", ">", double quote and apostrophe as character references: for plain text put
// into a page.
QString EscapeHtmlText(const QString &strText);

} // namespace velmaro
