/*
 * Decides what an update reply may write. An allow-list of exact names and anchored name patterns
 * gives each writable setting a value kind, and each value is checked against that kind. Addresses
 * are reduced to a lower-case host:port on which the fetcher's URL splitter and QUrl must agree,
 * so they can be compared by host with the shipped addresses. ReplyValueRefusal needs no settings;
 * ReplySettingRefusal adds the forced, OEM and host checks on top of it.
 */
#include "core/services/UpdateReplyRules.h"

#include "core/net/CurlRequest.h"
#include "core/common/IniFile.h"
#include "core/frame/CLSettings.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace velmaro {

namespace {

struct TExactRule {
    const char *key;
    TReplyKeyRule rule;
};

// Min and Max matter only for numbers and stay 0 for the other kinds.
constexpr TReplyKeyRule KText{EReplyValue::KText, 0, 0};
constexpr TReplyKeyRule KAddress{EReplyValue::KAddress, 0, 0};
constexpr TReplyKeyRule Number(int iMin, int iMax)
{
    return {EReplyValue::KNumber, iMin, iMax};
}

// Names the reply may write as they stand. Folders, templates, the program's identity, the
// user's own choices and the update bookkeeping are not among them.
const TExactRule kExact[] = {
    // The update schedule.
    {"Update.Days", Number(0, 3650)},
    {"Update.DelaySeconds", Number(0, 3600)},
    {"Update.BeginAuto", Number(0, 1)},
    {"Update.AutoClose", Number(0, 1)},
    // The site's addresses.
    {"SearchKeyURL", KAddress},
    {"DownloadURL", KAddress},
    {"WatchURL", KAddress},
    {"GetInfoURL", KAddress},
    {"FLVGetVideoURI", KAddress},
    // How the stream resolver reads the site.
    {"GetMethod", Number(0, 2)},
    {"FLVNeedDecode", Number(0, 1)},
    {"FLVSplitStr", KText},
    {"FLVURLFormat", KText},
    {"WatchPattern", KText},
    {"WatchPattern2", KText},
    // Categories.
    {"categories_count", Number(0, 1000)},
    {"c_pages", Number(0, 1000)},
    {"c_pagetitle", KText},
    {"c_pattern_entry", KText},
    {"c_pattern_artist", KText},
    {"c_pattern_title", KText},
};

struct TPatternRule {
    QRegularExpression pattern;
    TReplyKeyRule rule;
};

const QList<TPatternRule> &PatternRules()
{
    static const QRegularExpression::PatternOption kCase = QRegularExpression::CaseInsensitiveOption;
    // Built once, on first use; every pattern is anchored, so c_12_url is an address while
    // c_12345_name matches nothing.
    static const QList<TPatternRule> rules = {
        {QRegularExpression(QStringLiteral("^Banner\\.[A-Za-z0-9_.-]+$"), kCase), KText},
        {QRegularExpression(QStringLiteral("^Pattern\\.[A-Za-z0-9_]+$"), kCase), KText},
        {QRegularExpression(QStringLiteral("^URL\\.[A-Za-z0-9_]+$"), kCase), KAddress},
        {QRegularExpression(QStringLiteral("^c_[0-9]{1,4}_name$"), kCase), KText},
        {QRegularExpression(QStringLiteral("^c_[0-9]{1,4}_url$"), kCase), KAddress},
    };
    return rules;
}

bool HasControlCharacter(const QString &strText)
{
    // Other_Control covers CR, LF, tab and NUL, so no value can carry a line break.
    for (const QChar ch : strText)
        if (ch.category() == QChar::Other_Control)
            return true;
    return false;
}

// "host:port" of an http or https address, lower case with the port filled in; nothing for
// anything else. The fetchers and the web view read an address differently, so both readings
// must name the same host: "http://a@b/" or "http://a\b/" are refused rather than guessed.
std::optional<QString> AddressAuthority(const QString &strValue)
{
    const QString lower = strValue.toLower();
    // Only http and https, in any case; ftp: or a bare host are refused.
    if (!lower.startsWith(u"http://") && !lower.startsWith(u"https://"))
        return std::nullopt;
    const TFetchUrl fetch = SplitFetchUrl(strValue);
    if (fetch.Host.isEmpty() || !IsValidFetchHost(fetch.Host))
        return std::nullopt;
    const QUrl url(strValue, QUrl::StrictMode);
    // StrictMode refuses malformed text, and any user part such as a@ is refused outright.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    const QString host = url.host().contains(u':') ? u'[' + url.host() + u']' : url.host();
    const QString seen = url.port() < 0 ? host : host + u':' + QString::number(url.port());
    if (seen.compare(fetch.Host, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return (host + u':' + QString::number(url.port(fetch.Secure ? 443 : 80))).toLower();
}

// The hosts an address under strKey may name: that of the key's shipped value, else those of
// every shipped address.
QSet<QString> ShippedAuthorities(const TCLSettings &settings, const QString &strKey)
{
    // A key whose shipped value is an address is held to exactly that host and port.
    if (const auto own = AddressAuthority(settings.GetShippedSettingString(strKey)))
        return {*own};
    QSet<QString> hosts;
    for (const QString &name : settings.ShippedSettingNames()) {
        const auto rule = ReplyKeyRule(name);
        // Otherwise any address-kind shipped value counts; with none, the set is empty and every
        // address is refused.
        if (!rule || rule->Kind != EReplyValue::KAddress)
            continue;
        if (const auto host = AddressAuthority(settings.GetShippedSettingString(name)))
            hosts.insert(*host);
    }
    return hosts;
}

} // namespace

std::optional<TReplyKeyRule> ReplyKeyRule(const QString &strKey)
{
    // Exact names are tried first, without case; the patterns come after them.
    for (const TExactRule &exact : kExact)
        if (strKey.compare(QLatin1String(exact.key), Qt::CaseInsensitive) == 0)
            return exact.rule;
    for (const TPatternRule &rule : PatternRules())
        if (rule.pattern.match(strKey).hasMatch())
            return rule.rule;
    return std::nullopt;
}

QString ReplyValueRefusal(const QString &strKey, const QString &strValue)
{
    // Names with brackets or outer spaces are refused, along with any TIniFile cannot write.
    if (!TIniFile::IsWritableKey(strKey) || strKey.contains(u'[') || strKey.contains(u']')
        || strKey != strKey.trimmed())
        return QStringLiteral("not a setting name");
    const auto rule = ReplyKeyRule(strKey);
    if (!rule)
        return QStringLiteral("not one the update may change");
    if (HasControlCharacter(strValue))
        return QStringLiteral("control characters in the value");
    switch (rule->Kind) {
    case EReplyValue::KText:
        break;
    case EReplyValue::KNumber: {
        // At most nine digits, so toInt cannot overflow; a sign fails, so -1 is refused while 007
        // reads 7.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
        if (!digits.match(strValue).hasMatch())
            return QStringLiteral("not a number");
        const int value = strValue.toInt();
        if (value < rule->Min || value > rule->Max)
            return QStringLiteral("out of range");
        break;
    }
    case EReplyValue::KAddress:
        if (!AddressAuthority(strValue))
            return QStringLiteral("not an http address");
        break;
    }
    return QString();
}

QString ReplySettingRefusal(const TCLSettings &settings, const QString &strKey,
                            const QString &strValue)
{
    const QString refusal = ReplyValueRefusal(strKey, strValue);
    if (!refusal.isEmpty())
        return refusal;
    // Forced and OEM values are refused whatever the new value is, before any host check.
    if (settings.IsForcedSetting(strKey))
        return QStringLiteral("forced by the program");
    if (settings.IsOemSetting(strKey))
        return QStringLiteral("set by the OEM file");
    // Both dereferences hold here: an empty refusal above means the key has a rule and, for an
    // address, AddressAuthority succeeded.
    if (ReplyKeyRule(strKey)->Kind == EReplyValue::KAddress
        && !ShippedAuthorities(settings, strKey).contains(*AddressAuthority(strValue)))
        return QStringLiteral("another host than the shipped address");
    return QString();
}

} // namespace velmaro
