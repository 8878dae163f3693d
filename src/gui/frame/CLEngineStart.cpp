// The engine's start-up part: it takes the main window, runs the post-initialisation once the
// message loop runs, answers another start of the program and closes the splash.
#include "gui/frame/CLEngine.h"

#include "core/frame/CLInstance.h"
#include "core/frame/CLSettings.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>

namespace velmaro {

bool TCLEngine::SessionEnding() const
{
    return FQueryEndSessionTime >= 0
        && QDateTime::currentMSecsSinceEpoch() - FQueryEndSessionTime < 300000;
}

void TCLEngine::Loaded(QWidget *aForm)
{
    FForm = aForm;
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager &) { FQueryEndSessionTime = QDateTime::currentMSecsSinceEpoch(); });
    UpdateTitle();
    QTimer::singleShot(0, this, [this] { HandleInstanceMessage(KMsgInitPost, QByteArray()); });
}

void TCLEngine::InitPost()
{
    emit OnLanguageChanged();
    emit OnSkinChanged();
    UpdateTitle();
    if (FSettings.GetSettingBool(QStringLiteral("Update.BeginAuto")))
        AppUpdateAuto();
    if (!FStartParam.isEmpty()) {
        FParamFile = FStartParam;
        QTimer::singleShot(0, this, [this] { HandleInstanceMessage(KMsgCmdParam, QByteArray()); });
    }
    FInInited = false;
}

int TCLEngine::HandleInstanceMessage(const QString &strMessage, const QByteArray &data)
{
    if (strMessage == KMsgGetAppID)
        return FSettings.GetSettingInteger(QStringLiteral("App.ID"));
    if (strMessage == KMsgCloseApp) {
        // Ends the loop without the main window's close query; answered first.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        return 0;
    }
    if (strMessage == KMsgInitPost) {
        InitPost();
        return 0;
    }
    if (strMessage == KMsgCmdParam) {
        emit OnCmdFile(FParamFile);
        return 0;
    }
    if (strMessage == KMsgIfBusy)
        return FInInited ? 1 : 0;
    if (strMessage == KMsgBringToFront) {
        if (!FForm)
            return 0;
        // Out of the tray or the task bar, in front of the others.
        FForm->setWindowState(FForm->windowState() & ~Qt::WindowMinimized);
        FForm->show();
        FForm->raise();
        FForm->activateWindow();
        return 1;
    }
    if (strMessage == KMsgCopyData) {
        FParamFile = CopyDataText(data);
        QTimer::singleShot(0, this, [this] { HandleInstanceMessage(KMsgCmdParam, QByteArray()); });
        return 0;
    }
    return 0;
}

void TCLEngine::SetSplash(QWidget *splash)
{
    FSplash = splash;
}

void TCLEngine::SplashClose()
{
    if (FSplash) {
        FSplash->close();
        FSplash->deleteLater();
    }
    FSplash = nullptr;
}

} // namespace velmaro
