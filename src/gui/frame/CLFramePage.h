#pragma once

#include <QWebEnginePage>

namespace velmaro {

class TCLEngine;

// A page of the frame's own views (about, banner): its zenb: links go to the engine, which
// opens the named page of the web service and keeps the view where it is.
class TCLFramePage : public QWebEnginePage {
    Q_OBJECT
public:
    TCLFramePage(TCLEngine &engine, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    TCLEngine &FEngine;
};

// Installs, once, the zenb: handler on the profile, without which the web engine would stop
// such links before the page sees them. Requests that still reach it are refused.
void InstallFrameSchemeHandler(QWebEngineProfile *profile);

} // namespace velmaro
