#pragma once

#include <QString>

#include <memory>

class QLockFile;

// One process at a time works on the task list file: a lock file beside it. A lock left by a
// process that was killed is taken over.
namespace velmaro {

class TTaskListLock {
public:
    explicit TTaskListLock(const QString &strListFile);
    ~TTaskListLock();
    TTaskListLock(const TTaskListLock &) = delete;
    TTaskListLock &operator=(const TTaskListLock &) = delete;

    // False when another running process holds the list.
    bool TryLock();
    void Unlock();
    // The process id of the holder after a failed TryLock (0 when unknown).
    qint64 HolderPid() const { return FHolderPid; }
    // The holder's program name ("velmaro", "velmaro-cli") after a failed TryLock, or empty.
    const QString &HolderProgram() const { return FHolderProgram; }
    // After a failed TryLock: true when another process holds the list, false when the lock
    // file could not be made at all (a folder that cannot be written).
    bool HeldByOther() const { return FHeldByOther; }

private:
    std::unique_ptr<QLockFile> FLock;
    qint64 FHolderPid = 0;
    QString FHolderProgram;
    bool FHeldByOther = false;
};

} // namespace velmaro
