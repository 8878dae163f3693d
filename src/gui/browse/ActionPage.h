#pragma once

#include <QWebEnginePage>
#include <QWebEngineUrlSchemeHandler>

#include <functional>

namespace velmaro {

// A page of the centre view: every navigation to a zoz: address is handed to the program's
// routing before the engine follows it; ordinary addresses navigate as usual.
class TActionPage : public QWebEnginePage {
    Q_OBJECT
public:
    // onAction gets the address; it returns true when the navigation is to be cancelled.
    TActionPage(QWebEngineProfile *profile, std::function<bool(const QUrl &)> onAction,
                QObject *parent = nullptr);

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
