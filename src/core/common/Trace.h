#pragma once

#include <QString>

// Debug trace channel: lines go to standard error, and only while debug mode is on.
namespace velmaro {

void SetDebugMode(bool bOn);
bool IsDebugMode();

// "text" or, with a tag, "[tag] text".
void Trace(const QString &strText);
void TraceTag(const QString &strTag, const QString &strText);

} // namespace velmaro
