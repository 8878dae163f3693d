/*
 * Shows a frameless, always-on-top splash that paints one picture: the first existing file from a
 * fixed list, or a drawn card with the program's icon and name when none loads. The window sizes
 * itself to the picture, centres on the primary screen, and closes itself once it has been active
 * and then loses activation.
 */
#include "gui/services/CLSplashForm.h"

#include "core/common/FileUtils.h"
#include "core/frame/CLSettings.h"

#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <QPen>
#include <QTimer>

namespace velmaro {

QPixmap TfrmCLSplashForm::DrawnPicture(const QString &strName)
{
    // No picture shipped (or one that cannot be read): the program's icon above its name.
    constexpr int KWidth = 360, KHeight = 220, KIcon = 112;
    QPixmap picture(KWidth, KHeight);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 1));
    painter.setBrush(QColor(28, 32, 42, 235));
    // Offset by half a pixel so the one-pixel border falls on whole pixels inside the 360 by 220
    // image.
    painter.drawRoundedRect(QRectF(0.5, 0.5, KWidth - 1, KHeight - 1), 14, 14);
    const QIcon icon(QStringLiteral(":/velmaro/velmaro.svg"));
    // The 112-pixel icon is centred across: x = (360 - 112) / 2 = 124, and the name's box below
    // starts at y = 24 + 112 + 8 = 144.
    icon.paint(&painter, QRect((KWidth - KIcon) / 2, 24, KIcon, KIcon));
    QFont font = painter.font();
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(235, 238, 245));
    painter.drawText(QRect(0, 24 + KIcon + 8, KWidth, KHeight - KIcon - 40), Qt::AlignHCenter | Qt::AlignTop, strName);
    return picture;
}

TfrmCLSplashForm::TfrmCLSplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmCLSplashForm"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(CLSettings().GetSettingString(QStringLiteral("App.Name")));
    resize(450, 250);
    // The first file that exists ends the search even when it fails to load, and that case then
    // leads to the drawn picture.
    for (const char *name : {"oem.splash.png", "res/images/splash.png"}) {
        const QString file = JoinPath(GetProgramFolder(), QString::fromLatin1(name));
        if (!QFileInfo::exists(file))
            continue;
        FPicture.load(file);
        if (!FPicture.isNull())
            FPictureFile = file;
        break;
    }
    if (FPicture.isNull())
        FPicture = DrawnPicture(CLSettings().GetSettingString(QStringLiteral("App.Name")));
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
    painter.drawPixmap(0, 0, FPicture);
}

void TfrmCLSplashForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Only a deactivation after an earlier activation closes the splash, so it does not vanish
    // before it was ever focused. The close is deferred to the event loop, and delete-on-close
    // then frees the window.
    if (isActiveWindow())
        FWasActive = true;
    else if (FWasActive)
        QTimer::singleShot(0, this, &QWidget::close);
}

} // namespace velmaro
