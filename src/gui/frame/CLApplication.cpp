#include "frame/CLApplication.h"

#include "common/Trace.h"
#include "frame/CLCommandLine.h"
#include "frame/CLEngine.h"
#include "frame/CLInstance.h"
#include "frame/CLSettings.h"
#include "frame/WebEnvironment.h"
#include "lang/CLMultiLangData.h"
#include "main/MainWindow.h"
#include "services/CLSplashForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>
#include <memory>

namespace velmaro {

namespace {

// With VELMARO_REPORT_START set, the program writes lines to standard output that measuring
// tools and tests wait for: "velmaro: first page loaded" once the main window is shown and its
// first page has loaded, "velmaro: handed over" when a later start has passed its parameter to
// the running one and ends, and on the running one "velmaro: command parameter <text>" for each
// command parameter and "velmaro: brought to front" when a later start brought it forward.
bool ReportStart()
{
    return qEnvironmentVariableIsSet("VELMARO_REPORT_START");
}

void Report(const char *what)
{
    if (!ReportStart())
        return;
    std::printf("velmaro: %s\n", what);
    std::fflush(stdout);
}

// Reports once, when the first web view inside the window has loaded its first page (or
// at once when the window holds none yet).
void WatchFirstPage(QWidget *window)
{
    if (!ReportStart())
        return;
    auto reported = std::make_shared<bool>(false);
    auto report = [reported] {
        if (*reported)
            return;
        *reported = true;
        Report("first page loaded");
    };
    // Frames are docked while the window is built and may load before or after it shows.
    QTimer::singleShot(0, window, [window, report] {
        // The centre view's page is the one that counts; any other view when it has none.
        const QWidget *centre = window->findChild<QWidget *>(QStringLiteral("pnlCenterView"));
        auto views = centre ? centre->findChildren<QWebEngineView *>() : QList<QWebEngineView *>();
        if (views.isEmpty())
            views = window->findChildren<QWebEngineView *>();
        if (views.isEmpty()) {
            report();
            return;
        }
        for (QWebEngineView *view : views)
            QObject::connect(view, &QWebEngineView::loadFinished, window, [report] { report(); });
    });
}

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

        TCLInstanceServer server;
        if (lock && !server.Listen(socketName))
            TraceTag(QStringLiteral("CLApp"), QStringLiteral("Instance socket not listening : ") + socketName);

        TfrmCLSplashForm *splash = nullptr;
        if (settings.GetSettingBool(QStringLiteral("App.Splash"))) {
            splash = new TfrmCLSplashForm;
            splash->show();
            splash->repaint();
        }

        TCLMultiLangData langData;
        TCLEngine engine(settings, langData);
        engine.SetDebug(debug);
        engine.SetSplash(splash);
        engine.SetStartParam(sw.FCmdParam);
        server.SetHandler([&engine](const QString &strMessage, const QByteArray &data) {
            const int reply = engine.HandleInstanceMessage(strMessage, data);
            if (strMessage == KMsgBringToFront && reply == 1)
                Report("brought to front");
            return reply;
        });
        if (ReportStart())
            QObject::connect(&engine, &TCLEngine::OnCmdFile, [](const QString &strFileName) {
                std::printf("velmaro: command parameter %s\n", strFileName.toLocal8Bit().constData());
                std::fflush(stdout);
            });
        {
            TfrmMain window(engine);
            QObject::connect(&window, &TfrmMain::OnExitApplication, &app, &QCoreApplication::quit,
                             Qt::QueuedConnection);
            engine.Loaded(&window);
            WatchFirstPage(&window);
            if (!sw.FHidden)
                window.show();
            engine.SplashClose();
            code = app.exec();
        }
        server.SetHandler({});
    }
    FreeCLSettings();
    return code;
}

} // namespace velmaro
