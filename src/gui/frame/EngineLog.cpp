/*
 * Keeps the web engine's logging off the terminal. A Qt message handler sends messages judged to
 * be the engine's to the trace, and passes all others to the handler installed before it, or to
 * stderr. QuietEngineFlags adds switches that silence the engine's own logging, unless in debug
 * mode or a log switch is already set. RouteEngineLog applies both and has to run before the
 * engine starts.
 */
#include "gui/frame/EngineLog.h"

#include "core/common/Trace.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

namespace velmaro {

namespace {

// The handler in place before ours, as returned by qInstallMessageHandler; null when Qt's default
// was active.
QtMessageHandler g_previous = nullptr;

void HandleMessage(QtMsgType type, const QMessageLogContext &context, const QString &strMessage)
{
    if (IsEngineMessage(context.category, strMessage)) {
        TraceTag(QString::fromLatin1(context.category), strMessage);
        return;
    }
    if (g_previous) {
        g_previous(type, context, strMessage);
        return;
    }
    // With no previous handler, the message is formatted with Qt's message pattern and written to
    // stderr directly.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, strMessage)));
    std::fflush(stderr);
}

} // namespace

bool IsEngineLogCategory(const char *category)
{
    if (!category)
        return false;
    // The 12 characters are those of qt.webengine, so any category starting with it matches.
    return std::strcmp(category, "js") == 0 || std::strncmp(category, "qt.webengine", 12) == 0;
}

bool IsEngineMessage(const char *category, const QString &strMessage)
{
    if (IsEngineLogCategory(category))
        return true;
    // A null category counts as the default one. Any other named category is not the engine's.
    if (category && std::strcmp(category, "default") != 0)
        return false;
    // The engine's surface code (ozone/gl_surface_qt) warns in the default category.
    static const char *const kEngineLines[] = {
        "No suitable graphics backend found",
        "Failed to resize pbuffer",
        "Attempted to call SwapBuffers on a pbuffer",
    };
    for (const char *line : kEngineLines)
        if (strMessage.startsWith(QLatin1StringView(line)))
            return true;
    return false;
}

QByteArray QuietEngineFlags(const QByteArray &flags, bool bDebug)
{
    // Debug mode, or a log switch already present, leaves the flags as given.
    if (bDebug || flags.contains("--log-level") || flags.contains("--enable-logging"))
        return flags;
    QByteArray quiet = flags;
    // Example: an empty value becomes '--disable-logging --log-level=3', and '--foo' becomes
    // '--foo --disable-logging --log-level=3'.
    for (const char *flag : {"--disable-logging", "--log-level=3"}) {
        if (quiet.contains(flag))
            continue;
        if (!quiet.isEmpty())
            quiet += ' ';
        quiet += flag;
    }
    return quiet;
}

void RouteEngineLog(bool bDebug)
{
    // The environment is rewritten on every call; only the handler is installed once.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QuietEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), bDebug));
    // Installed once: a second call (tests start several windows) keeps the first handler's
    // predecessor.
    static const bool installed = [] {
        g_previous = qInstallMessageHandler(HandleMessage);
        return true;
    }();
    (void)installed;
}

} // namespace velmaro
