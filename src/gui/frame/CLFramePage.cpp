/*
 * Pages of the frame's own views hand each navigation to the engine first. When WebBeforeNavigate2
 * claims a zenb link, the navigation is refused, so the view stays on its page. Each page's
 * constructor installs the zenb handler on its profile, which denies any request that still
 * reaches it.
 */
#include "gui/frame/CLFramePage.h"

#include "gui/frame/CLEngine.h"
#include "gui/frame/WebEnvironment.h"

#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

namespace velmaro {

namespace {

class TFrameSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

} // namespace

void InstallFrameSchemeHandler(QWebEngineProfile *profile)
{
    const QByteArray scheme(KSchemeFrame);
    // A null profile, or one that already has a zenb handler, is left alone. The new handler is
    // parented to the profile.
    if (!profile || profile->urlSchemeHandler(scheme))
        return;
    profile->installUrlSchemeHandler(scheme, new TFrameSchemeHandler(profile));
}

TCLFramePage::TCLFramePage(TCLEngine &engine, QObject *parent)
    : QWebEnginePage(parent), FEngine(engine)
{
    InstallFrameSchemeHandler(profile());
}

bool TCLFramePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (FEngine.WebBeforeNavigate2(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

} // namespace velmaro
