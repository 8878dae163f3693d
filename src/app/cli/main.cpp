#include "app/cli/CliCommand.h"

#include "core/common/SiteText.h"
#include "core/common/Trace.h"
#include "core/frame/CLSettings.h"

#include <QCoreApplication>
#include <QSet>

#include <cstdio>
#include <map>
#include <string>

namespace velmaro::cli {

namespace {
struct Entry {
    QString usage;
    CliHandler handler;
};

std::map<std::string, Entry> &Registry()
{
    static std::map<std::string, Entry> registry;
    return registry;
}

void PrintUsage()
{
    Err(QStringLiteral("usage: velmaro-cli [-d] COMMAND [ARGS...]"));
    for (const auto &[name, entry] : Registry())
        Err(QStringLiteral("  ") + entry.usage);
}

int Dispatch(QStringList &args)
{
    if (args.isEmpty() || args.first() == QStringLiteral("--help") || args.first() == QStringLiteral("-h")) {
        PrintUsage();
        return args.isEmpty() ? 2 : 0;
    }
    const std::string name = args.takeFirst().toStdString();
    const auto it = Registry().find(name);
    if (it == Registry().end()) {
        Err(QStringLiteral("velmaro-cli: unknown command \"%1\"").arg(QString::fromStdString(name)));
        PrintUsage();
        return 2;
    }
    return it->second.handler(args);
}
} // namespace

CliCommand::CliCommand(const char *name, const char *usage, CliHandler handler)
{
    Registry()[name] = Entry{QString::fromUtf8(usage), std::move(handler)};
}

void Out(const QString &strText)
{
    // Texts of a site reach these lines (titles, paths made of titles): a control sequence
    // in one must not drive the terminal. Tabs and line ends are the lines' own.
    const QByteArray bytes = EscapeControlChars(strText, true).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Err(const QString &strText)
{
    const QByteArray bytes = EscapeControlChars(strText, true).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

QString Field(const QString &strText)
{
    return EscapeControlChars(strText, false);
}

bool TakeOption(QStringList &args, const QString &strName, QString &strValue)
{
    const qsizetype i = args.indexOf(strName);
    if (i < 0 || i + 1 >= args.size())
        return false;
    strValue = args.at(i + 1);
    args.remove(i, 2);
    return true;
}

} // namespace velmaro::cli

int main(int argc, char **argv)
{
    using namespace velmaro::cli;
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    // "-d" anywhere turns debug tracing on.
    if (args.removeAll(QStringLiteral("-d")) > 0)
        velmaro::SetDebugMode(true);
    // A settings file that cannot be saved is said once, whichever write found it out.
    velmaro::SetCLSettingsSaveErrorHandler([](const QString &strFile) {
        static QSet<QString> reported;
        if (!reported.contains(strFile)) {
            reported.insert(strFile);
            Err(QStringLiteral("velmaro-cli: cannot write ") + strFile);
        }
    });
    // Every run opens the settings store as the program does, so the run counter counts it;
    // then the engine's layers join the lookup, as they do once the program's engine exists.
    velmaro::TCLSettings &settings = velmaro::CLSettings();
    const velmaro::TSettingEngineLayers engineLayers;
    settings.SetEngineLayers(&engineLayers);
    const int iResult = Dispatch(args);
    settings.SetEngineLayers(nullptr);
    velmaro::FreeCLSettings();
    return iResult;
}
