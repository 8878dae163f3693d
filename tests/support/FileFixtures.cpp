#include "FileFixtures.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

#include <gtest/gtest.h>

namespace velmaro::test {

void WriteBytes(const QString &strPath, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(strPath).absolutePath());
    QFile file(strPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << strPath.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString &strPath)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QString MakeTempFolder(const QString &strHint)
{
    static std::atomic<int> counter{0};
    const QString path = IsolatedRoot() + QStringLiteral("/fixture-") + strHint
                         + QLatin1Char('-') + QString::number(++counter);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

} // namespace velmaro::test
