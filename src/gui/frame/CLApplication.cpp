#include "frame/CLApplication.h"

#include "frame/CLEngine.h"
#include "frame/CLSettings.h"
#include "frame/WebEnvironment.h"
#include "lang/CLMultiLangData.h"
#include "main/MainWindow.h"

#include <QApplication>
#include <QTimer>

namespace velmaro {

int RunApplication(int argc, char **argv)
{
    PrepareWebEnvironment();
    QApplication app(argc, argv);
    // The window lives on in the tray when it is closed; Exit ends the program.
    app.setQuitOnLastWindowClosed(false);
    bool hidden = false;
    QString param;
    for (const QString &arg : app.arguments().mid(1)) {
        const bool isSwitch = arg.startsWith(u'-') || arg.startsWith(u'/');
        if (isSwitch && arg.mid(1).compare(QStringLiteral("a"), Qt::CaseInsensitive) == 0)
            hidden = true;
        else if (!isSwitch && param.isEmpty())
            param = arg;
    }
    int code = 0;
    {
        TCLMultiLangData langData;
        TCLEngine engine(CLSettings(), langData);
        TfrmMain window(engine);
        QObject::connect(&window, &TfrmMain::OnExitApplication, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        if (!hidden)
            window.show();
        if (!param.isEmpty())
            QTimer::singleShot(0, &window, [&window, param] { window.OnCmdFile(param); });
        code = app.exec();
    }
    FreeCLSettings();
    return code;
}

} // namespace velmaro
