/*
 * Sets up the environment for window tests that start the program. UseBuiltProgramFolder points
 * VELMARO_PROGRAM_DIR at the build output unless it is already set. InstallBrowserRecorder writes
 * a shell script once and sets it as $BROWSER; the script appends each address it is given to a
 * file, which RecordedAddresses reads back.
 */
#include "FrameTestEnv.h"

#include "FileFixtures.h"
#include "TestEnv.h"

#include <QFile>

namespace velmaro::test {

namespace {
// Empty until the first InstallBrowserRecorder call; after that it holds the same file for the
// rest of the process.
QString g_recordFile;
}

void UseBuiltProgramFolder()
{
    if (qEnvironmentVariableIsEmpty("VELMARO_PROGRAM_DIR"))
        qputenv("VELMARO_PROGRAM_DIR", BinDir().toLocal8Bit());
}

QString InstallBrowserRecorder()
{
    if (g_recordFile.isEmpty()) {
        const QString folder = MakeTempFolder(QStringLiteral("browser"));
        g_recordFile = folder + QStringLiteral("/opened.txt");
        const QString script = folder + QStringLiteral("/browser.sh");
        WriteBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + g_recordFile.toLocal8Bit() + "\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("BROWSER", (script + QStringLiteral(" %s")).toLocal8Bit());
    }
    // The script is written only once, but the record file is deleted on every call, so each test
    // starts with no recorded addresses.
    QFile::remove(g_recordFile);
    return g_recordFile;
}

QStringList RecordedAddresses()
{
    QFile file(g_recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace velmaro::test
