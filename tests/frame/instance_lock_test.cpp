// Who is first: what a killed instance leaves in place of its lock never blocks the next
// start, and a living holder is never joined by a second one.
#include "core/frame/CLInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QUuid>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

QString NewGuid()
{
    return QUuid::createUuid().toString();
}

void WriteLock(const QString &guid, const QByteArray &bytes)
{
    QFile file(InstanceLockFile(guid));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(InstanceLock, EmptyLockFileIsTakenOver)
{
    const QString guid = NewGuid();
    WriteLock(guid, QByteArray());
    TCLInstanceLock lock(guid);
    EXPECT_TRUE(lock.TryBecomeFirst(500));
}

TEST(InstanceLock, ProcessIdNowOfAnotherProgramIsTakenOver)
{
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    const QString guid = NewGuid();
    WriteLock(guid, QByteArray::number(other.processId()) + "\nvelmaro\n"
                        + QSysInfo::machineHostName().toUtf8() + "\n");
    TCLInstanceLock lock(guid);
    EXPECT_TRUE(lock.TryBecomeFirst(500));
    other.kill();
    other.waitForFinished();
}

TEST(InstanceLock, ProcessIdOfAnotherCopyThatDoesNotAnswerIsTakenOver)
{
    // The file names a living process of the same name (this test program) that holds no
    // lock on it: a killed instance's id reused by another copy.
    const QString guid = NewGuid();
    WriteLock(guid, QByteArray::number(QCoreApplication::applicationPid()) + "\n"
                        + QCoreApplication::applicationName().toUtf8() + "\n"
                        + QSysInfo::machineHostName().toUtf8() + "\n");
    TCLInstanceLock lock(guid);
    EXPECT_TRUE(lock.TryBecomeFirst(1000));
}

TEST(InstanceLock, LivingHolderIsNeverJoined)
{
    const QString guid = NewGuid();
    TCLInstanceLock first(guid);
    ASSERT_TRUE(first.TryBecomeFirst());
    // Not listening yet (still starting): the second waits, then gives up, never runs.
    TCLInstanceLock second(guid);
    EXPECT_FALSE(second.TryBecomeFirst(300));
    // Listening: the second knows at once.
    TCLInstanceServer server;
    ASSERT_TRUE(server.Listen(first.SocketName()));
    TCLInstanceLock third(guid);
    EXPECT_FALSE(third.TryBecomeFirst(300));
}

TEST(InstanceLock, LeftOverSocketDoesNotStopListening)
{
    const QString guid = NewGuid();
    // A socket file that nobody serves, as a killed instance leaves it.
    const QString path = InstanceSocketName(guid);
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import socket,sys; s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])"),
                                 path}),
              0);
    ASSERT_TRUE(QFileInfo::exists(path));
    TCLInstanceLock lock(guid);
    ASSERT_TRUE(lock.TryBecomeFirst(500));
    TCLInstanceServer server;
    EXPECT_TRUE(server.Listen(lock.SocketName()));
}

TEST(InstanceMessages, CopyDataTravelsAsUtf16)
{
    const QString text = QStringLiteral("Sóng ♫.txt");
    const QByteArray bytes = CopyDataBytes(text);
    EXPECT_EQ(bytes.size(), text.size() * 2);
    EXPECT_EQ(CopyDataText(bytes), text);
    EXPECT_EQ(CopyDataText(bytes + 'x'), text); // cbData / 2 characters
}

} // namespace
} // namespace velmaro
