// The page fetcher and the download task build their requests through one builder: each keeps
// its own rule for the reload request on a secure link.
#include "core/download/HttpDownloadThread.h"
#include "core/net/SingleDownloader.h"

#include "FetchFixture.h"

#include <QDir>
#include <QFile>

#include <memory>

using namespace velmaro;
using velmaro::test::FetchFixture;
using velmaro::test::WaitFor;

namespace {

// One row of the case table: which fetcher runs, whether the URL goes to the TLS server, the cache
// flag handed to the fetcher, and whether the echoed head must carry both no-cache headers.
struct TReloadCase {
    const char *name;
    bool task;      // the download task's worker, else the page fetcher
    bool secure;
    bool useCache;
    bool expectReload;
};

class ReloadHeadersTest : public FetchFixture {
protected:
    // The request head the echo answer shows, as lines ("" when the fetch failed).
    static QStringList FetchEcho(const TReloadCase &c, const QString &strURL)
    {
        QString echo;
        bool done = false;
        // Only one fetcher is driven per case: the worker when task is set, otherwise the page
        // component, which is built every time but left idle for task cases.
        std::unique_ptr<THttpDownloadThread> worker;
        TSingleDownloader page;
        if (c.task) {
            worker = std::make_unique<THttpDownloadThread>(
                QStringLiteral("*/*"), QStringLiteral("MultiDownloader"), strURL, QString(), QString(),
                QString(), QByteArray(), QString(), false, c.useCache, TOnWorkerProgressEvent(),
                TOnWorkerStateChangedEvent(), false, TOnLog(), KAnsi);
            // The terminate callback is the worker's only report here; it copies the text result
            // and ends the wait, whether or not the fetch succeeded.
            worker->SetOnTerminate([&](THttpDownloadThread *sender) {
                echo = sender->StringResult();
                done = true;
            });
        } else {
            QObject::connect(&page, &TSingleDownloader::OnDoneString,
                             [&](QObject *, const QString &text) { echo = text, done = true; });
            // On error the echo stays empty, so the returned list is a single empty string and the
            // status-line assertion of the caller fails.
            QObject::connect(&page, &TSingleDownloader::OnError, [&](QObject *) { done = true; });
            page.SetURL(strURL);
            page.SetUseCache(c.useCache);
            page.GetString();
        }
        EXPECT_TRUE(WaitFor([&] { return done; }, 15000));
        // Keeps only the text before the first blank line, the request line and headers; without a
        // blank line indexOf gives -1 and left(-1) keeps the whole text.
        return echo.left(echo.indexOf(QStringLiteral("\n\n"))).split(u'\n');
    }
};

TEST_F(ReloadHeadersTest, EachFetchKindKeepsItsReloadRule)
{
    const QString certDir = QDir(test::IsolatedRoot()).filePath(QStringLiteral("tls-reload"));
    ASSERT_TRUE(test::MakeTestCertificates(certDir, QStringLiteral("127.0.0.1")));
    test::TMisbehavingServer tls;
    ASSERT_TRUE(tls.Start(certDir + QStringLiteral("/server.pem"), certDir + QStringLiteral("/server.key")));
    // Points the CA bundle variable at the generated authority so the TLS server's certificate is
    // accepted; it is cleared after the loop.
    qputenv("VELMARO_CA_BUNDLE", QFile::encodeName(certDir + QStringLiteral("/ca.pem")));
    // The page fetcher expects reload headers over plain http without the cache and never over
    // https; the task expects them on either link whenever the cache is off.
    const TReloadCase cases[] = {
        {"page over http", false, false, false, true},
        {"page over http from the cache", false, false, true, false},
        {"page over https", false, true, false, false},
        {"task over http", true, false, false, true},
        {"task over http from the cache", true, false, true, false},
        {"task over https", true, true, false, true},
        {"task over https from the cache", true, true, true, false},
    };
    for (const TReloadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString url = (c.secure ? tls.BaseUrl() : Ours()->BaseUrl()) + QStringLiteral("/echo?r=1");
        const QStringList head = FetchEcho(c, url);
        // An ASSERT here ends the whole test at the first case whose echo is missing or malformed,
        // and the trace names that case.
        ASSERT_EQ(head.value(0), QStringLiteral("GET /echo?r=1 HTTP/1.0"));
        EXPECT_EQ(head.contains(QStringLiteral("Cache-Control: no-cache")), c.expectReload);
        EXPECT_EQ(head.contains(QStringLiteral("Pragma: no-cache")), c.expectReload);
        EXPECT_TRUE(head.contains(QStringLiteral("Accept: */*")));
    }
    qunsetenv("VELMARO_CA_BUNDLE");
}

} // namespace
