// Task list files from arbitrary bytes: loading must not crash or stall, and what is saved
// again loads back to the same tasks.
#include "core/download/MultiDownloader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

using namespace velmaro;

namespace {
// The process id in the name keeps parallel fuzzing processes from sharing files.
QString TempFile(const char *name)
{
    return QDir::temp().filePath(QStringLiteral("tasklist_fuzz_%1_").arg(::getpid()) + QString::fromLatin1(name));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The paths are computed once per process, and each input truncates and overwrites the same
    // file.
    static const QString input = TempFile("in.sav");
    static const QString output = TempFile("out.sav");
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    // Removing the old output ensures the second load reads only this round's save.
    QFile::remove(output);

    TMultiDownloader first;
    first.SetMaxTasks(0);
    first.DownloadList().LoadFromFile(input);
    // Any list that loads must also save.
    if (!first.DownloadList().SaveToFile(output))
        std::abort();
    TMultiDownloader second;
    second.SetMaxTasks(0);
    second.DownloadList().LoadFromFile(output);
    const TDownloadList &a = first.DownloadList();
    const TDownloadList &b = second.DownloadList();
    if (a.ItemCount() != b.ItemCount())
        std::abort();
    for (int i = 0; i < a.ItemCount(); ++i) {
        // Tasks must come back in the same order, with the same state, key, file name and redirect
        // options.
        if (a.Items(i)->DownloadState() != b.Items(i)->DownloadState() || a.Key(i) != b.Key(i)
            || a.Items(i)->FileName != b.Items(i)->FileName
            || !(a.Items(i)->OrgRedirectOptions == b.Items(i)->OrgRedirectOptions))
            std::abort();
    }
    return 0;
}
