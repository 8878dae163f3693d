#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

namespace velmaro::test {

// Dispatches events of this thread until cond() holds or iTimeoutMs passed; returns whether
// it held. cond() is asked once a round: a condition that asks another process (and may
// answer differently the next time) is not asked again after it held.
inline bool WaitFor(const std::function<bool()> &cond, int iTimeoutMs)
{
    const QDeadlineTimer deadline(iTimeoutMs);
    for (;;) {
        if (cond())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
}

// Dispatches events for iMs milliseconds (to see that nothing more arrives).
inline void PumpEvents(int iMs)
{
    const QDeadlineTimer deadline(iMs);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

} // namespace velmaro::test
