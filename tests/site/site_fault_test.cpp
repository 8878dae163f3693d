// Each fault mode misbehaves as asked, whether a request asks for it or the whole run does.
#include "SiteTestKit.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace velmaro::test;

namespace {
// Fetches a page with no fault and keeps only its body, the reference that each faulted body is
// compared with; a caller that needs the status or headers calls RawRequest itself.
QByteArray CleanBody(quint16 port, const QByteArray &target)
{
    return RawRequest(port, target).FBody;
}
} // namespace

// Adds nothing of its own: each test reaches the running site through FSite and the raw client
// from SiteKitSuite.
class SiteFaults : public SiteKitSuite {};

// The transport faults, asked for in the query and by the path prefix.
TEST_F(SiteFaults, TransportFaultsBreakTheBodyAsAsked)
{
    const quint16 port = FSite->Port();
    const QByteArray clean = CleanBody(port, "/help");
    // The page must be larger than 1000 bytes, so a dropped body is visibly shorter and the slow
    // mode takes a time that can be measured.
    ASSERT_GT(clean.size(), 1000);
    for (const QByteArray &form : {QByteArray("/help?fault=%1"), QByteArray("/fault/%1/help")}) {
        // Turns a form into a target by putting the mode name in place of "%1", e.g.
        // "/fault/%1/help" with "drop" gives "/fault/drop/help"; the copy is needed because
        // replace works in place and form is const.
        auto target = [&](const char *mode) { return QByteArray(form).replace("%1", mode); };
        SCOPED_TRACE(form.toStdString());

        // In drop mode the head announces the full length, but the server closes early, so what
        // arrived must be a strict prefix of the clean body.
        const RawReply drop = RawRequest(port, target("drop"));
        EXPECT_EQ(drop.FStatus, 200);
        EXPECT_EQ(drop.ContentLength(), clean.size());
        EXPECT_TRUE(drop.FClosedByServer);
        EXPECT_LT(drop.FBody.size(), clean.size());
        EXPECT_TRUE(clean.startsWith(drop.FBody));

        // In length-long mode the announced length is larger than what is sent, so the whole clean
        // body arrives and then the server closes without reaching the announced size.
        const RawReply longer = RawRequest(port, target("length-long"));
        EXPECT_GT(longer.ContentLength(), clean.size());
        EXPECT_TRUE(longer.FClosedByServer);
        EXPECT_TRUE(longer.FBody == clean);

        // In length-none mode there is no Content-Length, so only the server closing the
        // connection marks the end of the body.
        const RawReply none = RawRequest(port, target("length-none"));
        EXPECT_FALSE(none.FHeaders.contains("content-length"));
        EXPECT_TRUE(none.FClosedByServer);
        EXPECT_TRUE(none.FBody == clean);

        // 40 000 bytes a second: the page cannot arrive in less than half its due time.
        const RawReply slow = RawRequest(port, target("slow-40000"));
        EXPECT_TRUE(slow.FBody == clean);
        // Integer arithmetic: a 60000-byte page gives 60000*1000/40000/2 = 750, so the reply must
        // take at least 750 ms.
        EXPECT_GE(slow.FMillis, clean.size() * 1000 / 40000 / 2);

        // The wait is cut to 1500 ms so the test does not sit out the default 20 s; the head must
        // arrive but no body byte, and the connection must still be open when the wait ends.
        const RawReply stall = RawRequest(port, target("stall"), "GET", {}, 1500);
        EXPECT_TRUE(stall.FHeadComplete);
        EXPECT_TRUE(stall.FBody.isEmpty());
        EXPECT_FALSE(stall.FClosedByServer);
    }
}

// curl, a client we did not write, sees the same faults.
TEST_F(SiteFaults, CurlSeesTheBrokenBodies)
{
    struct Case {
        QString mode;
        // curl exits 0 when the announced length and the received length agree, or when no length
        // was announced and the server closes.
        int curlExit; // 18: transfer closed with outstanding read data
    };
    const Case cases[] = {
        {QStringLiteral("none"), 0},
        {QStringLiteral("drop"), 18},
        {QStringLiteral("length-long"), 18},
        {QStringLiteral("length-none"), 0},
        {QStringLiteral("slow-200000"), 0},
    };
    // Holds the first body that curl fetched without error, the "none" case since it is listed
    // first; every later clean transfer, including slow and length-none, must equal it.
    QByteArray reference;
    for (const Case &c : cases) {
        QByteArray body;
        EXPECT_EQ(Curl({FSite->Url(QStringLiteral("/hot?fault=") + c.mode)}, &body), c.curlExit) << c.mode.toStdString();
        if (c.curlExit == 0) {
            if (reference.isEmpty())
                reference = body;
            EXPECT_TRUE(body == reference) << c.mode.toStdString();
        }
    }
}

