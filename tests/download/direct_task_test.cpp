// Tasks against a server we did not write (python3 -m http.server): a plain file fetch, the
// fixed-address redirect step and a missing file; and the video id that the video-site step
// takes from a service address that does not answer.
#include "EventWait.h"
#include "HttpTestServers.h"

#include "core/download/MultiDownloader.h"
#include "core/download/TaskFetch.h"
#include "core/download/YoutubeFLVGet.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmaro;
using namespace velmaro::test;

namespace {

class DirectTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        BypassProxyForLoopback();
        QByteArray media(300000, '\0');
        for (char &c : media)
            c = char(QRandomGenerator::global()->bounded(256));
        QFile file(served.filePath(QStringLiteral("song.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(media);
        file.close();
        QFile page(served.filePath(QStringLiteral("service.txt")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("see the media address");
        page.close();
        ASSERT_TRUE(server.Start(served.path()));
        QObject::connect(&manager, &TMultiDownloader::OnStateChanged, &manager,
                         [this](int, EDownloadState state) { states.append(state); });
        QObject::connect(&manager, &TMultiDownloader::OnProgress, &manager,
                         [this](quint32, quint32, quint32 readed) {
                             ++progress;
                             lastReaded = readed;
                         });
    }

    TDownloadItem *Add(const QString &strPath, bool bRedirect, const QString &strRedirectURL)
    {
        const QString target = out.filePath(QStringLiteral("task%1.mtd").arg(manager.DownloadList().ItemCount()));
        EXPECT_TRUE(manager.Append(server.BaseUrl() + strPath, target, bRedirect, KDirect, strRedirectURL));
        return manager.DownloadList().Items(manager.DownloadList().ItemCount() - 1);
    }

    bool Ended(const TDownloadItem *item) const
    {
        return item->DownloadState() == KFinished || item->DownloadState() == KFailed;
    }

    QTemporaryDir served, out;
    TPythonFileServer server;
    TMultiDownloader manager;
    QList<EDownloadState> states;
    int progress = 0;
    quint32 lastReaded = 0;
};

} // namespace

TEST_F(DirectTasks, FetchesAFileAsItIs)
{
    TDownloadItem *item = Add(QStringLiteral("/song.bin"), false, QString());
    manager.Resume();
    ASSERT_TRUE(WaitFor([&] { return Ended(item); }, 20000));
    EXPECT_EQ(item->DownloadState(), KFinished);
    EXPECT_EQ(QFileInfo(item->FileName).size(), 300000);
    // Reported at a pace rather than per chunk: the start, and the whole file at the end.
    EXPECT_GE(progress, 2);
    EXPECT_EQ(lastReaded, 300000u);
    EXPECT_EQ(states.first(), KBeforeConnecting);
    EXPECT_EQ(states.last(), KFinished);
}

TEST_F(DirectTasks, TheFixedAddressStepFetchesTheMediaAfterTheServicePage)
{
    TDownloadItem *item = Add(QStringLiteral("/service.txt"), true, server.BaseUrl() + QStringLiteral("/song.bin"));
    manager.Resume();
    ASSERT_TRUE(WaitFor([&] { return Ended(item); }, 20000));
    EXPECT_EQ(item->DownloadState(), KFinished);
    EXPECT_EQ(item->ResultString, QStringLiteral("see the media address"));
    EXPECT_EQ(item->URL(), server.BaseUrl() + QStringLiteral("/song.bin"));
    EXPECT_EQ(QFileInfo(item->FileName).size(), 300000);
    EXPECT_EQ(states, (QList<EDownloadState>{KBeforeConnecting, KDownloading, KBeforeConnecting, KDownloading, KFinished}));
}

TEST_F(DirectTasks, AMissingFileFailsItsTask)
{
    TDownloadItem *item = Add(QStringLiteral("/nothing.bin"), false, QString());
    manager.Resume();
    ASSERT_TRUE(WaitFor([&] { return Ended(item); }, 20000));
    EXPECT_EQ(item->DownloadState(), KFailed) << "the server's error page is not the media";
    EXPECT_FALSE(QFile::exists(item->FileName)) << "nor is it kept";
}

// The download manager's fetches keep to the limits they are made with: a media answer that
// goes on without a length stops at the cap, and its task keeps nothing.
TEST(LimitedTasks, EndlessMediaStopsAtTheCapAndLeavesNothing)
{
    TMisbehavingServer server;
    ASSERT_TRUE(server.Start());
    TFetchLimits limits;
    limits.MaxMediaBytes = 200000;
    TMultiDownloader manager(nullptr, HttpTaskFetchFactory(limits));
    quint32 most = 0;
    QObject::connect(&manager, &TMultiDownloader::OnProgress, &manager,
                     [&most](quint32, quint32, quint32 readed) { most = std::max(most, readed); });
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("endless.mtd"));
    ASSERT_TRUE(manager.Append(server.BaseUrl() + QStringLiteral("/endless"), target, false, KDirect, QString()));
    TDownloadItem *item = manager.DownloadList().Items(0);
    manager.Resume();
    ASSERT_TRUE(WaitFor([&] { return item->DownloadState() == KFailed || item->DownloadState() == KFinished; }, 20000));
    EXPECT_EQ(item->DownloadState(), KFailed);
    EXPECT_LE(most, 200000u);
    EXPECT_TRUE(QDir(out.path()).isEmpty(QDir::Files | QDir::Hidden));
}

// The video-site step takes the video id from the service address: everything after its first
// "=", or the whole address without one. The service address need not answer for that.
struct TIdCase {
    const char *name;
    const char *address;
    const char *id;
};

class TaskVideoId : public ::testing::TestWithParam<TIdCase> {};

TEST_P(TaskVideoId, ComesFromTheServiceAddress)
{
    // Nobody listens on port 9: the service page and the watch page fail at once.
    TMultiDownloader manager;
    QStringList asked;
    manager.OnBeforeFlvGet = [&asked](TYoutubeFLVGet *resolver) {
        asked << resolver->YoutubeID;
        resolver->Method = KFromWatch2;
        resolver->YoutubeWatchURI = QStringLiteral("http://127.0.0.1:9/watch?v=");
    };
    QTemporaryDir out;
    ASSERT_TRUE(manager.Append(QString::fromUtf8(GetParam().address), out.filePath(QStringLiteral("t.mtd")), true,
                               KYouTube, QString()));
    TDownloadItem *item = manager.DownloadList().Items(0);
    manager.Resume();
    ASSERT_TRUE(WaitFor([&] { return item->DownloadState() == KFailed; }, 20000));
    EXPECT_EQ(asked, QStringList{QString::fromUtf8(GetParam().id)});
    EXPECT_EQ(item->YouTubeId(), QString::fromUtf8(GetParam().id));
}

INSTANTIATE_TEST_SUITE_P(Addresses, TaskVideoId,
                         ::testing::Values(TIdCase{"LastParameter", "http://127.0.0.1:9/d?v=abc", "abc"},
                                           TIdCase{"AfterTheFirstEquals", "http://127.0.0.1:9/d?x=1&v=abc", "1&v=abc"},
                                           TIdCase{"NoEqualsSign", "http://127.0.0.1:9/abc", "http://127.0.0.1:9/abc"}),
                         [](const auto &info) { return std::string(info.param.name); });
