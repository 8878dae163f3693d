/*
 * Starts other programs without going through a shell: the browser for an address, and a file that
 * is either run directly or handed to xdg-open. Every launch goes through StartDetached(), which
 * traces a program that would not start. Command texts from the environment or from callers are
 * split into words by SplitCommandLine(), so the arguments are formed here and not by a shell. The
 * folder lookups map folder names to Qt's standard locations.
 */
#include "core/common/ShellUtils.h"

#include "core/common/FileUtils.h"
#include "core/common/Trace.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace velmaro {

namespace {

bool StartDetached(const QString &strProgram, const QStringList &args,
                   const QString &strWorkDir = QString())
{
    const bool bStarted = QProcess::startDetached(strProgram, args, strWorkDir);
    if (!bStarted)
        Trace(QStringLiteral("Could not start ") + strProgram);
    return bStarted;
}

// Splits a command into words the way a POSIX shell does for plain words: blanks separate,
// '...' keeps everything, "..." keeps everything but \" and \\, a backslash keeps the next
// character. Nothing is expanded and nothing is run.
QStringList SplitCommandLine(const QString &strCommand)
{
    // Example: a 'b c' "d\"e" gives a, b c and d"e. Quotes join with neighbouring text into one
    // word, '' still yields an empty word, an unclosed quote takes the rest of the text, and a
    // backslash at the very end is kept.
    QStringList words;
    QString word;
    bool bInWord = false;
    const qsizetype n = strCommand.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = strCommand.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (bInWord)
                words.append(word);
            word.clear();
            bInWord = false;
            continue;
        }
        bInWord = true;
        if (c == QLatin1Char('\'')) {
            for (++i; i < n && strCommand.at(i) != QLatin1Char('\''); ++i)
                word += strCommand.at(i);
        } else if (c == QLatin1Char('"')) {
            for (++i; i < n && strCommand.at(i) != QLatin1Char('"'); ++i) {
                // Inside double quotes a backslash before any other character is kept, so "a\nb"
                // keeps both the backslash and the n.
                if (strCommand.at(i) == QLatin1Char('\\') && i + 1 < n
                    && (strCommand.at(i + 1) == QLatin1Char('"') || strCommand.at(i + 1) == QLatin1Char('\\')))
                    ++i;
                word += strCommand.at(i);
            }
        } else if (c == QLatin1Char('\\') && i + 1 < n) {
            word += strCommand.at(++i);
        } else {
            word += c;
        }
    }
    if (bInWord)
        words.append(word);
    return words;
}

} // namespace

QString RegReadString(TRegRoot, const QString &, const QString &, const QString &strDefault)
{
    return strDefault;
}

QString GetShellFolder(const QString &strName)
{
    struct Known {
        const char *name;
        QStandardPaths::StandardLocation location;
    };
    static const Known kKnown[] = {
        {"AppData", QStandardPaths::GenericDataLocation},
        {"Local AppData", QStandardPaths::GenericDataLocation},
        {"Desktop", QStandardPaths::DesktopLocation},
        {"Personal", QStandardPaths::DocumentsLocation},
        {"My Music", QStandardPaths::MusicLocation},
        {"My Pictures", QStandardPaths::PicturesLocation},
        {"My Video", QStandardPaths::MoviesLocation},
        {"Cache", QStandardPaths::GenericCacheLocation},
    };
    // Names compare without case. A known name whose location Qt reports as empty falls through to
    // the all-users lookup, as an unknown name does.
    for (const Known &known : kKnown) {
        if (strName.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0) {
            const QString path = QStandardPaths::writableLocation(known.location);
            if (!path.isEmpty())
                return path;
            break;
        }
    }
    return GetShellFolderAllUsers(strName);
}

QString GetShellFolderAllUsers(const QString &strName)
{
    // Only this one name is known; any other gives empty text.
    if (strName.compare(QLatin1String("Common AppData"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("/var/lib");
    return QString();
}

bool OpenURLInBrowser(const QString &strURL)
{
    const QString browser = qEnvironmentVariable("BROWSER");
    // An unset or blank BROWSER leaves the choice to xdg-open.
    if (browser.trimmed().isEmpty())
        return StartDetached(QStringLiteral("xdg-open"), {strURL});
    // BROWSER may list several commands separated by ":", and each is tried in turn until one
    // starts. "%s" in any word (matched without case) takes the address. Example: "firefox
    // --new-tab %s:lynx" first runs firefox with --new-tab and the address, and only if that fails
    // runs lynx with the address appended.
    const QStringList commands = browser.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &command : commands) {
        // Split the command first and put the address into its words afterwards, so blanks
        // or quotes in an address can never add or change arguments.
        QStringList args = SplitCommandLine(command);
        if (args.isEmpty())
            continue;
        bool bPlaced = false;
        for (QString &arg : args) {
            if (arg.contains(QLatin1String("%s"), Qt::CaseInsensitive)) {
                arg.replace(QLatin1String("%s"), strURL, Qt::CaseInsensitive);
                bPlaced = true;
            }
        }
        if (!bPlaced)
            args.append(strURL);
        const QString program = args.takeFirst();
        if (StartDetached(program, args))
            return true;
    }
    return false;
}

bool ShellOpenFile(const QString &strFileName, const QString &strParams)
{
    const QString path = JoinPath(GetProgramFolder(), strFileName);
    const QFileInfo info(path);
    const QString workDir = info.absolutePath();
    // Only an existing executable file is run with strParams. Anything else, or a run that fails
    // to start, is opened with xdg-open without those parameters. Both start in the file's folder.
    if (info.isFile() && info.isExecutable()
        && StartDetached(path, SplitCommandLine(strParams), workDir))
        return true;
    return StartDetached(QStringLiteral("xdg-open"), {path}, workDir);
}

} // namespace velmaro
