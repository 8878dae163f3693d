#include "services/CLSplashForm.h"

#include "common/FileUtils.h"
#include "frame/CLSettings.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace velmaro {

TfrmCLSplashForm::TfrmCLSplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmCLSplashForm"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(CLSettings().GetSettingString(QStringLiteral("App.Name")));
    resize(450, 250);
    for (const char *name : {"oem.splash.png", "res/images/splash.png"}) {
        const QString file = JoinPath(GetProgramFolder(), QString::fromLatin1(name));
        if (!QFileInfo::exists(file))
            continue;
        FPicture.load(file);
        if (!FPicture.isNull())
            FPictureFile = file;
        break;
    }
    if (FPicture.isNull()) {
        // No picture, or one that cannot be read: close once events are processed.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    resize(FPicture.size());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - FPicture.width()) / 2,
             area.y() + (area.height() - FPicture.height()) / 2);
    }
}

void TfrmCLSplashForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!FPicture.isNull()) {
        painter.drawPixmap(0, 0, FPicture);
        return;
    }
    painter.fillRect(rect(), QColor(20, 24, 32));
}

void TfrmCLSplashForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow())
        FWasActive = true;
    else if (FWasActive)
        QTimer::singleShot(0, this, &QWidget::close);
}

} // namespace velmaro
