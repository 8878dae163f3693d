#include "gui/browse/ActionPage.h"

#include "core/browse/ActionLink.h"
#include "gui/browse/PageScheme.h"
#include "core/common/Trace.h"
#include "gui/frame/WebEnvironment.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>

namespace velmaro {

TActionPage::TActionPage(QWebEngineProfile *profile, std::function<bool(const QUrl &)> onAction,
                         QObject *parent)
    : QWebEnginePage(profile, parent), FOnAction(std::move(onAction))
{
}

bool TActionPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!IsActionUrl(url.toString()))
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    const bool scriptsOurs = TPageSchemeHandler::IsPageUrl(this->url())
        || !settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
    if (type != NavigationTypeLinkClicked || !isMainFrame || !scriptsOurs) {
        Trace(QStringLiteral("Action refused (navigation type %1, %2): %3")
                  .arg(int(type))
                  .arg(isMainFrame ? QStringLiteral("main frame") : QStringLiteral("child frame"),
                       url.toString(QUrl::FullyEncoded).left(200)));
        emit OnActionRefused(url);
        return false;
    }
    return !(FOnAction && FOnAction(url));
}

void TActionSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    job->fail(QWebEngineUrlRequestJob::RequestAborted);
}

void TActionSchemeHandler::InstallOn(QWebEngineProfile *profile)
{
    const QByteArray scheme(KSchemeAction);
    if (profile->urlSchemeHandler(scheme))
        return;
    profile->installUrlSchemeHandler(scheme, new TActionSchemeHandler(profile));
}

} // namespace velmaro
