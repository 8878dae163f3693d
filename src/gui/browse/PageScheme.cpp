#include "gui/browse/PageScheme.h"

#include "core/common/Trace.h"
#include "core/frame/PageColours.h"
#include "gui/frame/WebEnvironment.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestJob>

namespace velmaro {

namespace {

const QString KHost = QStringLiteral("app");
constexpr qint64 KMaxFileSize = 16 * 1024 * 1024;

// The kinds of res/ files a page may use. HTML is not among them: pages go out only through
// Publish, with their policy.
QByteArray ContentTypeOf(const QString &strSuffix)
{
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("js"), "text/javascript"},
        {QStringLiteral("css"), "text/css"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("gif"), "image/gif"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("svg"), "image/svg+xml"},
        {QStringLiteral("ico"), "image/x-icon"},
        {QStringLiteral("webp"), "image/webp"},
    };
    return types.value(strSuffix.toLower());
}

void Reply(QWebEngineUrlRequestJob *job, const QByteArray &contentType, const QByteArray &data)
{
    // The device belongs to the job and goes with it.
    auto *buffer = new QBuffer(job);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(contentType, buffer);
}

} // namespace

TPageSchemeHandler &TPageSchemeHandler::On(QWebEngineProfile *profile)
{
    const QByteArray scheme(KSchemePage);
    if (auto *handler = qobject_cast<TPageSchemeHandler *>(
            const_cast<QWebEngineUrlSchemeHandler *>(profile->urlSchemeHandler(scheme))))
        return *handler;
    auto *handler = new TPageSchemeHandler(profile);
    profile->installUrlSchemeHandler(scheme, handler);
    return *handler;
}

void TPageSchemeHandler::Attach(QObject *owner, const QString &strProgramFolder, TStyleSource style)
{
    FOwners.append(TOwner{owner, strProgramFolder, std::move(style)});
}

QByteArray TPageSchemeHandler::SkinStyleSheet() const
{
    for (auto it = FOwners.crbegin(); it != FOwners.crend(); ++it)
        if (it->Object && it->Style)
            return it->Style();
    return PageSkinStyleSheet(QString()).toUtf8();
}

void TPageSchemeHandler::ReapplySkin(QWebEnginePage *page, const QList<std::pair<QString, QString>> &variables)
{
    if (!page || !IsPageUrl(page->url()))
        return;
    // The values go on the page's root element, over those of its "skin.css": no new fetch, and
    // the page keeps its state (scroll position, the row that plays). The values are colour
    // literals and keywords. Run in the program's world: nothing of the page can stop it.
    QString script = QStringLiteral("(function (s) {");
    for (const auto &[name, value] : variables)
        script += QStringLiteral(" s.setProperty('%1', '%2');").arg(name, value);
    script += QStringLiteral(" })(document.documentElement.style);");
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

QString TPageSchemeHandler::ProgramFolder() const
{
    for (auto it = FOwners.crbegin(); it != FOwners.crend(); ++it)
        if (it->Object)
            return it->Folder;
    return QString();
}

QUrl TPageSchemeHandler::Publish(const QString &strSlot, const QByteArray &html, const QString &strQuery)
{
    // Pages of owners that are gone are not asked for again.
    FOwners.removeIf([](const TOwner &owner) { return !owner.Object; });
    TPage &page = FPages[strSlot];
    page.Serial = ++FSerial;
    // The skin's colours go into the page itself: nothing more to fetch before it can show.
    // They are colour literals and keywords, nothing that could end the element. A link
    // written otherwise gets the address of the current skin's colours (the engine keeps a
    // style sheet it has read by its address: a page shown after a skin change must not get
    // the old ones).
    const QByteArray skin = SkinStyleSheet();
    const QByteArray hash = QCryptographicHash::hash(skin, QCryptographicHash::Sha1).toHex().left(12);
    page.Html = QByteArray(html)
                    .replace("<link rel=\"stylesheet\" href=\"skin.css\">", "<style>\n" + skin + "</style>")
                    .replace("href=\"skin.css\"", "href=\"skin.css?skin=" + hash + '"');
    QUrl url;
    url.setScheme(QString::fromLatin1(KSchemePage));
    url.setHost(KHost);
    url.setPath(QStringLiteral("/"));
    // The caller's query is already encoded; the page number ends it.
    url.setQuery((strQuery.isEmpty() ? QString() : strQuery + u'&') + QStringLiteral("page=")
                 + QString::number(page.Serial));
    return url;
}

QUrl TPageSchemeHandler::FileUrl(const QString &strRelativePath)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(KSchemePage));
    url.setHost(KHost);
    url.setPath(u'/' + strRelativePath);
    return url;
}

bool TPageSchemeHandler::IsPageUrl(const QUrl &url)
{
    return url.scheme() == QLatin1String(KSchemePage) && url.host() == KHost;
}

void TPageSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (!IsPageUrl(url) || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = url.path();
    if (path == QLatin1String("/")) {
        const quint64 serial = QUrlQuery(url).queryItemValue(QStringLiteral("page")).toULongLong();
        for (const TPage &page : std::as_const(FPages)) {
            if (serial != 0 && page.Serial == serial) {
                Reply(job, "text/html; charset=utf-8", page.Html);
                return;
            }
        }
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (path == QLatin1String("/skin.css")) {
        Reply(job, "text/css", SkinStyleSheet());
        return;
    }
    if (path.startsWith(QLatin1String("/res/"))) {
        ServeFile(job, path.mid(1));
        return;
    }
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}

void TPageSchemeHandler::ServeFile(QWebEngineUrlRequestJob *job, const QString &strPath) const
{
    const QString folder = ProgramFolder();
    const QFileInfo info(folder + strPath);
    const QByteArray type = ContentTypeOf(info.suffix());
    // The file must lie inside res/ once links are resolved.
    const QString res = QFileInfo(folder + QStringLiteral("res")).canonicalFilePath();
    const QString file = info.canonicalFilePath();
    if (folder.isEmpty() || type.isEmpty() || res.isEmpty() || file.isEmpty()
        || !file.startsWith(res + u'/') || !info.isFile() || info.size() > KMaxFileSize) {
        Trace(QStringLiteral("Page file refused: ") + strPath);
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    Reply(job, type, in.readAll());
}

} // namespace velmaro
