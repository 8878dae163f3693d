#include "core/download/TaskListLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace velmaro {

TTaskListLock::TTaskListLock(const QString &strListFile)
    : FLock(std::make_unique<QLockFile>(strListFile + QStringLiteral(".lock")))
{
    // Held for as long as the program runs: age alone never makes it stale, only a holder
    // that no longer exists does.
    FLock->setStaleLockTime(0);
}

TTaskListLock::~TTaskListLock() = default;

bool TTaskListLock::TryLock()
{
    QDir().mkpath(QFileInfo(FLock->fileName()).absolutePath());
    if (FLock->tryLock(0))
        return true;
    FHeldByOther = FLock->error() == QLockFile::LockFailedError;
    QString host;
    if (!FLock->getLockInfo(&FHolderPid, &host, &FHolderProgram)) {
        FHolderPid = 0;
        FHolderProgram.clear();
    }
    return false;
}

void TTaskListLock::Unlock()
{
    FLock->unlock();
}

} // namespace velmaro
