#pragma once

#include "core/browse/PagePolicy.h"

#include <QWebEnginePage>
#include <QWebEngineUrlSchemeHandler>

#include <functional>

namespace velmaro {

// A page of the centre view: every navigation is handed, with how it came about, to the
// centre view, which routes the address and judges it by the page policy's link rule before
// the engine follows it. A refused navigation is reported.
class TActionPage : public QWebEnginePage {
    Q_OBJECT
public:
    // onNavigate (required) gets the address and how the navigation came about; it returns
    // the verdict.
    using TNavigate = std::function<ELinkVerdict(const QUrl &, const TNavigation &)>;
    TActionPage(QWebEngineProfile *profile, TNavigate onNavigate, QObject *parent = nullptr);

signals:
    void OnActionRefused(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    TNavigate FOnNavigate;
};

// The engine hands a zoz: address here when the page let it through (an action this program
// does not know). There is no page behind such an address: the request ends quietly and the
// page shown stays.
class TActionSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // Installs one handler for the scheme on the profile (once per profile).
    static void InstallOn(QWebEngineProfile *profile);
};

} // namespace velmaro
