// A song is never left cut short under its final name, even when the process writing it is
// killed at any moment.
#include "core/media/ID3v1.h"
#include "core/media/ID3v2.h"

#include "CliRunner.h"
#include "MediaTools.h"
#include "QtPrinters.h"
#include "TagTestFiles.h"
#include "TestEnv.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace velmaro;
using namespace velmaro::test;

namespace {

constexpr int KRounds = 15;

// Starts velmaro-cli with args, kills it with SIGKILL after a random delay of up to
// iMaxDelayMs (unless it has ended by then; 0: never killed); true when it ran to a normal end.
bool RunAndMaybeKill(const QStringList &args, int iMaxDelayMs)
{
    QProcess cli;
    StartProgram(cli, QStringLiteral("velmaro-cli"), args, EnvWith({}));
    if (!cli.waitForStarted(10000))
        return false;
    const int delay = iMaxDelayMs > 0 ? int(QRandomGenerator::global()->bounded(iMaxDelayMs)) : 120000;
    if (cli.waitForFinished(delay))
        return cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
    cli.kill();
    cli.waitForFinished(10000);
    return false;
}

// The audio between the tags.
QByteArray AudioOf(const QString &strFile)
{
    const QByteArray bytes = ReadBytes(strFile);
    TID3v2 v2;
    TID3v1 v1;
    v2.ReadFromFile(strFile);
    v1.ReadFromFile(strFile);
    const qsizetype from = v2.Exists() ? v2.Size() : 0;
    const qsizetype to = bytes.size() - (v1.Exists() ? 128 : 0);
    return bytes.mid(from, to - from);
}

TEST(KillDuringWrite, TagRewriteLeavesTheOldOrTheNewSong)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("song.mp3"));
    const QByteArray audio = FakeAudio(24 << 20);   // large enough to be caught mid-copy
    ASSERT_TRUE(WriteBytes(file, audio));
    QString title = QStringLiteral("Start");
    ASSERT_TRUE(RunAndMaybeKill({QStringLiteral("tags"), QStringLiteral("--title"), title, file}, 0));
    int completed = 0;
    for (int round = 0; round < KRounds; ++round) {
        const QString next = QStringLiteral("Round %1").arg(round);
        const bool done = RunAndMaybeKill({QStringLiteral("tags"), QStringLiteral("--title"), next, file}, 250);
        ASSERT_TRUE(QFileInfo::exists(file)) << "round " << round;
        ASSERT_EQ(AudioOf(file), audio) << "round " << round;
        TID3v2 v2;
        ASSERT_TRUE(v2.ReadFromFile(file));
        if (done) {
            EXPECT_EQ(v2.Title(), next);
            ++completed;
        } else {
            EXPECT_TRUE(v2.Title() == title || v2.Title() == next) << v2.Title().toStdString();
        }
        title = v2.Title();
    }
    std::cout << "rounds completed before the kill: " << completed << " of " << KRounds << "\n";
}

TEST(KillDuringWrite, ConversionLeavesNoFileOrTheOldOne)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.m4a"));
    ASSERT_TRUE(MakeMedia(source, QStringLiteral("m4a"), 30.0));
    const QString fresh = dir.filePath(QStringLiteral("fresh.mp3"));
    const QString old = dir.filePath(QStringLiteral("old.mp3"));
    ASSERT_TRUE(WriteBytes(old, "the previous song"));
    int completed = 0;
    for (int round = 0; round < KRounds; ++round) {
        const QString target = round % 2 ? old : fresh;
        const bool hadOld = QFileInfo::exists(target);
        const QByteArray before = ReadBytes(target);
        const bool done = RunAndMaybeKill({QStringLiteral("convert"), source, target}, 1200);
        const QByteArray after = ReadBytes(target);
        // Killed between the rename and its exit, the process has still made the whole song.
        const bool complete = QFileInfo::exists(target) && (!hadOld || after != before);
        if (done || complete) {
            completed += done;
            const TProbe probe = Probe(target);
            EXPECT_NEAR(probe.Duration, 30.0, 0.1) << "round " << round;
            QFile::remove(target);
            if (target == old)
                WriteBytes(old, "the previous song");
        } else if (hadOld) {
            EXPECT_EQ(after, before) << "round " << round;
        } else {
            EXPECT_FALSE(QFileInfo::exists(target)) << "round " << round;
        }
    }
    std::cout << "conversions completed before the kill: " << completed << " of " << KRounds << "\n";
}

} // namespace
