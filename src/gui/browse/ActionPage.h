#pragma once

#include <QWebEnginePage>
#include <QWebEngineUrlSchemeHandler>

#include <functional>

namespace velmaro {

// A page of the centre view: a person's click on a zoz: link of the page is handed to the
// program's routing before the engine follows it; ordinary addresses navigate as usual.
// Only a link click in the page itself acts, and only where no script of a site runs (our own
// pages, or a page with scripts off): a script's click also counts as a link click. Every
// other way to a zoz: address (a script setting the location, a refresh, a form, a child
// frame) is refused and reported.
class TActionPage : public QWebEnginePage {
    Q_OBJECT
public:
    // onAction gets the address; it returns true when the navigation is to be cancelled.
    TActionPage(QWebEngineProfile *profile, std::function<bool(const QUrl &)> onAction,
                QObject *parent = nullptr);

signals:
    void OnActionRefused(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    std::function<bool(const QUrl &)> FOnAction;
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
