/*
 * Turns pattern settings into compiled expressions, naming the setting when one cannot be used,
 * and escapes text for HTML.
 */
#include "core/browse/PatternSettings.h"

#include <algorithm>

namespace velmaro {

QString TPatternError::Message() const
{
    return QStringLiteral("The setting %1 cannot be used as a pattern: %2").arg(Setting, Detail);
}

std::optional<TPatternError> CompilePatternSetting(const TSettingLookup &settings,
                                                   const QString &strName, int iOptions,
                                                   TRegex &regex)
{
    // An unset lookup reads as empty, so the setting is reported as missing.
    const QString pattern = settings ? settings(strName) : QString();
    if (pattern.isEmpty())
        return TPatternError{strName, QStringLiteral("it is empty or missing")};
    // On failure the regex's own error text becomes Detail; on success the regex stays compiled
    // for the caller.
    if (!regex.Compile(pattern, iOptions))
        return TPatternError{strName, regex.ErrorText()};
    // Callers read capture group 1, so a pattern without one is refused here.
    if (regex.CaptureCount() < 1)
        return TPatternError{strName, QStringLiteral("it has no capture group 1")};
    return std::nullopt;
}

QString EscapeHtmlText(const QString &strText)
{
    // Most texts hold nothing to escape: they are shared, not copied.
    const auto special = [](QChar c) {
        return c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'';
    };
    if (std::none_of(strText.cbegin(), strText.cend(), special))
        return strText;
    QString out;
    out.reserve(strText.size());
    for (const QChar c : strText) {
        // The five characters that can end text or an attribute value are replaced, so "a<b"
        // becomes "a&lt;b".
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace velmaro
