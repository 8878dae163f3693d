#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One job on a thread of its own that reports to the thread which created it (the owner's
// thread, normally the main thread) through that thread's event loop.
//
// The owner stops the job by destroying the object (or calling Stop()): the job is asked to
// stop, every wait inside it is woken, and the thread is joined. From then on nothing the job
// posted reaches the owner, even a report that is already queued. That is what lets an owner
// be destroyed while its worker runs without ever being called back.
namespace velmaro {

class TWorkerRelay;

class TWorkerThread {
public:
    TWorkerThread();
    virtual ~TWorkerThread();
    TWorkerThread(const TWorkerThread &) = delete;
    TWorkerThread &operator=(const TWorkerThread &) = delete;

    // Owner's thread. Asks the job to stop, wakes it, waits for the thread to end and drops
    // every pending report. Quick: the job's waits are all interruptible. Idempotent.
    // A subclass calls this first in its own destructor, before its members go away.
    void Stop();

    // Any thread.
    bool IsStopRequested() const { return FStop->load(std::memory_order_acquire); }

    // The stop flag, for a report that must check it after a handler may have destroyed the
    // worker: the flag outlives the worker and is set once the worker is stopped.
    using TStopToken = std::shared_ptr<const std::atomic<bool>>;
    TStopToken StopToken() const { return FStop; }

protected:
    // Starts Run() on the new thread; call once, as the last step of the subclass constructor.
    void Start();

    // Worker thread: the job.
    virtual void Run() = 0;

    // Called on the owner's thread right after the stop flag is set, to cut a blocking call
    // short (for example a network transfer). Must be thread-safe against Run().
    virtual void WakeForStop() {}

    // Worker thread: runs fn on the owner's thread and waits until it has returned. False
    // when the job was stopped first (fn may then not have run, and never runs later). fn
    // must capture by value or use members only: it may run after this call returned false.
    bool CallOnOwnerThread(std::function<void()> fn);

    // Worker thread: runs fn later on the owner's thread unless the worker is stopped first.
    void PostToOwnerThread(std::function<void()> fn);

    // Owner's thread, inside a reported call: makes everything the job wrote before posting
    // visible to the owner (a lock hand-over that also race checkers understand).
    void SyncWithWorker() { std::lock_guard<std::mutex> lock(FMutex); }

private:
    friend class TWorkerRelay;
    void CallDone(unsigned long long iSerial);

    std::thread FThread;
    const std::shared_ptr<std::atomic<bool>> FStop = std::make_shared<std::atomic<bool>>(false);
    std::mutex FMutex;
    std::condition_variable FCond;
    unsigned long long FCallSerial = 0; // guarded by FMutex
    // Written under FMutex; atomic as well so that the hand-over back to the worker is an
    // explicit release/acquire pair, which race checkers see through any condition variable.
    std::atomic<unsigned long long> FCallDone{0};
    TWorkerRelay *FRelay = nullptr;     // owner's thread
};

} // namespace velmaro
