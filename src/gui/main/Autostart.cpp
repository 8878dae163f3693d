#include "gui/main/Autostart.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace velmaro {

namespace {

// A path with blanks or quotes is quoted as the desktop entry format asks.
QString QuoteExec(const QString &strProgram)
{
    static const QString special = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool needs = false;
    for (const QChar c : strProgram)
        needs = needs || special.contains(c);
    if (!needs)
        return strProgram;
    QString quoted = strProgram;
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")).replace(u'`', QStringLiteral("\\`")).replace(u'$', QStringLiteral("\\$"));
    return u'"' + quoted + u'"';
}

} // namespace

QString AutostartEntryFile(const QString &strAppName)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/") + strAppName + QStringLiteral(".desktop");
}

QString DesktopEntryText(const QString &strAppName, const QString &strProgram, const QString &strArgs)
{
    QString exec = QuoteExec(strProgram);
    if (!strArgs.isEmpty())
        exec += u' ' + strArgs;
    // The value is a string too, read with its own escapes before the quoting: each backslash
    // of the quoting is written twice, or desktops that read strictly drop the entry.
    exec.replace(u'\\', QStringLiteral("\\\\"));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=Search, play and download music\n"
                          "Exec=%2\n"
                          "Icon=velmaro\n"
                          "Terminal=false\n"
                          "Categories=AudioVideo;Audio;Player;\n")
        .arg(strAppName, exec);
}

bool WriteAutostartEntry(const QString &strAppName, const QString &strProgram)
{
    const QString file = AutostartEntryFile(strAppName);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(DesktopEntryText(strAppName, strProgram, QStringLiteral("-a")).toUtf8());
    return out.commit();
}

bool RemoveAutostartEntry(const QString &strAppName)
{
    const QString file = AutostartEntryFile(strAppName);
    return !QFile::exists(file) || QFile::remove(file);
}

} // namespace velmaro
