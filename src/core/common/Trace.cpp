/*
 * Keeps a process-wide debug switch and writes trace lines to standard error only while it is on,
 * one whole line at a time under a mutex.
 */
#include "core/common/Trace.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>

namespace velmaro {

namespace {
std::atomic<bool> g_debugMode{false};
QMutex g_traceMutex; // trace lines may come from worker threads; keep lines whole
} // namespace

void SetDebugMode(bool bOn) { g_debugMode.store(bOn); }

bool IsDebugMode() { return g_debugMode.load(); }

void Trace(const QString &strText) { TraceTag(QString(), strText); }

void TraceTag(const QString &strTag, const QString &strText)
{
    // Checked before any formatting, so a trace call with debug mode off costs only an atomic
    // load.
    if (!g_debugMode.load())
        return;
    const QByteArray line = strTag.isEmpty()
                                ? strText.toUtf8()
                                : QStringLiteral("[%1] %2").arg(strTag, strText).toUtf8();
    QMutexLocker lock(&g_traceMutex);
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace velmaro
