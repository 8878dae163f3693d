#include "frame/CLApplication.h"

#include "frame/CLEngine.h"
#include "frame/CLSettings.h"
#include "frame/WebEnvironment.h"
#include "lang/CLMultiLang.h"
#include "lang/CLMultiLangData.h"
#include "main/MainWindow.h"

#include <QApplication>
#include <QMenu>

namespace velmaro {

int RunApplication(int argc, char **argv)
{
    PrepareWebEnvironment();
    QApplication app(argc, argv);
    int code = 0;
    {
        TCLMultiLangData langData;
        TCLEngine engine(CLSettings(), langData);
        engine.LoadSkinAndLanguage();
        TfrmMain window(engine);
        // The main window's texts follow the language (unless the window brings its own applier).
        if (!window.findChild<TCLMultiLang *>(QString(), Qt::FindDirectChildrenOnly))
            new TCLMultiLang(&window, &langData);
        // Skins and languages sit beside the (hidden) change items of the View menu; the
        // language template export is a debug-mode (-d) tool for translators.
        const QStringList args = app.arguments().mid(1);
        const bool debug = args.contains(QStringLiteral("-d"), Qt::CaseInsensitive)
            || args.contains(QStringLiteral("/d"), Qt::CaseInsensitive);
        window.mnuView->insertMenu(window.actSkin, engine.SkinMenu(&window));
        window.mnuView->insertMenu(window.actSkin, engine.LanguageMenu(&window, debug));
        window.show();
        code = app.exec();
    }
    FreeCLSettings();
    return code;
}

} // namespace velmaro
