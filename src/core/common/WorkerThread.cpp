#include "common/WorkerThread.h"

#include <QMetaObject>
#include <QObject>

#include <cassert>
#include <utility>

namespace velmaro {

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
    QMetaObject::invokeMethod(
        relay,
        [relay, fn = std::move(fn), serial] {
            if (relay->Dispatch(fn))
                relay->FWorker->CallDone(serial);
        },
        Qt::QueuedConnection);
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
