// The start's report lines for measuring tools and tests.
#include "app/gui/StartReport.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace velmaro {

bool ReportStart()
{
    // Only whether the variable exists matters, so an empty value still turns reporting on.
    return qEnvironmentVariableIsSet("VELMARO_REPORT_START");
}

void Report(const char *what)
{
    if (!ReportStart())
        return;
    std::printf("velmaro: %s\n", what);
    std::fflush(stdout);
}

void WatchFirstPage(QWidget *window)
{
    if (!ReportStart())
        return;
    // The flag is shared by every copy of report, so the line is written once even when several
    // views finish loading or a view loads again later.
    auto reported = std::make_shared<bool>(false);
    auto report = [reported] {
        if (*reported)
            return;
        *reported = true;
        Report("first page loaded");
    };
    // The timer is parented to the window, so it goes with it; every 10 ms it looks for web views.
    auto *poll = new QTimer(window);
    poll->setInterval(10);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, waited, report] {
        const QWidget *centre = window->findChild<QWidget *>(QStringLiteral("pnlCenterView"));
        auto views = centre ? centre->findChildren<QWebEngineView *>() : QList<QWebEngineView *>();
        if (views.isEmpty())
            views = window->findChildren<QWebEngineView *>();
        if (views.isEmpty()) {
            // After half a second with no view, the line is written at once, since no load will
            // follow.
            if (waited->elapsed() > 500) {
                poll->stop();
                poll->deleteLater();
                report();
            }
            return;
        }
        // From here on, the first loadFinished of any found view writes the single report line.
        poll->stop();
        poll->deleteLater();
        for (QWebEngineView *view : views)
            QObject::connect(view, &QWebEngineView::loadFinished, window, [report] { report(); });
    });
    poll->start();
}

void ReportCommandParameter(const QString &strParam)
{
    if (!ReportStart())
        return;
    // The text is converted with the local 8-bit encoding, the same one the arguments were read
    // with.
    std::printf("velmaro: command parameter %s\n", strParam.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace velmaro
