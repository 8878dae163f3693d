#include "app/gui/CLApplication.h"
#include "app/gui/StartReport.h"
#include "gui/frame/EngineLog.h"

#include "core/common/SignalShutdown.h"
#include "core/common/Trace.h"
#include "core/frame/CLCommandLine.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLInstance.h"
#include "core/frame/CLSettings.h"
#include "gui/frame/WebEnvironment.h"
#include "gui/lang/CLMultiLang.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"
#include "gui/services/CLEngineDialogs.h"
#include "gui/services/CLSplashForm.h"

#include <QApplication>
#include <QMenu>
#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QThread>

#include <memory>

namespace velmaro {

namespace {

QStringList Arguments(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

} // namespace

int RunApplication(int argc, char **argv)
{
    SetDebugMode(false);
    const QStringList args = Arguments(argc, argv);
    const TCLSwitches sw = ParseSwitches(args);
    if (sw.FInstall || sw.FUninstall)
        return 0;

    PrepareWebEnvironment();
    int code = 0;
    {
        // A plain application object serves the talk with a running instance; the window
        // application comes only when this start goes on.
        std::unique_ptr<QCoreApplication> plain = std::make_unique<QCoreApplication>(argc, argv);
        TCLSettings &settings = CLSettings();
        const QString guid = settings.GetSettingString(QStringLiteral("App.GUID"));
        const int appId = settings.GetSettingInteger(QStringLiteral("App.ID"));
        const QString socketName = InstanceSocketName(guid);

        const TStartPlan plan = PlanStart(sw, settings.GetSettingBool(QStringLiteral("App.Autorun")));
        if (plan.FStep == TStartStep::KCloseOtherAndExit) {
            CloseAppWindow(socketName, appId);
            FreeCLSettings();
            return 0;
        }
        if (plan.FCloseOtherFirst) {
            CloseAppWindow(socketName, appId);
            QThread::msleep(2000);
        }
        bool debug = DecideDebug(sw.FDebug, settings.GetSettingBool(QStringLiteral("Debug.Enabled")),
                                 false, settings.GetSettingBool(QStringLiteral("Debug.Disabled")));
        SetDebugMode(debug);
        if (plan.FStep == TStartStep::KExit) {
            FreeCLSettings();
            return 0;
        }

        std::unique_ptr<TCLInstanceLock> lock;
        if (!settings.GetSettingBool(QStringLiteral("App.Multiple"))) {
            lock = std::make_unique<TCLInstanceLock>(guid);
            if (!lock->TryBecomeFirst()) {
                BringAppToFront(socketName, appId);
                if (!sw.FCmdParam.isEmpty())
                    SendAppCmdParam(socketName, appId, sw.FCmdParam);
                Report("handed over");
                FreeCLSettings();
                return 0;
            }
        }
        plain.reset();

        QApplication app(argc, argv);
        // The window lives on in the tray when it is closed; its Exit ends the program.
        app.setQuitOnLastWindowClosed(false);
        // Ctrl and Shift held at the start can only be read once the window system is there.
        if (!debug
            && DecideDebug(false, settings.GetSettingBool(QStringLiteral("Debug.Enabled")),
                           (QGuiApplication::queryKeyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
                               == (Qt::ControlModifier | Qt::ShiftModifier),
                           settings.GetSettingBool(QStringLiteral("Debug.Disabled")))) {
            debug = true;
            SetDebugMode(true);
        }
        if (debug)
            Trace(QStringLiteral("Enter Debug Mode..."));
        RouteEngineLog(debug);

        TCLInstanceServer server;
        if (lock && !server.Listen(socketName))
            TraceTag(QStringLiteral("CLApp"), QStringLiteral("Instance socket not listening : ") + socketName);

        TfrmCLSplashForm *splash = nullptr;
        // A start into the tray (at log-on) shows nothing until the user asks.
        if (!sw.FHidden && !sw.FAutorun && settings.GetSettingBool(QStringLiteral("App.Splash"))) {
            splash = new TfrmCLSplashForm;
            splash->show();
            splash->repaint();
        }

        TCLMultiLangData langData;
        TCLEngineDialogs dialogs;
        TCLEngine engine(settings, langData, &dialogs);
        engine.SetDebug(debug);
        engine.LoadSkinAndLanguage();
        engine.SetSplash(splash);
        engine.SetStartParam(sw.FCmdParam);
        server.SetHandler([&engine](const QString &strMessage, const QByteArray &data) {
            const int reply = engine.HandleInstanceMessage(strMessage, data);
            if (strMessage == KMsgBringToFront && reply == 1)
                Report("brought to front");
            return reply;
        });
        if (ReportStart())
            QObject::connect(&engine, &TCLEngine::OnCmdFile, &ReportCommandParameter);
        {
            TfrmMain window(engine);
            QObject::connect(&window, &TfrmMain::OnExitApplication, &app, &QCoreApplication::quit,
                             Qt::QueuedConnection);
            // Every other end runs the tasks' shutdown of Exit, without its question: a signal
            // (log-out, shut-down, a closed terminal, kill), the desktop session's end, and
            // another start's -s or -r (which ends the loop).
            TSignalShutdown signalEnd;
            QObject::connect(&signalEnd, &TSignalShutdown::requested, &window, [&window](int iSignal) {
                Trace(QStringLiteral("signal %1: shutting down").arg(iSignal));
                window.ShutdownQuietly();
                // exit, not quit: quit would ask the window, which only hides on a close.
                QCoreApplication::exit(0);
            });
            QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window] {
                window.ShutdownQuietly();
                QCoreApplication::exit(0);
            });
            QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.ShutdownQuietly(); });
            // The main window's texts follow the language (unless it brings its own applier).
            if (!window.findChild<TCLMultiLang *>(QString(), Qt::FindDirectChildrenOnly))
                new TCLMultiLang(&window, &langData);
            // Skins and languages sit beside the (hidden) change items of the View menu; the
            // language template export is a debug-mode (-d) tool for translators.
            window.mnuView->insertMenu(window.actSkin, engine.SkinMenu(&window));
            window.mnuView->insertMenu(window.actSkin, engine.LanguageMenu(&window, debug));
            engine.Loaded(&window);
            WatchFirstPage(&window);
            if (sw.FAutorun && !sw.FHidden) {
                // Started at log-on: into the tray, or minimised where the desktop has none.
                if (QSystemTrayIcon::isSystemTrayAvailable()) {
                    window.StartInTray();
                    Report("started in the tray");
                } else {
                    window.showMinimized();
                    Report("started minimised");
                }
            } else if (!sw.FHidden) {
                window.show();
            }
            engine.SplashClose();
            code = app.exec();
        }
        server.SetHandler({});
    }
    FreeCLSettings();
    return code;
}

} // namespace velmaro
