#include "core/common/WorkerThread.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cassert>
#include <chrono>
#include <utility>

namespace velmaro {

namespace {
// How long the worker waits awake for the answer to a report, and the owner for the next
// report of a streaming worker, before either goes to sleep.
constexpr long long KWorkerWaitNs = 200'000;
constexpr long long KOwnerWaitNs = 100'000;

std::atomic<unsigned long long> g_callsPosted{0};
std::atomic<long long> g_lastCallPostedNs{0};
std::atomic<long long> g_lastCallGapNs{0}; // between the last two reports

long long NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Owner's thread, just before its event loop sleeps: while a worker is streaming reports,
// the next one is usually a few microseconds away, and a sleeping thread takes far longer
// than that to wake. So wait for it awake, briefly.
void AwaitNextReport()
{
    const long long now = NowNs();
    if (g_lastCallGapNs.load(std::memory_order_relaxed) > KOwnerWaitNs
        || now - g_lastCallPostedNs.load(std::memory_order_relaxed) > 2 * KOwnerWaitNs)
        return; // reports are not streaming: a wait would only burn time
    const unsigned long long seen = g_callsPosted.load(std::memory_order_acquire);
    const long long until = now + KOwnerWaitNs;
    while (g_callsPosted.load(std::memory_order_acquire) == seen && NowNs() < until)
        std::this_thread::yield();
}

void HookOwnerThread()
{
    thread_local QPointer<QAbstractEventDispatcher> hooked;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || hooked == dispatcher)
        return;
    hooked = dispatcher;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                     &AwaitNextReport, Qt::DirectConnection);
}
} // namespace

// Lives on the owner's thread and is the context of every posted report: deleting it drops
// the reports still queued, and a report that runs after its worker let go finds no worker.
class TWorkerRelay : public QObject {
public:
    TWorkerThread *FWorker = nullptr;
    int FDepth = 0; // reports of this relay running right now (one may destroy the worker)

    // Runs fn unless the worker let go; returns whether the worker is still attached after it.
    bool Dispatch(const std::function<void()> &fn)
    {
        if (!FWorker)
            return false;
        FWorker->SyncWithWorker();
        ++FDepth;
        fn();
        --FDepth;
        return FWorker != nullptr;
    }
};

TWorkerThread::TWorkerThread() : FRelay(new TWorkerRelay)
{
    FRelay->FWorker = this;
}

TWorkerThread::~TWorkerThread()
{
    Stop();
}

void TWorkerThread::Start()
{
    HookOwnerThread();
    FThread = std::thread([this] { Run(); });
}

void TWorkerThread::Stop()
{
    assert(!FThread.joinable() || FThread.get_id() != std::this_thread::get_id());
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStop->store(true, std::memory_order_release);
    }
    FCond.notify_all();
    WakeForStop();
    if (FThread.joinable())
        FThread.join();
    if (FRelay) {
        FRelay->FWorker = nullptr;
        // A report of this relay may be on the stack (it led to this call): let it unwind.
        if (FRelay->FDepth > 0)
            FRelay->deleteLater();
        else
            delete FRelay;
        FRelay = nullptr;
    }
}

bool TWorkerThread::CallOnOwnerThread(std::function<void()> fn)
{
    unsigned long long serial = 0;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        if (IsStopRequested())
            return false;
        serial = ++FCallSerial;
    }
    // The relay is the context: were it deleted, the queued call would be dropped with it.
    TWorkerRelay *relay = FRelay;
    const long long postedNs = NowNs();
    g_lastCallGapNs.store(postedNs - g_lastCallPostedNs.exchange(postedNs, std::memory_order_relaxed),
                          std::memory_order_relaxed);
    QMetaObject::invokeMethod(
        relay,
        [relay, fn = std::move(fn), serial] {
            if (relay->Dispatch(fn))
                relay->FWorker->CallDone(serial);
        },
        Qt::QueuedConnection);
    g_callsPosted.fetch_add(1, std::memory_order_release);
    // The owner usually answers within tens of microseconds: waiting for it awake saves the
    // worker the sleep and wake-up that would otherwise double the cost of every report.
    const long long until = postedNs + KWorkerWaitNs;
    while (FCallDone.load(std::memory_order_acquire) < serial && !IsStopRequested()
           && NowNs() < until)
        std::this_thread::yield();
    std::unique_lock<std::mutex> lock(FMutex);
    FCond.wait(lock, [&] {
        return FCallDone.load(std::memory_order_acquire) >= serial || IsStopRequested();
    });
    return FCallDone.load(std::memory_order_acquire) >= serial && !IsStopRequested();
}

void TWorkerThread::CallDone(unsigned long long iSerial)
{
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FCallDone.store(iSerial, std::memory_order_release);
    }
    FCond.notify_all();
}

void TWorkerThread::PostToOwnerThread(std::function<void()> fn)
{
    {
        // Pairs with SyncWithWorker() in the report: what the job wrote is visible there.
        std::lock_guard<std::mutex> lock(FMutex);
        if (IsStopRequested())
            return;
    }
    TWorkerRelay *relay = FRelay;
    QMetaObject::invokeMethod(
        relay, [relay, fn = std::move(fn)] { relay->Dispatch(fn); }, Qt::QueuedConnection);
}

} // namespace velmaro