TEST_F(SiteFaults, StatusFaultsAnswerTheirCode)
{
    struct Case {
        QByteArray target;
        int status;
    };
    // An error mode answers 500 and status-N answers N; the cases expect an unknown mode name and
    // status-99 to be refused with 400, in the query form and the path form alike.
    const Case cases[] = {
        {"/results?search_query=rock&page=1&fault=error", 500},
        {"/fault/error/watch?v=x", 500},
        {"/get_video_info?fault=status-503&video_id=x", 503},
        {"/fault/status-404/hot", 404},
        {"/hot?fault=no-such-fault", 400},
        {"/fault/status-99/hot", 400},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RawRequest(FSite->Port(), c.target).FStatus, c.status) << c.target.toStdString();
}

TEST_F(SiteFaults, RedirectChainsEndAtTheRealAnswer)
{
    const QByteArray clean = CleanBody(FSite->Port(), "/results?search_query=rock&page=1");
    for (const QByteArray &start : {QByteArray("/results?search_query=rock&fault=redirect-4&page=1"),
                                    QByteArray("/fault/redirect-4/results?search_query=rock&page=1")}) {
        QByteArray target = start;
        int hops = 0;
        RawReply r;
        // Follows Location by hand and stops at the first answer outside 300–399, so hops counts
        // the redirects followed; the cap of 10 keeps an endless chain from hanging the test.
        for (; hops < 10; ++hops) {
            r = RawRequest(FSite->Port(), target);
            if (r.FStatus < 300 || r.FStatus >= 400)
                break;
            const QByteArray location = r.FHeaders.value("location");
            // Location must be an absolute address on this site; cutting off the base leaves the
            // path and query that the next RawRequest sends.
            ASSERT_TRUE(location.startsWith(FSite->BaseUrl().toUtf8())) << location.toStdString();
            target = location.mid(FSite->BaseUrl().size());
        }
        EXPECT_EQ(hops, 4) << start.toStdString();
        EXPECT_EQ(r.FStatus, 200);
        // The end of the chain must equal an unfaulted results page, which shows that the query
        // survives every hop.
        EXPECT_TRUE(r.FBody == clean) << start.toStdString();
    }
    QByteArray out;
    // curl -L follows the redirects itself and -w prints its redirect count and the final status;
    // the plain "redirect" mode, with no count, is expected to take three hops.
    EXPECT_EQ(Curl({QStringLiteral("-L"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                    QStringLiteral("%{num_redirects} %{http_code}"), FSite->Url(QStringLiteral("/fault/redirect/hot"))},
                   &out),
              0);
    EXPECT_EQ(out, "3 200");
    // redirect-loop never reaches a final answer, so curl gives up after --max-redirs 5.
    EXPECT_EQ(Curl({QStringLiteral("-L"), QStringLiteral("--max-redirs"), QStringLiteral("5"), QStringLiteral("-o"),
                    QStringLiteral("/dev/null"), FSite->Url(QStringLiteral("/hot?fault=redirect-loop"))}),
              47); // too many redirects
}

TEST_F(SiteFaults, BigPagesAreAboutOneMegabyte)
{
    const auto s = ShippedSettings();
    // The big fault pads the answer to at least 1 000 000 bytes while its Content-Length stays
    // exact, and the entry pattern finds 500 entries.
    const RawReply results = RawRequest(FSite->Port(), "/results?search_query=rock&page=1&fault=big");
    EXPECT_GE(results.FBody.size(), 1000000);
    EXPECT_EQ(results.ContentLength(), results.FBody.size());
    EXPECT_EQ(MatchAll(s.value(QStringLiteral("Pattern.entry")), QString::fromUtf8(results.FBody), true).size(), 500);
    // Even a keyword that matches no song yields 500 entries, so the padding does not depend on
    // the search.
    const RawReply none = RawRequest(FSite->Port(), "/results?search_query=no-such-song&page=1&fault=big");
    EXPECT_EQ(MatchAll(s.value(QStringLiteral("Pattern.entry")), QString::fromUtf8(none.FBody), true).size(), 500);
    const RawReply page = RawRequest(FSite->Port(), "/fault/big/help");
    EXPECT_GE(page.FBody.size(), 1000000);
    // The padded service page must still end with its closing tag and newline.
    EXPECT_TRUE(page.FBody.endsWith("</html>\n"));
}

// A run-wide fault limited to the stream: pages stay sound, streams break.
TEST(SiteRunFault, FaultLimitedToThePathPrefix)
{
    // The run-wide drop fault applies only to requests whose path falls under /get_video.
    SiteProcess site({QStringLiteral("--fault"), QStringLiteral("drop"), QStringLiteral("--fault-path"),
                      QStringLiteral("/get_video")});
    ASSERT_TRUE(Started(site));
    const SiteSong song = ReadSiteCatalog().value(0);
    const RawReply info = RawRequest(site.Port(), "/get_video_info?&video_id=" + song.FId.toUtf8());
    ASSERT_EQ(info.FStatus, 200);
    // The test expects /get_video_info to be untouched although its path begins with the same
    // characters, so the prefix is matched by path segment and not by characters.
    EXPECT_EQ(info.ContentLength(), info.FBody.size()) << "/get_video_info is not under /get_video";
    // Takes the bytes from offset 6 up to the first '&' as the stream token; for a body
    // "xxxxx=abc&rest" it gives "abc".
    const QByteArray token = info.FBody.mid(6, info.FBody.indexOf('&') - 6);
    const RawReply stream = RawRequest(site.Port(), "/get_video?asv=3&video_id=" + song.FId.toUtf8() + "&t=" + token);
    EXPECT_EQ(stream.FStatus, 200);
    // Under the prefix the stream is dropped: fewer bytes arrive than the head announces.
    EXPECT_LT(stream.FBody.size(), stream.ContentLength());
    const RawReply page = RawRequest(site.Port(), "/results?search_query=rock&page=1");
    EXPECT_EQ(page.ContentLength(), page.FBody.size());
    // A run-wide redirect chain also ends.
    SiteProcess chain({QStringLiteral("--fault"), QStringLiteral("redirect-2")});
    ASSERT_TRUE(Started(chain));
    QByteArray out;
    EXPECT_EQ(Curl({QStringLiteral("-L"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                    QStringLiteral("%{num_redirects} %{http_code}"), chain.Url(QStringLiteral("/hot"))},
                   &out),
              0);
    EXPECT_EQ(out, "2 200");
}

// A stalled and a trickling client do not hold up anyone else: many clients at once all get
// their whole answers while those two are still waiting.
TEST_F(SiteFaults, SlowClientsBlockNoOne)
{
    // These two sockets send their requests and are never read, so they stay open for the whole
    // test while everyone else is served.
    QTcpSocket stalled, trickled;
    for (auto &[socket, target] : {std::pair<QTcpSocket *, QByteArray>{&stalled, "/hot?fault=stall"},
                                   std::pair<QTcpSocket *, QByteArray>{&trickled, "/hot?fault=slow-1000"}}) {
        socket->connectToHost(QStringLiteral("127.0.0.1"), FSite->Port());
        ASSERT_TRUE(socket->waitForConnected(5000));
        // HTTP/1.0 with no keep-alive, so the server closes each connection after its answer, and
        // the loop below waits for exactly that close.
        socket->write("GET " + target + " HTTP/1.0\r\n\r\n");
        socket->flush();
    }
    // Fetched after both slow clients are connected, so this request already shows the server
    // answering while they wait.
    const QByteArray expected = CleanBody(FSite->Port(), "/results?search_query=e&page=1");
    constexpr int kClients = 30;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    std::vector<QByteArray> received(kClients);
    // All 30 clients connect before any of them sends, so their requests overlap on the server.
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QStringLiteral("127.0.0.1"), FSite->Port());
    }
    for (auto &c : clients) {
        ASSERT_TRUE(c->waitForConnected(5000));
        c->write("GET /results?search_query=e&page=1 HTTP/1.0\r\n\r\n");
    }
    QElapsedTimer clock;
    clock.start();
    int open = kClients;
    // Each round polls every socket for up to 10 ms, appends whatever arrived and counts the
    // sockets not yet closed; the loop ends when all are closed or 30 s have passed.
    while (open > 0 && clock.elapsed() < 30000) {
        open = 0;
        for (int i = 0; i < kClients; ++i) {
            QTcpSocket &c = *clients[size_t(i)];
            c.waitForReadyRead(10);
            received[size_t(i)] += c.readAll();
            if (c.state() != QAbstractSocket::UnconnectedState)
                ++open;
        }
    }
    EXPECT_EQ(open, 0);
    for (const QByteArray &answer : received)
        EXPECT_TRUE(answer.endsWith(expected));
    EXPECT_NE(stalled.state(), QAbstractSocket::UnconnectedState) << "the stalled client still waits";
    // slow-1000 sends 1000 bytes a second, so this client is expected to still be receiving after
    // all 30 others are done.
    EXPECT_NE(trickled.state(), QAbstractSocket::UnconnectedState) << "the trickle is still going";
}
