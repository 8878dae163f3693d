#pragma once

#include <QString>

#include <optional>

// What the update service may change through its reply. The reply comes over the network, so
// whoever controls the service (or the way to it) writes it: it may adjust the update
// schedule, its banner texts, the site's patterns and texts, and the site's page addresses on
// the hosts the program was shipped with; nothing else.
namespace velmaro {

class TCLSettings;

enum class EReplyValue {
    KText,    // any text without control characters
    KNumber,  // decimal digits, within [Min, Max]
    KAddress, // http or https, on a host of the shipped addresses
};

struct TReplyKeyRule {
    EReplyValue Kind = EReplyValue::KText;
    int Min = 0;
    int Max = 0;
};

// The allow-list: the rule for a setting a reply may write, nothing for any other name.
std::optional<TReplyKeyRule> ReplyKeyRule(const QString &strKey);

// Why the reply may not store strValue under strKey, judged without the settings (the name,
// the allow-list and the form of the value); empty when nothing speaks against it.
QString ReplyValueRefusal(const QString &strKey, const QString &strValue);

// The checks that need the settings: a value the engine forces or the OEM file sets stays, and
// an address must stay on the host (and port) of the shipped value of its key, or, for a key
// shipped without an address, on a host of the shipped addresses. Empty when it may be stored.
QString ReplySettingRefusal(const TCLSettings &settings, const QString &strKey,
                            const QString &strValue);

} // namespace velmaro
