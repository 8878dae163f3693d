// The player on the session bus, driven as the desktop drives it: the real program on a bus
// of the test's own, Debian's playerctl playing, pausing, seeking and moving through the
// songs, and every change announced with PropertiesChanged. Without a bus the program runs
// as before.
#include <algorithm>
#include "EventWait.h"
#include "FileFixtures.h"
#include "MediaTools.h"
#include "PrivateBus.h"
#include "SiteSuite.h"
#include "VelmaroProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace velmaro::test {

// Every PropertiesChanged of the player interface, in order.
class PropertiesRecorder : public QObject {
    Q_OBJECT
public:
    QList<QVariantMap> Changes;
    QStringList Values(const QString &strName) const
    {
        QStringList out;
        for (const QVariantMap &change : Changes)
            if (change.contains(strName))
                out << change.value(strName).toString();
        return out;
    }
public slots:
    void Changed(const QString &strInterface, const QVariantMap &changed, const QStringList &)
    {
        if (strInterface == QStringLiteral("org.mpris.MediaPlayer2.Player"))
            Changes << changed;
    }
};

namespace {

const QString kReady = QStringLiteral("velmaro: first page loaded");
const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.velmaro");

class MprisTest : public SiteSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SiteUp());
        FProgram = MakeTempFolder(QStringLiteral("program"));
        FRuntime = MakeTempFolder(QStringLiteral("runtime"));
        ASSERT_TRUE(MakeSiteProgramFolder(*FSite, FProgram));
    }
    void Prepare(VelmaroProcess &process, const QString &strBusAddress)
    {
        process.SetEnv(QStringLiteral("VELMARO_PROGRAM_DIR"), FProgram);
        process.SetEnv(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), strBusAddress);
        process.UseRuntimeDir(FRuntime);
    }
    // playerctl on the test's bus, for the program's player; its printed answer.
    QString Ctl(const QStringList &args)
    {
        QProcess ctl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), FBus.Address());
        ctl.setProcessEnvironment(env);
        ctl.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), QStringLiteral("velmaro")} + args);
        if (!ctl.waitForFinished(20000)) {
            ADD_FAILURE() << "playerctl did not finish: " << args.join(u' ').toStdString();
            ctl.kill();
            ctl.waitForFinished();
        }
        return QString::fromUtf8(ctl.readAllStandardOutput()).trimmed();
    }
    bool WaitForCtl(const QStringList &args, const std::function<bool(const QString &)> &check, int iTimeoutMs = 20000)
    {
        return WaitFor([&] { return check(Ctl(args)); }, iTimeoutMs);
    }
    double Position() { return Ctl({QStringLiteral("position")}).toDouble(); }

    QString FProgram, FRuntime;
    PrivateBus FBus;
};

QStringList MiraLaneTitles()
{
    QStringList titles;
    for (const SiteSong &song : ReadSiteCatalog())
        if (song.FArtist == QStringLiteral("Mira Lane"))
            titles << song.FTitle;
    return titles;
}

