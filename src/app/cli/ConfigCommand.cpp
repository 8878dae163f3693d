// velmaro-cli config: read and write settings through the same layered store the program uses.
#include "CliCommand.h"

#include "frame/CLSettings.h"

namespace velmaro::cli {

namespace {

int Config(const QStringList &args)
{
    const QString verb = args.value(0);
    TCLSettings &settings = CLSettings();
    if (verb == QStringLiteral("get") && args.size() == 2) {
        Out(settings.GetSettingString(args.at(1)));
        return 0;
    }
    if (verb == QStringLiteral("set") && args.size() == 3) {
        if (settings.SetSettingstring(args.at(1), args.at(2)))
            return 0;
        Err(QStringLiteral("velmaro-cli: cannot write ") + settings.SettingFileName());
        return 1;
    }
    if (verb == QStringLiteral("path") && args.size() == 1) {
        Out(settings.UserDataPath());
        return 0;
    }
    Err(QStringLiteral("usage: velmaro-cli config get KEY | set KEY VALUE | path"));
    return 2;
}

const CliCommand kConfig("config", "config get KEY | config set KEY VALUE | config path", Config);

} // namespace

} // namespace velmaro::cli
