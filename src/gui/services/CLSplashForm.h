#pragma once

#include <QPixmap>
#include <QWidget>

namespace velmaro {

// The splash shown while the main window is built: "oem.splash.png" or else
// "res/images/splash.png" of the program folder, shaped by its transparency and centred on the
// screen. Without a picture it shows the program's icon above its name. It closes when the main
// window is shown, or when it loses activation.
class TfrmCLSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCLSplashForm(QWidget *parent = nullptr);
    // The picture's file, empty when the built-in picture is shown.
    QString PictureFile() const { return FPictureFile; }
    // The picture shown when the program folder holds none.
    static QPixmap DrawnPicture(const QString &strName);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QPixmap FPicture;
    QString FPictureFile;
    bool FWasActive = false;
};

} // namespace velmaro
