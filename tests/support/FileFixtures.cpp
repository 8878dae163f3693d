/*
 * Whole-file reads and writes, plus scratch folders under the isolated root. A failed write is
 * reported to GoogleTest as a non-fatal failure, so the test goes on.
 */
#include "FileFixtures.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

#include <gtest/gtest.h>

namespace velmaro::test {

bool WriteBytes(const QString &strPath, const QByteArray &bytes)
{
    // Parent folders are made first. Truncate drops any older, longer content.
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << strPath.toStdString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        ADD_FAILURE() << "cannot write all of " << strPath.toStdString();
        return false;
    }
    return true;
}

QByteArray ReadBytes(const QString &strPath)
{
    QFile file(strPath);
    // A missing file and an empty one both give an empty array.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString MakeTempFolder(const QString &strHint)
{
    // The counter is per process, so hint "dl" gives fixture-dl-1, then fixture-dl-2. A folder of
    // that name left from an earlier run is removed first.
    static std::atomic<int> counter{0};
    const QString path = IsolatedRoot() + QStringLiteral("/fixture-") + strHint
                         + QLatin1Char('-') + QString::number(++counter);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

} // namespace velmaro::test
