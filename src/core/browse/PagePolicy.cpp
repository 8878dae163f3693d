#include "core/browse/PagePolicy.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace velmaro {

namespace {

// Letters, digits, dots and hyphens, or an IPv6 address in brackets: nothing that could end a
// source or a directive of the policy.
bool IsPlainHost(const QString &strHost)
{
    static const QRegularExpression plain(QStringLiteral(R"(^(?:[A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])$)"));
    return plain.match(strHost).hasMatch();
}

void AddOrigin(QStringList &sources, const QString &strUrl)
{
    const QString origin = SiteOrigin(strUrl);
    if (!origin.isEmpty() && !sources.contains(origin))
        sources.append(origin);
}

// Where in the page the policy goes: right after the opening tag of its head, else of its
// html element, else of its doctype, else at the very start.
qsizetype InsertPosition(const QByteArray &html)
{
    static const QRegularExpression opening[] = {
        QRegularExpression(QStringLiteral(R"(<head(?:\s[^>]*)?>)"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(<html(?:\s[^>]*)?>)"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"(^\s*<!doctype[^>]*>)"), QRegularExpression::CaseInsensitiveOption),
    };
    // Only the start of the page matters and a page can be large: the opening tags come first.
    const QString start = QString::fromLatin1(html.left(64 * 1024));
    for (const QRegularExpression &pattern : opening) {
        const QRegularExpressionMatch match = pattern.match(start);
        if (match.hasMatch())
            return match.capturedEnd();
    }
    return 0;
}

} // namespace

ELinkVerdict JudgeNavigation(const TActionLink &link, const TNavigation &how)
{
    if (link.Route == EActionRoute::KNotAction)
        return ELinkVerdict::KFollow;
    if (!how.LinkClicked || !how.MainFrame || !(how.OwnPage || how.ScriptsOff))
        return ELinkVerdict::KRefuse;
    if (link.Route == EActionRoute::KRecord && link.Info.Action == UA_NONE)
        return ELinkVerdict::KFollow;
    return ELinkVerdict::KTake;
}

QString SiteOrigin(const QString &strUrl)
{
    const QUrl url(strUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QString();
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return QString();
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    if (!IsPlainHost(shown))
        return QString();
    QString origin = scheme + QStringLiteral("://") + shown;
    if (url.port() > 0)
        origin += u':' + QString::number(url.port());
    return origin;
}

QString PageSecurityPolicy(const TSettingLookup &settings, EPageUse use)
{
    const auto setting = [&settings](const char *name) {
        return settings ? settings(QString::fromLatin1(name)) : QString();
    };
    QStringList pictures{QStringLiteral("'self'")};
    AddOrigin(pictures, setting("SearchKeyURL"));
    AddOrigin(pictures, setting("URL.HomeURL"));
    QStringList frames;
    AddOrigin(frames, setting("URL.InfoURL"));

    QStringList policy{
        QStringLiteral("default-src 'none'"),
        QStringLiteral("script-src 'self'"),
        // Templates set sizes and colours in style attributes; style cannot run anything.
        QStringLiteral("style-src 'self' 'unsafe-inline'"),
        QStringLiteral("font-src 'self'"),
        QStringLiteral("img-src ") + pictures.join(u' '),
        QStringLiteral("frame-src ") + (frames.isEmpty() ? QStringLiteral("'none'") : frames.join(u' ')),
        QStringLiteral("connect-src 'none'"),
        QStringLiteral("object-src 'none'"),
        QStringLiteral("base-uri 'none'"),
        QStringLiteral("form-action 'none'"),
    };
    // A stream may come from another host than the pages (the resolver decides); the player
    // page carries no site markup.
    if (use == EPageUse::KPlayer)
        policy.append(QStringLiteral("media-src 'self' http: https:"));
    return policy.join(QStringLiteral("; "));
}

QByteArray WithSecurityPolicy(const QByteArray &html, const QString &strPolicy)
{
    // The policy holds no quotes of its own kind; escaping keeps the attribute whole regardless.
    QString value = strPolicy.toHtmlEscaped();
    const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + value.toUtf8() + "\">";
    QByteArray out = html;
    out.insert(InsertPosition(html), meta);
    return out;
}

} // namespace velmaro
