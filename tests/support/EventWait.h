#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <functional>

namespace velmaro::test {

// Dispatches the events of this thread, sleeping until at least one arrives. A timer of its
// own wakes it every few milliseconds, so a condition that changes outside this thread is seen
// soon. (QCoreApplication::processEvents with a time limit returns at once when nothing is
// pending: a wait built on it keeps a whole core busy, which the other tests on the machine
// feel.)
class EventSleeper {
public:
    explicit EventSleeper(int iWakeMs = 5) { FWake.start(iWakeMs); }
    void Once()
    {
        if (QAbstractEventDispatcher *dispatcher = QThread::currentThread()->eventDispatcher())
            dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
            QThread::msleep(5);
    }

private:
    QTimer FWake;
};

// Dispatches events of this thread until cond() holds or iTimeoutMs passed; returns whether
// it held. cond() is asked once a round: a condition that asks another process (and may
// answer differently the next time) is not asked again after it held.
inline bool WaitFor(const std::function<bool()> &cond, int iTimeoutMs)
{
    const QDeadlineTimer deadline(iTimeoutMs);
    EventSleeper sleeper;
    for (;;) {
        if (cond())
            return true;
        if (deadline.hasExpired())
            return false;
        sleeper.Once();
    }
}

// Dispatches events for iMs milliseconds (to see that nothing more arrives).
inline void PumpEvents(int iMs)
{
    const QDeadlineTimer deadline(iMs);
    EventSleeper sleeper;
    while (!deadline.hasExpired())
        sleeper.Once();
}

} // namespace velmaro::test
