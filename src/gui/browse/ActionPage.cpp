#include "browse/ActionPage.h"

#include "browse/ActionLink.h"
#include "frame/WebEnvironment.h"

#include <QWebEngineProfile>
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
