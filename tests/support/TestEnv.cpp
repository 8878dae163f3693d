/*
 * Creates one private temporary root per process and points home, the XDG folders, TMPDIR and the
 * program's data-folder variables at subfolders of it. The root is removed at normal exit.
 */
#include "TestEnv.h"

#include <QByteArray>
#include <QDir>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace velmaro::test {

namespace {
std::string g_root;

void RemoveRoot()
{
    if (!g_root.empty())
        QDir(QString::fromStdString(g_root)).removeRecursively();
}

void SetUnder(const char *name, const char *sub)
{
    const std::string path = g_root + "/" + sub;
    QDir().mkpath(QString::fromStdString(path));
    ::setenv(name, path.c_str(), 1);
}
} // namespace

void IsolateEnvironment()
{
    const char *base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp fills in the six X's in place. On failure the
    // process aborts rather than let tests touch the real home.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/velmaro-test-XXXXXX";
    if (char *made = ::mkdtemp(tmpl.data()))
        g_root = made;
    else
        std::abort();
    // Registered only after g_root is set, and it runs only at normal exit.
    std::atexit(RemoveRoot);
    SetUnder("HOME", "home");
    SetUnder("XDG_DATA_HOME", "home/.local/share");
    SetUnder("XDG_CONFIG_HOME", "home/.config");
    SetUnder("XDG_CACHE_HOME", "home/.cache");
    SetUnder("XDG_RUNTIME_DIR", "run");
    // TMPDIR is replaced only after the root was made under the old one, so later temp files land
    // inside the root.
    SetUnder("TMPDIR", "tmp");
    SetUnder("VELMARO_USER_DATA_DIR", "userdata");
    SetUnder("VELMARO_COMMON_DATA_DIR", "commondata");
    ::setenv("XDG_DESKTOP_DIR", (g_root + "/home/Desktop").c_str(), 1);
    QDir().mkpath(QString::fromStdString(g_root + "/home/Desktop"));
}

QString IsolatedRoot() { return QString::fromStdString(g_root); }

// Both paths are fixed at build time by these macros, and lie outside the isolated root.
QString BinDir() { return QStringLiteral(VELMARO_BIN_DIR); }

QString SourceDir() { return QStringLiteral(VELMARO_SOURCE_DIR); }

} // namespace velmaro::test
