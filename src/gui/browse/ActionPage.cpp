/*
 * Checks each navigation of a centre-view page with a callback before the engine follows it, and
 * ends requests for the action scheme without loading anything. acceptNavigationRequest gathers
 * how the navigation came about, asks the callback for a verdict, and traces and signals a
 * refusal. Only a followed navigation reaches the base class.
 */
#include "gui/browse/ActionPage.h"

#include "gui/browse/PageScheme.h"
#include "core/common/Trace.h"
#include "gui/frame/WebEnvironment.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>

namespace velmaro {

TActionPage::TActionPage(QWebEngineProfile *profile, TNavigate onNavigate, QObject *parent)
    : QWebEnginePage(profile, parent), FOnNavigate(std::move(onNavigate))
{
    Q_ASSERT(FOnNavigate);
}

bool TActionPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    TNavigation how;
    how.LinkClicked = type == NavigationTypeLinkClicked;
    how.MainFrame = isMainFrame;
    // Tests the address of the page now shown, not the target url, so it says whether the link
    // sits in one of the program's own pages.
    how.OwnPage = TPageSchemeHandler::IsPageUrl(this->url());
    how.ScriptsOff = !settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
    switch (FOnNavigate(url, how)) {
    case ELinkVerdict::KFollow:
        break;
    case ELinkVerdict::KRefuse:
        Trace(QStringLiteral("Action refused (navigation type %1, %2): %3")
                  .arg(int(type))
                  .arg(isMainFrame ? QStringLiteral("main frame") : QStringLiteral("child frame"),
                       url.toString(QUrl::FullyEncoded).left(200)));
        emit OnActionRefused(url);
        return false;
    // Taken: the callback has acted on the address itself, so the engine is stopped without a
    // trace or signal.
    case ELinkVerdict::KTake:
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void TActionSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    job->fail(QWebEngineUrlRequestJob::RequestAborted);
}

void TActionSchemeHandler::InstallOn(QWebEngineProfile *profile)
{
    const QByteArray scheme(KSchemeAction);
    // A profile that already has a handler for the scheme keeps it, so repeated calls install
    // nothing.
    if (profile->urlSchemeHandler(scheme))
        return;
    profile->installUrlSchemeHandler(scheme, new TActionSchemeHandler(profile));
}

} // namespace velmaro
