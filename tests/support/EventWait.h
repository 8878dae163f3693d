#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

namespace velmaro::test {

// Dispatches events of this thread until cond() holds or iTimeoutMs passed; returns cond().
inline bool WaitFor(const std::function<bool()> &cond, int iTimeoutMs)
{
    const QDeadlineTimer deadline(iTimeoutMs);
    while (!cond() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return cond();
}

// Dispatches events for iMs milliseconds (to see that nothing more arrives).
inline void PumpEvents(int iMs)
{
    const QDeadlineTimer deadline(iMs);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

} // namespace velmaro::test
