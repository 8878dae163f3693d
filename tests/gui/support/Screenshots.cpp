#include "Screenshots.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWebEngineView>
#include <QWidget>

namespace velmaro::test {

namespace {

// A view that has not drawn its first frame yet grabs as one flat colour.
bool HasPainted(QWebEngineView *view)
{
    const QImage image = view->grab().toImage();
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

QString SaveScreenshot(QWidget *window, const QString &strName)
{
    // Web content reaches the widget a little after its load finished: wait (bounded) until
    // every visible view has drawn, so the picture shows what a person would see.
    QDeadlineTimer deadline(5000);
    const auto views = window->findChildren<QWebEngineView *>();
    for (QWebEngineView *view : views) {
        while (view->isVisible() && !HasPainted(view) && !deadline.hasExpired())
            QTest::qWait(50);
    }
    const QString dir = QStringLiteral(VELMARO_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    const QString file = dir + QLatin1Char('/') + strName + QStringLiteral(".png");
    return window->grab().save(file) ? file : QString();
}

} // namespace velmaro::test
