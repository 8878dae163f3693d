// velmaro-cli tasks: the saved task list, one line per task, without starting anything.
#include "app/cli/CliCommand.h"
#include "app/cli/TaskListCli.h"

#include "core/common/NameValueList.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskListLock.h"

namespace velmaro::cli {
namespace {

int RunTasks(const QStringList &args)
{
    if (!args.isEmpty()) {
        Err(QStringLiteral("usage: velmaro-cli tasks"));
        return 2;
    }
    // Reading needs no lock, as the file is only ever replaced whole; the holder of the list
    // saves it about a second after each change, so the user is told that this may lag.
    const QString listFile = TaskListFileName();
    TTaskListLock lock(listFile);
    if (lock.TryLock())
        lock.Unlock();
    else if (lock.HeldByOther())
        Err(QStringLiteral("velmaro-cli: the task list is in use by %1 (process %2); "
                           "showing it as last saved")
                .arg(lock.HolderProgram().isEmpty() ? QStringLiteral("another Velmaro program") : lock.HolderProgram())
                .arg(lock.HolderPid()));
    TMultiDownloader manager;
    TDownloadList &list = manager.DownloadList();
    list.LoadFromFile(listFile);
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TDownloadItem *item = list.Items(i);
        Out(QString::number(i) + u'\t' + QString::number(int(item->DownloadState())) + u'\t'
            + Field(item->Comment.Value(QStringLiteral("Title"))) + u'\t'
            + Field(item->Comment.Value(QStringLiteral("SavePath"))));
    }
    return 0;
}

const CliCommand cmd("tasks", "tasks                 print the saved task list: index, state, title, save path",
                     RunTasks);

} // namespace
} // namespace velmaro::cli
