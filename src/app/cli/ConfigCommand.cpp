// velmaro-cli config: read and write settings through the same layered store the program uses.
#include "app/cli/CliCommand.h"

#include "core/common/IniFile.h"
#include "core/frame/CLSettings.h"

namespace velmaro::cli {

namespace {

// A name that reads back as itself once written as a "name=value" line: one the settings
// file takes (no comment, section header, "=" or control character) with no blanks around it
// that reading would trim away. A name the store would refuse is refused here, with a word.
bool IsStorableName(const QString &strName)
{
    return strName == strName.trimmed() && TIniFile::IsWritableKey(strName);
}

int Config(const QStringList &args)
{
    const QString verb = args.value(0);
    TCLSettings &settings = CLSettings();
    if (verb == QStringLiteral("get") && args.size() == 2) {
        Out(settings.GetSettingString(args.at(1)));
        return 0;
    }
    if (verb == QStringLiteral("set") && args.size() == 3) {
        if (!IsStorableName(args.at(1))) {
            Err(QStringLiteral("velmaro-cli: \"%1\" cannot be a setting name").arg(args.at(1)));
            return 2;
        }
        // A failed save has been reported by the store's save-error handler.
        return settings.SetSettingstring(args.at(1), args.at(2)) ? 0 : 1;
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
