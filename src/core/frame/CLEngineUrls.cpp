/*
 * Builds the addresses of named web pages and the standard query text sent with them, turning the
 * program's version, channel, kernel release and locale into the short codes that text carries.
 * BuildURLParam runs VersionHex, WVerFromKernelRelease and ChannelHex over the values the caller
 * gathered. BuildURL looks up a page address through the caller's setting lookup and appends a
 * query to it. ZenbPage reads a page name back out of a zenb: address. None of these functions
 * keeps state between calls.
 */
#include "core/frame/CLEngineUrls.h"

#include "core/common/NameValueList.h"
#include "core/common/StringUtils.h"

#include <QRegularExpression>

namespace velmaro {

quint32 VersionNumber(const QString &strVer)
{
    const QString word = strVer.trimmed().section(QLatin1Char(' '), 0, 0);
    const QStringList parts = word.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return 0;
    quint32 n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint v = parts.at(i).toUInt(&ok);
        if (!ok)
            return 0;
        n[i] = v;
    }
    return (n[0] << 24) + ((n[1] % 256) << 16) + ((n[2] % 256) << 8) + (n[3] % 256);
}

QString VersionHex(const QString &strVer)
{
    return QStringLiteral("%1").arg(VersionNumber(strVer), 8, 16, QLatin1Char('0')).toUpper();
}

QString ChannelHex(const QString &strChannel)
{
    QString chl = strChannel;
    chl.remove(QLatin1Char('"'));
    // The later of the two separators wins, so d:\x:ab keeps only "ab", which becomes "6162". With
    // neither separator, cut is -1 and the whole text stays.
    const int cut = qMax(chl.lastIndexOf(QLatin1Char('\\')), chl.lastIndexOf(QLatin1Char(':')));
    if (cut >= 0)
        chl = chl.mid(cut + 1);
    QString hex;
    for (const QChar c : chl)
        hex += QStringLiteral("%1").arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return hex;
}

QString WVerFromKernelRelease(const QString &strRelease)
{
    // The pattern is anchored at the start, so text that does not begin with a digit gives "0_0_".
    // "5" alone gives "5_0_", and toInt drops leading zeros, so "06.01" gives "6_1_".
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\.(\\d+))?"));
    const auto m = re.match(strRelease.trimmed());
    const QString major = m.hasMatch() ? QString::number(m.captured(1).toInt()) : QStringLiteral("0");
    const QString minor = m.hasMatch() && !m.captured(2).isEmpty()
        ? QString::number(m.captured(2).toInt()) : QStringLiteral("0");
    return major + QLatin1Char('_') + minor + QLatin1Char('_');
}

int WindowsLanguageId(const QString &strLocaleName)
{
    struct Entry { const char *lang; int primary; };
    static const Entry primaries[] = {
        {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
        {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C},
        {"he", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
        {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18},
        {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
        {"uk", 0x22}, {"vi", 0x2A},
    };
    // Sublanguages that differ from 1 for the common countries.
    struct Sub { const char *locale; int sub; };
    static const Sub subs[] = {
        {"en_GB", 2}, {"en_AU", 3}, {"en_CA", 4}, {"de_AT", 3}, {"de_CH", 2}, {"fr_BE", 2},
        {"fr_CA", 3}, {"fr_CH", 4}, {"zh_CN", 2}, {"zh_TW", 1}, {"pt_PT", 2}, {"pt_BR", 1},
        {"es_MX", 2}, {"nl_BE", 2}, {"it_CH", 2},
    };
    // An encoding suffix such as ".UTF-8" is dropped first. Only the language part is lower-cased
    // for the first table, while the whole name is compared with the second table without case.
    // Example: "de_AT.UTF-8" gives primary 0x07 and sublanguage 3, so (3 << 10) | 7 = 0x0C07. Both
    // scans run to the end, so the last matching entry wins.
    const QString name = strLocaleName.section(QLatin1Char('.'), 0, 0);
    const QString lang = name.section(QLatin1Char('_'), 0, 0).toLower();
    int primary = 0;
    for (const Entry &e : primaries)
        if (lang == QLatin1String(e.lang))
            primary = e.primary;
    if (primary == 0)
        return 0;
    int sub = 1;
    for (const Sub &s : subs)
        if (name.compare(QLatin1String(s.locale), Qt::CaseInsensitive) == 0)
            sub = s.sub;
    return (sub << 10) | primary;
}

QString BuildURLParam(const TURLParamValues &v)
{
    auto add = [](const char *name, const QString &value) {
        return QLatin1Char('&') + QLatin1String(name) + QLatin1Char('=') + FormEncode(value);
    };
    // An invalid time reads as midnight, so the text then starts "00000"; 12:34:05.007 gives
    // "05007". This prefix has no leading "&" because each add() supplies its own.
    const QTime now = v.FNow.isValid() ? v.FNow : QTime(0, 0);
    QString s = QStringLiteral("%1%2").arg(now.second(), 2, 10, QLatin1Char('0'))
                    .arg(now.msec(), 3, 10, QLatin1Char('0'));
    s += add("PID", v.FPID);
    s += add("LANG", v.FLanguage);
    s += add("DAY", QString::number(v.FRunDays));
    s += add("RUNTIME", QString::number(v.FRunTimes));
    s += add("VER", VersionHex(v.FVer));
    s += add("SVER", QString::number(v.FSubVer));
    s += add("WVER", WVerFromKernelRelease(v.FKernelRelease));
    s += add("WLANG", QString::number(v.FWLang));
    s += add("CHL", ChannelHex(v.FChannel));
    return s;
}

QString BuildURL(const QString &strPage, bool bAddParams, const TSettingLookup &setting,
                 const QString &strProgramFolderNoSlash, const QString &strParams)
{
    // A page setting that is blank after trimming falls back to URL.Redirect, which is used as it
    // stands, without the %exepath% replacement.
    QString url = setting(QStringLiteral("URL.") + strPage);
    if (!url.trimmed().isEmpty())
        url.replace(QStringLiteral("%exepath%"), strProgramFolderNoSlash, Qt::CaseInsensitive);
    else
        url = setting(QStringLiteral("URL.Redirect"));
    // "https" addresses also begin with "http" and get the query; other schemes, such as zenb:,
    // are returned unchanged.
    if (bAddParams && StartsWithText(url, QStringLiteral("http")))
        url = AppendUrlQuery(url, QStringLiteral("ACTION=") + strPage + QLatin1Char('&') + strParams);
    return url;
}

bool ZenbPage(const QString &strURL, QString &strPage)
{
    // strPage is cleared first, so a false return always leaves it empty.
    strPage.clear();
    if (!StartsWithText(strURL, QStringLiteral("zenb:")))
        return false;
    QStringList params;
    ParseUrlParams(strURL, params, true);
    TNameValueList list(params);
    strPage = list.Value(QStringLiteral("PAGE"));
    return true;
}

} // namespace velmaro