TEST_F(MprisTest, PlayerctlDrivesThePlayerAndEachChangeIsAnnounced)
{
    QString error;
    ASSERT_TRUE(FBus.Start(&error)) << error.toStdString();
    QDBusConnection bus = QDBusConnection::connectToBus(FBus.Address(), QStringLiteral("mpris-test"));
    ASSERT_TRUE(bus.isConnected());
    PropertiesRecorder recorder;
    ASSERT_TRUE(bus.connect(QString(), QStringLiteral("/org/mpris/MediaPlayer2"),
                            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                            &recorder, SLOT(Changed(QString, QVariantMap, QStringList))));

    VelmaroProcess velmaro({QStringLiteral("Mira Lane")});
    Prepare(velmaro, FBus.Address());
    velmaro.Start();
    ASSERT_TRUE(velmaro.WaitForLine(kReady)) << velmaro.Errors().toStdString();
    ASSERT_TRUE(WaitFor([&] { return bus.interface()->isServiceRegistered(kBusName).value(); }, 30000));

    // Play with nothing chosen plays the first song of the result list, as the page's button does.
    // One Play at a time: a second one before the first song has come would ask for it anew.
    bool started = false;
    for (int attempt = 0; attempt < 4 && !started; ++attempt) {
        Ctl({QStringLiteral("play")});
        started = WaitForCtl({QStringLiteral("status")}, [](const QString &v) { return v == QStringLiteral("Playing"); }, 10000);
    }
    ASSERT_TRUE(started);
    const QStringList titles = MiraLaneTitles();
    const QString first = Ctl({QStringLiteral("metadata"), QStringLiteral("title")});
    EXPECT_TRUE(titles.contains(first)) << first.toStdString();
    EXPECT_EQ(Ctl({QStringLiteral("metadata"), QStringLiteral("artist")}), QStringLiteral("Mira Lane"));
    EXPECT_TRUE(WaitForCtl({QStringLiteral("metadata"), QStringLiteral("mpris:length")},
                           [](const QString &v) { return v.toLongLong() > 1000000; }));
    // playerctl prints an object path quoted.
    const QString trackId = Ctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")}).remove(u'\'');
    EXPECT_TRUE(trackId.startsWith(QStringLiteral("/org/velmaro/track/"))) << trackId.toStdString();
    // Between the page's reports the position is reckoned on from the last one, and a report
    // after a stall can set it back a little: once past a second is what counts.
    bool pastASecond = false;
    EXPECT_TRUE(WaitFor([&] { return pastASecond = pastASecond || Position() > 1.0; }, 20000));

    Ctl({QStringLiteral("pause")});
    EXPECT_TRUE(WaitForCtl({QStringLiteral("status")}, [](const QString &v) { return v == QStringLiteral("Paused"); }));
    Ctl({QStringLiteral("position"), QStringLiteral("3")});
    EXPECT_TRUE(WaitFor([&] { const double p = Position(); return p > 2.5 && p < 3.5; }, 10000));
    Ctl({QStringLiteral("position"), QStringLiteral("1-")});
    EXPECT_TRUE(WaitFor([&] { const double p = Position(); return p > 1.5 && p < 2.5; }, 10000));
    Ctl({QStringLiteral("play-pause")});
    EXPECT_TRUE(WaitForCtl({QStringLiteral("status")}, [](const QString &v) { return v == QStringLiteral("Playing"); }));

    Ctl({QStringLiteral("next")});
    ASSERT_TRUE(WaitForCtl({QStringLiteral("metadata"), QStringLiteral("title")},
                           [&](const QString &v) { return !v.isEmpty() && v != first; }, 30000));
    const QString second = Ctl({QStringLiteral("metadata"), QStringLiteral("title")});
    EXPECT_TRUE(titles.contains(second)) << second.toStdString();
    Ctl({QStringLiteral("previous")});
    EXPECT_TRUE(WaitForCtl({QStringLiteral("metadata"), QStringLiteral("title")},
                           [&](const QString &v) { return v == first; }, 30000));

    Ctl({QStringLiteral("volume"), QStringLiteral("0.5")});
    EXPECT_TRUE(WaitForCtl({QStringLiteral("volume")}, [](const QString &v) { return qAbs(v.toDouble() - 0.5) < 0.01; }));
    Ctl({QStringLiteral("stop")});
    EXPECT_TRUE(WaitForCtl({QStringLiteral("status")}, [](const QString &v) { return v == QStringLiteral("Stopped"); }));

    // A stop that came while the song's stream was still looked up holds when the stream comes.
    EXPECT_TRUE(WaitForCtl({QStringLiteral("metadata"), QStringLiteral("mpris:length")},
                           [](const QString &v) { return v.toLongLong() > 1000000; }));
    EXPECT_EQ(Ctl({QStringLiteral("status")}), QStringLiteral("Stopped"));

    // Each change came as a signal, in the order it happened, the stop last.
    const auto lastStatus = [&] {
        const QStringList s = recorder.Values(QStringLiteral("PlaybackStatus"));
        return s.isEmpty() ? QString() : s.last();
    };
    const auto volumeSet = [&] {
        const QStringList v = recorder.Values(QStringLiteral("Volume"));
        return std::any_of(v.begin(), v.end(), [](const QString &s) { return qAbs(s.toDouble() - 0.5) < 0.01; });
    };
    EXPECT_TRUE(WaitFor([&] { return lastStatus() == QStringLiteral("Stopped") && volumeSet(); }, 5000))
        << recorder.Values(QStringLiteral("PlaybackStatus")).join(u',').toStdString() << " / "
        << recorder.Values(QStringLiteral("Volume")).join(u',').toStdString();
    // Only the program's own player is on the bus: the engine announces nothing of its own.
    for (const QString &name : bus.interface()->registeredServiceNames().value())
        EXPECT_FALSE(name.startsWith(QStringLiteral("org.mpris.")) && name != kBusName) << name.toStdString();
    const QStringList statuses = recorder.Values(QStringLiteral("PlaybackStatus"));
    const qsizetype playing = statuses.indexOf(QStringLiteral("Playing"));
    const qsizetype paused = statuses.indexOf(QStringLiteral("Paused"), playing);
    EXPECT_GE(playing, 0) << statuses.join(u',').toStdString();
    EXPECT_GT(paused, playing) << statuses.join(u',').toStdString();
    EXPECT_GT(statuses.indexOf(QStringLiteral("Playing"), paused), paused) << statuses.join(u',').toStdString();
    EXPECT_GE(recorder.Values(QStringLiteral("Metadata")).size(), 3); // first, next, previous

    // Quit is the program's Exit.
    QDBusMessage quit = QDBusMessage::createMethodCall(kBusName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                       QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Quit"));
    bus.call(quit);
    ASSERT_TRUE(velmaro.WaitForExit(30000));
    EXPECT_EQ(velmaro.ExitCode(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-test"));
}

TEST_F(MprisTest, WithoutASessionBusTheProgramRunsAsBefore)
{
    const QString noBus = QStringLiteral("unix:path=") + MakeTempFolder(QStringLiteral("nobus")) + QStringLiteral("/bus");
    VelmaroProcess velmaro({QStringLiteral("Mira Lane")});
    Prepare(velmaro, noBus);
    velmaro.Start();
    ASSERT_TRUE(velmaro.WaitForLine(kReady)) << velmaro.Errors().toStdString();
    ASSERT_TRUE(velmaro.WaitForLine(QStringLiteral("velmaro: command parameter Mira Lane")));
    VelmaroProcess stop({QStringLiteral("-s")});
    Prepare(stop, noBus);
    stop.Start();
    ASSERT_TRUE(stop.WaitForExit());
    ASSERT_TRUE(velmaro.WaitForExit());
    EXPECT_EQ(velmaro.ExitCode(), 0);
    EXPECT_EQ(velmaro.TerminalText().toStdString(), "");
}

} // namespace
} // namespace velmaro::test

#include "mpris_test.moc"
