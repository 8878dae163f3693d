// The real program started at log-on (-a, as its autostart entry does) against the stand-in
// site, with a notification server of the test's own on a bus of the test's own: no window
// comes up (the offscreen desktop has no tray, so it is minimised), the tasks an earlier run
// left are restored and continued as the options say, the finished song and the one that
// could not be made reach the desktop as notices with the site's titles made plain, and a
// click on a notice opens the download list.
#include "EventWait.h"
#include "MediaTools.h"
#include "NextStartSuite.h"
#include "NotificationServer.h"
#include "PrivateBus.h"
#include "TestEnv.h"
#include "VelmaroProcess.h"

#include "core/download/DownloadItem.h"
#include "core/download/DownloadList.h"
#include "core/download/DownloadSession.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskIntake.h"
#include "core/song/UrlInfo.h"
#include "core/frame/CLSettings.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace velmaro::test {
namespace {

class LogOnStart : public NextStartSuite {
protected:
    static void SetUpTestSuite() { StartSuite({}, QStringLiteral("log-on-program")); }

    EDownloadState StoredState(int iIndex) const
    {
        TDownloadList list;
        list.LoadFromFile(FListFile);
        return list.Items(iIndex) ? list.Items(iIndex)->DownloadState() : KNone;
    }
    static TUrlInfo Song(const SiteSong &song, const QString &strTitle)
    {
        return NextStartSuite::Song(song, strTitle, QStringLiteral("Log-on"));
    }
};

TEST_F(LogOnStart, HiddenStartContinuesTheTasksAndTheirNoticesReachTheDesktop)
{
    const QList<SiteSong> catalog = ReadSiteCatalog();
    ASSERT_GE(catalog.size(), 2);
    const QString music = FDir.filePath(QStringLiteral("Music"));
    const QString song = QDir(music).filePath(QStringLiteral("Loud and Clear.mp3"));
    // A save folder that is a plain file: that song cannot be made.
    QFile blocker(FDir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    QueueForNextStart({{Song(catalog.at(0), QStringLiteral("<b>Loud</b> & Clear")), song},
                       {Song(catalog.at(1), QStringLiteral("Nowhere <i>at all</i>")),
                        FDir.filePath(QStringLiteral("blocker/Nowhere.mp3"))}});
    ASSERT_EQ(StoredState(0), KReady);

    PrivateBus bus;
    QString error;
    ASSERT_TRUE(bus.Start(&error)) << error.toStdString();
    FakeNotificationServer server;
    ASSERT_TRUE(server.Serve(QDBusConnection::connectToBus(bus.Address(), QStringLiteral("log-on-notices"))));

    VelmaroProcess velmaro({QStringLiteral("-a")});
    velmaro.SetEnv(QStringLiteral("VELMARO_PROGRAM_DIR"), FProgram);
    velmaro.SetEnv(QStringLiteral("VELMARO_USER_DATA_DIR"), FDir.filePath(QStringLiteral("user")));
    velmaro.SetEnv(QStringLiteral("VELMARO_COMMON_DATA_DIR"), FDir.filePath(QStringLiteral("common")));
    velmaro.SetEnv(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
    velmaro.UseRuntimeDir(FDir.filePath(QStringLiteral("run")));
    velmaro.Start();
    ASSERT_TRUE(velmaro.WaitForLine(QStringLiteral("velmaro: started minimised"))) << velmaro.Errors().toStdString();

    // The list was restored and its tasks started while no window was shown.
    ASSERT_TRUE(WaitFor([&] { return StoredState(0) == KFinished && QFileInfo::exists(song); }, 60000))
        << velmaro.Errors().toStdString();
    const auto notice = [&](const QString &strSummary) -> const FakeNotificationServer::Call * {
        for (const FakeNotificationServer::Call &call : std::as_const(server.Calls))
            if (call.Summary == strSummary)
                return &call;
        return nullptr;
    };
    const QString ready = QStringLiteral("Songs are ready"), failed = QStringLiteral("A song could not be downloaded");
    ASSERT_TRUE(WaitFor([&] { return notice(ready) && notice(failed); }, 20000)) << velmaro.Errors().toStdString();
    EXPECT_EQ(notice(ready)->Body, QStringLiteral("Downloaded: &lt;b&gt;Loud&lt;/b&gt; &amp; Clear"));
    EXPECT_TRUE(notice(failed)->Body.startsWith(QStringLiteral("Nowhere &lt;i&gt;at all&lt;/i&gt;: ")))
        << notice(failed)->Body.toStdString();
    EXPECT_EQ(notice(ready)->Hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("velmaro"));
    EXPECT_EQ(server.Calls.size(), 2);

    server.Click(notice(failed)->Id);
    EXPECT_TRUE(velmaro.WaitForLine(QStringLiteral("velmaro: download list shown for a notice")));

    VelmaroProcess stop({QStringLiteral("-s")});
    stop.SetEnv(QStringLiteral("VELMARO_PROGRAM_DIR"), FProgram);
    stop.SetEnv(QStringLiteral("VELMARO_USER_DATA_DIR"), FDir.filePath(QStringLiteral("user")));
    stop.SetEnv(QStringLiteral("VELMARO_COMMON_DATA_DIR"), FDir.filePath(QStringLiteral("common")));
    stop.UseRuntimeDir(FDir.filePath(QStringLiteral("run")));
    stop.Start();
    ASSERT_TRUE(stop.WaitForExit());
    ASSERT_TRUE(velmaro.WaitForExit());
    EXPECT_EQ(velmaro.ExitCode(), 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("log-on-notices"));
}

} // namespace
} // namespace velmaro::test
