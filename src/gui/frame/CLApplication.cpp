#include "frame/CLApplication.h"

#include "frame/CLEngine.h"
#include "frame/CLSettings.h"
#include "frame/WebEnvironment.h"
#include "lang/CLMultiLangData.h"
#include "main/MainWindow.h"

#include <QApplication>

namespace velmaro {

int RunApplication(int argc, char **argv)
{
    PrepareWebEnvironment();
    QApplication app(argc, argv);
    int code = 0;
    {
        TCLMultiLangData langData;
        TCLEngine engine(CLSettings(), langData);
        TfrmMain window(engine);
        window.show();
        code = app.exec();
    }
    FreeCLSettings();
    return code;
}

} // namespace velmaro
