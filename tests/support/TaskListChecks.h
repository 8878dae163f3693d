#pragma once

#include "core/download/DownloadItem.h"
#include "core/download/DownloadList.h"

// What the download suites ask of a task list.
namespace velmaro::test {

// Every task has ended, fetched or failed (an empty list too).
inline bool AllTasksEnded(const TDownloadList &list)
{
    for (int i = 0; i < list.ItemCount(); ++i) {
        const EDownloadState state = list.Items(i)->DownloadState();
        if (state != KFinished && state != KFailed)
            return false;
    }
    return true;
}

} // namespace velmaro::test
