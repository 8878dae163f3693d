// The page and file fetcher against Python's http.server and our misbehaving server.
#include "core/net/SingleDownloader.h"

#include "FetchFixture.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

using namespace velmaro;
using velmaro::test::FetchFixture;
using velmaro::test::PumpEvents;
using velmaro::test::WaitFor;

namespace {

// Everything one component reported.
struct TRecorder {
    // Counts of each terminal report; Events sums these three and leaves progress out.
    int doneString = 0;
    int doneFile = 0;
    int errors = 0;
    QString text;
    QString fileName;
    // Starts at -1 so a file report of size 0 can be told apart from no report at all.
    qint64 fileSize = -1;
    // Each progress report as a pair of total and bytes read so far, in arrival order.
    QList<QPair<qint64, qint64>> progress;
    QObject *sender = nullptr;

    // Every handler uses the component itself as context, so the connections end when the
    // component is destroyed.
    explicit TRecorder(TSingleDownloader &sd)
    {
        QObject::connect(&sd, &TSingleDownloader::OnDoneString, &sd,
                         [this](QObject *s, const QString &t) { ++doneString, text = t, sender = s; });
        QObject::connect(&sd, &TSingleDownloader::OnDoneFile, &sd,
                         [this](QObject *s, const QString &f, qint64 n) {
                             ++doneFile, fileName = f, fileSize = n, sender = s;
                         });
        QObject::connect(&sd, &TSingleDownloader::OnError, &sd, [this](QObject *s) {
            // Error and progress handlers also check they are delivered on the application thread,
            // not the fetch thread.
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            ++errors, sender = s;
        });
        QObject::connect(&sd, &TSingleDownloader::OnProgress, &sd,
                         [this](QObject *, qint64 total, qint64 readed) {
                             EXPECT_EQ(QThread::currentThread(), qApp->thread());
                             progress.append({total, readed});
                         });
    }
    int Events() const { return doneString + doneFile + errors; }
    // True once the first done or error report arrives, within 60 seconds; later reports are not
    // waited for.
    bool Wait() { return WaitFor([this] { return Events() > 0; }, 60000); }
};

class SingleDownloaderTest : public FetchFixture {};

struct TextCase {
    const char *path;
    THttpCharset charset;
    // The decoded text written as UTF-8 and compared after QString::fromUtf8.
    const char *expected; // UTF-8
};

class SingleDownloaderTextTest : public SingleDownloaderTest,
                                 public ::testing::WithParamInterface<TextCase> {};

TEST_P(SingleDownloaderTextTest, DecodesTheAnswer)
{
    const TextCase &c = GetParam();
    TSingleDownloader sd;
    TRecorder rec(sd);
    QString url = PyUrl(c.path);
    if (QByteArray(c.path).startsWith("CAPS"))
        url = Python()->BaseUrl().replace(QStringLiteral("http://"), QStringLiteral("HTTP://"))
            + QString::fromUtf8(c.path + 4);
    sd.SetURL(url);
    sd.SetHttpCharset(c.charset);
    sd.GetString();
    // Busy right after the call shows the fetch runs in the background and reports later through
    // the recorder.
    EXPECT_TRUE(sd.IsBusy());
    ASSERT_TRUE(rec.Wait());
    EXPECT_EQ(rec.doneString, 1) << url.toStdString();
    EXPECT_EQ(rec.text, QString::fromUtf8(c.expected));
    EXPECT_EQ(rec.sender, &sd);
    EXPECT_FALSE(sd.IsBusy());
    EXPECT_TRUE(sd.LastResult());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SingleDownloaderTextTest,
    ::testing::Values(TextCase{"/utf8.txt", KUTF8, "Grüße, 音楽"},
                      TextCase{"/utf8.txt", KAnsi, "Grüße, 音楽"},
                      TextCase{"/latin.txt", KAnsi, "café"},
                      TextCase{"/utf16.txt", KUnicode, "Hé♪"},
                      TextCase{"/dir/page.html?x=1&y=%41", KAnsi, "<p>query kept</p>"},
                      TextCase{"CAPS/utf8.txt", KUTF8, "Grüße, 音楽"}));

TEST_F(SingleDownloaderTest, FileFetchReportsEveryChunkAndReplacesTheTarget)
{
    const QString target = QDir(test::IsolatedRoot()).filePath(QStringLiteral("out/sub/binary.bin"));
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The target already holds other bytes, so the checks below show they are replaced, not
    // appended to.
    WriteFile(target, "old content");
    TSingleDownloader sd;
    TRecorder rec(sd);
    sd.SetURL(PyUrl("/binary.bin"));
    sd.SetFileName(target);
    sd.GetFile();
    ASSERT_TRUE(rec.Wait());
    ASSERT_EQ(rec.doneFile, 1);
    EXPECT_EQ(rec.fileName, target);
    EXPECT_EQ(rec.fileSize, 40000);
    EXPECT_EQ(ReadFile(target), Binary());
    // 40000 bytes at no more than 16384 per report need at least three reports, since two give at
    // most 32768.
    ASSERT_GE(rec.progress.size(), 3);
    qint64 previous = 0;
    // Every report must show the same total, strictly growing progress, steps of at most 16384
    // bytes, and end exactly at 40000.
    for (const auto &[total, readed] : rec.progress) {
        EXPECT_EQ(total, 40000);
        EXPECT_GT(readed, previous);
        EXPECT_LE(readed - previous, 16384);
        previous = readed;
    }
    EXPECT_EQ(previous, 40000);
    // No temporary file may remain beside the target after a finished fetch; the list is printed
    // on failure.
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(u' ').toStdString();
}

TEST_F(SingleDownloaderTest, FileFetchCreatesMissingFolders)
{
    const QString target = QDir(test::IsolatedRoot()).filePath(QStringLiteral("new/a/b/page.html"));
    TSingleDownloader sd;
    TRecorder rec(sd);
    sd.SetURL(PyUrl("/dir/page.html"));
    sd.SetFileName(target);
    sd.GetFile();
    // Changing the name after GetFile must not move the running fetch; the report and the written
    // file still use the first target.
    sd.SetFileName(QStringLiteral("/elsewhere")); // the running fetch keeps its own copy
    ASSERT_TRUE(rec.Wait());
    EXPECT_EQ(rec.doneFile, 1);
    EXPECT_EQ(rec.fileName, target);
    EXPECT_EQ(ReadFile(target), QByteArray("<p>query kept</p>"));
}

// A failed file fetch leaves the existing target as it was and no temporary file behind.
TEST_F(SingleDownloaderTest, FailedFileFetchKeepsTheTarget)
{
    // Each path makes the file fetch fail in its own way; the target is rewritten with the same
    // bytes before every case.
    const char *paths[] = {
        "/bytes?size=5000&nolength=1", // no Content-Length: nothing to check the bytes against
        "/bytes?size=0&nolength=1",    // no Content-Length and no bytes
        "/bytes?size=100&length=200",  // cut short, connection closed
        "/nothing-here",               // refused connection below
    };
    const QString target = QDir(test::IsolatedRoot()).filePath(QStringLiteral("keep.bin"));
    for (const char *path : paths) {
        WriteFile(target, "precious");
        TSingleDownloader sd;
        TRecorder rec(sd);
        // Port 1 on the loopback address is expected to refuse the connection.
        sd.SetURL(QByteArray(path) == "/nothing-here" ? QStringLiteral("http://127.0.0.1:1/x")
                                                      : OurUrl(path));
        sd.SetFileName(target);
        sd.GetFile();
        ASSERT_TRUE(rec.Wait()) << path;
        EXPECT_EQ(rec.errors, 1) << path;
        EXPECT_FALSE(sd.LastResult());
        EXPECT_EQ(ReadFile(target), QByteArray("precious")) << path;
        EXPECT_TRUE(TempLeftovers().isEmpty()) << path;
    }
}

TEST_F(SingleDownloaderTest, AnswerOutcomes)
{
    // A null text means the answer's text is not compared, only whether it ended in success or
    // error.
    const struct {
        const char *path;
        bool toFile;
        bool binaryData;
        bool success;
        const char *text;
    } cases[] = {
        {"/status?code=500&body=oops", false, false, true, "oops"}, // no status is examined
        {"/status?code=500&body=oops", true, false, true, nullptr},
        {"/redirect?n=3&to=/status%3Fcode%3D200%26body%3Dlanded", false, false, true, "landed"},
        {"/empty", false, false, false, nullptr},                     // empty text answer
        {"/bytes?size=10&nolength=1", false, false, true, nullptr},   // text needs no length
        {"/bytes?size=10&nolength=1", false, true, false, nullptr},   // ... unless binary data
        {"/bytes?size=100&length=200", false, false, false, nullptr}, // page cut short
        {"/bytes?size=8388609&nolength=1", false, false, false, nullptr}, // over the 8 MiB page cap
        {"/bytes?size=8388608&nolength=1", false, false, true, nullptr},  // at it
        {"/empty", true, false, true, nullptr}, // an announced empty file is a file
    };
    const QString target = QDir(test::IsolatedRoot()).filePath(QStringLiteral("outcome.bin"));
    for (const auto &c : cases) {
        TSingleDownloader sd;
        TRecorder rec(sd);
        sd.SetURL(OurUrl(c.path));
        sd.SetFileName(target);
        sd.SetBinaryData(c.binaryData);
        // The same URL, target and binary flag are set for every case; only this choice decides
        // between a page and a file fetch.
        c.toFile ? sd.GetFile() : sd.GetString();
        ASSERT_TRUE(rec.Wait()) << c.path;
        EXPECT_EQ(rec.errors, c.success ? 0 : 1) << c.path << " file " << c.toFile;
        // Each fetch ends in exactly one report, never a done report alongside an error.
        EXPECT_EQ(rec.Events(), 1);
        if (c.text) {
            EXPECT_EQ(rec.text, QString::fromUtf8(c.text));
        }
    }
}

// A server that misbehaves fills neither the memory nor the temporary folder and holds no fetch
// for ever; the target of a file fetch stays as it was.
TEST_F(SingleDownloaderTest, AnswersStayWithinTheLimits)
{
    // Small caps and a one-second page budget make the misbehaving answers fail fast instead of
    // running to the default limits.
    TFetchLimits limits;
    limits.MaxMediaBytes = 100000;
    limits.MaxPageBytes = 50000;
    limits.PageSeconds = 1;
    const struct {
        const char *name;
        const char *path;
        bool toFile;
        bool success;
    } cases[] = {
        {"endless page", "/endless", false, false},
        {"page announcing more than the cap", "/bytes?size=50001", false, false},
        {"trickling page", "/trickle", false, false},
        {"page at the cap", "/bytes?size=50000", false, true},
        {"endless file with a length", "/endless?length=100001", true, false},
        {"endless file", "/endless", true, false},
        {"trickling file", "/trickle?length=1000", true, false},
        {"file at the cap", "/endless?length=100000", true, true},
    };
    const QString target = QDir(test::IsolatedRoot()).filePath(QStringLiteral("limited.bin"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(target, "precious");
        TSingleDownloader sd;
        TRecorder rec(sd);
        sd.SetLimits(limits);
        sd.SetURL(OurUrl(c.path));
        sd.SetFileName(target);
        c.toFile ? sd.GetFile() : sd.GetString();
        ASSERT_TRUE(rec.Wait());
        EXPECT_EQ(rec.errors, c.success ? 0 : 1);
        for (const auto &report : rec.progress)
            EXPECT_LE(report.second, c.toFile ? limits.MaxMediaBytes : limits.MaxPageBytes);
        if (c.toFile) {
            // A file at the cap gets the full 100000-byte pattern; every failed file case leaves
            // the earlier content in place.
            EXPECT_EQ(ReadFile(target), c.success ? Pattern(100000) : QByteArray("precious"));
        } else if (c.success) {
            EXPECT_EQ(rec.text.size(), 50000);
        }
        EXPECT_TRUE(TempLeftovers().isEmpty());
    }
}

// A second GetString and a GetFile while the first fetch runs must start nothing, even after the
// URL is changed.
TEST_F(SingleDownloaderTest, GetStringWhileBusyStartsNothing)
{
    TSingleDownloader sd;
    TRecorder rec(sd);
    sd.SetURL(OurUrl("/slow?size=1000&seconds=0.3"));
    sd.GetString();
    sd.SetURL(OurUrl("/status?code=200&body=second"));
    sd.GetString();
    sd.GetFile();
    ASSERT_TRUE(rec.Wait());
    PumpEvents(300);
    // After an extra 300 ms of events still one report: the 1000-byte text shows it came from the
    // slow first URL, not from the body second.
    EXPECT_EQ(rec.Events(), 1);
    EXPECT_EQ(rec.doneString, 1);
    EXPECT_EQ(rec.text.size(), 1000);
}

// Abort cuts a transfer whose server went silent mid-body at once; nothing is reported.
TEST_F(SingleDownloaderTest, AbortDuringSilentBodyIsImmediateAndSilent)
{
    TSingleDownloader sd;
    TRecorder rec(sd);
    sd.SetURL(OurUrl("/stall?size=2000&length=100000&seconds=30"));
    sd.GetString();
    // A progress report means the body has begun; the server then sends nothing more for 30
    // seconds.
    ASSERT_TRUE(WaitFor([&] { return !rec.progress.isEmpty(); }, 10000));
    PumpEvents(100); // the server is silent now
    QElapsedTimer timer;
    timer.start();
    sd.Abort();
    const qint64 ms = timer.elapsed();
    // Stores the abort time in microseconds as a test property for later inspection.
    RecordProperty("abort_us", int(timer.nsecsElapsed() / 1000));
    EXPECT_LT(ms, 500) << "abort took " << ms << " ms";
    EXPECT_FALSE(sd.IsBusy());

    // A new fetch right after runs normally; the abandoned one reports nothing.
    sd.SetURL(OurUrl("/status?code=200&body=fresh"));
    sd.GetString();
    ASSERT_TRUE(rec.Wait());
    PumpEvents(200);
    EXPECT_EQ(rec.Events(), 1);
    EXPECT_EQ(rec.text, QStringLiteral("fresh"));
}

// Built on the heap so the component can be deleted while its file fetch is stalled mid-body.
TEST_F(SingleDownloaderTest, DestroyingTheComponentMidFileFetchLeavesNothingBehind)
{
    const QString target = QDir(test::IsolatedRoot()).filePath(QStringLiteral("never.bin"));
    QFile::remove(target);
    auto *sd = new TSingleDownloader;
    bool progressed = false;
    QObject::connect(sd, &TSingleDownloader::OnProgress, sd, [&] { progressed = true; });
    sd->SetURL(OurUrl("/stall?size=3000&length=100000&seconds=30"));
    sd->SetFileName(target);
    sd->GetFile();
    ASSERT_TRUE(WaitFor([&] { return progressed; }, 10000));
    QElapsedTimer timer;
    timer.start();
    delete sd;
    EXPECT_LT(timer.elapsed(), 500);
    PumpEvents(200);
    // The target did not exist before; deleting the component must not leave a partial file or a
    // temporary one.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(TempLeftovers().isEmpty());
}

TEST_F(SingleDownloaderTest, AbortFromTheProgressHandler)
{
    TSingleDownloader sd;
    TRecorder rec(sd);
    int reports = 0;
    // Aborts inside the first progress handler; no further progress and no done or error report
    // may follow.
    QObject::connect(&sd, &TSingleDownloader::OnProgress, &sd, [&] {
        if (++reports == 1)
            sd.Abort();
    });
    sd.SetURL(PyUrl("/binary.bin"));
    sd.GetString();
    ASSERT_TRUE(WaitFor([&] { return reports > 0; }, 10000));
    PumpEvents(300);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(rec.Events(), 0);
    EXPECT_FALSE(sd.IsBusy());
}

TEST_F(SingleDownloaderTest, WaitThreadReturnsAfterTheEvent)
{
    TSingleDownloader sd;
    TRecorder rec(sd);
    // With waiting on, GetString returns only after the done report has been delivered, so the
    // checks need no Wait.
    sd.SetWaitThread(true);
    sd.SetURL(OurUrl("/slow?size=10&seconds=0.2"));
    sd.GetString();
    EXPECT_EQ(rec.doneString, 1);
    EXPECT_FALSE(sd.IsBusy());
}

TEST_F(SingleDownloaderTest, RequestShape)
{
    // An empty agent, referrer or user name sends no header of its own.
    const struct {
        bool useCache;
        const char *accept;
        const char *expectAccept;
        bool identify;
    } cases[] = {{false, "", "Accept: *", true}, {true, "text/html", "Accept: text/html", false}};
    for (const auto &c : cases) {
        TSingleDownloader sd;
        TRecorder rec(sd);
        std::atomic<int> logsOnWorker{0};
        const auto mainThread = QThread::currentThread();
        // Counts log lines delivered off the test thread; the counter is atomic because it is
        // written from another thread.
        sd.SetOnLog([&](const QString &) {
            if (QThread::currentThread() != mainThread)
                ++logsOnWorker;
        });
        sd.SetURL(OurUrl("/echo?a=1"));
        sd.SetUseCache(c.useCache);
        sd.SetAcceptTypes(QString::fromUtf8(c.accept));
        if (c.identify) {
            sd.SetAgent(QStringLiteral("VelmaroTest/1.0"));
            sd.SetReferer(QStringLiteral("http://referer.example/page"));
            sd.SetUserName(QStringLiteral("user"));
            sd.SetPassword(QStringLiteral("pass"));
        }
        sd.GetString();
        ASSERT_TRUE(rec.Wait());
        const QStringList lines = rec.text.split(u'\n');
        EXPECT_EQ(lines.value(0), QStringLiteral("GET /echo?a=1 HTTP/1.0"));
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.expectAccept))) << rec.text.toStdString();
        if (c.identify) {
            EXPECT_TRUE(lines.contains(QStringLiteral("User-Agent: VelmaroTest/1.0")));
            EXPECT_TRUE(lines.contains(QStringLiteral("Referer: http://referer.example/page")));
            // The user name and password set above must arrive as this Basic authorization line.
            EXPECT_TRUE(lines.contains(QStringLiteral("Authorization: Basic dXNlcjpwYXNz")));
        } else {
            // Without identity none of these header names may appear anywhere in the echo.
            for (const char *name : {"User-Agent:", "Referer:", "Authorization:"})
                EXPECT_FALSE(rec.text.contains(QString::fromUtf8(name))) << name;
        }
        // Reload headers follow the cache flag on a plain http link: present only when the cache
        // is off.
        EXPECT_EQ(lines.contains(QStringLiteral("Cache-Control: no-cache")), !c.useCache);
        EXPECT_EQ(lines.contains(QStringLiteral("Pragma: no-cache")), !c.useCache);
        // At least three log lines must come from the fetch thread during one request.
        EXPECT_GE(logsOnWorker.load(), 3);
    }
}

TEST_F(SingleDownloaderTest, PostBodiesArriveExactly)
{
    const QString file = QDir(test::IsolatedRoot()).filePath(QStringLiteral("up.png"));
    // Seven bytes written with an explicit length, because the content holds a NUL byte and a CR
    // LF pair.
    WriteFile(file, QByteArray("\x89PNG\0\r\n", 7));
    for (const bool multipart : {false, true}) {
        TSingleDownloader sd;
        TRecorder rec(sd);
        sd.SetURL(OurUrl("/echo"));
        if (multipart)
            ASSERT_TRUE(sd.SetUploadFiles({QStringLiteral("q=a b")}, {QStringLiteral("f=") + file}));
        else
            sd.SetPostValues({QStringLiteral("q=a b&c"), QStringLiteral("b=x/y")});
        // The body is read before the fetch so it can be compared byte for byte with what the
        // server received.
        const QByteArray body = sd.PostQuery();
        sd.SetHttpCharset(KAnsi);
        sd.GetString();
        ASSERT_TRUE(rec.Wait());
        // The echo is read back as bytes: the narrow reading keeps non-UTF-8 bytes as Latin-1.
        const QString echo = rec.text;
        const qsizetype split = echo.indexOf(QStringLiteral("\n\n"));
        ASSERT_GT(split, 0);
        const QStringList head = echo.left(split).split(u'\n');
        EXPECT_EQ(head.value(0), QStringLiteral("POST /echo HTTP/1.0"));
        const QString type = multipart
            ? QStringLiteral("Content-Type: multipart/form-data; boundary=---------------------------989989989")
            : QStringLiteral("Content-Type: application/x-www-form-urlencoded");
        EXPECT_TRUE(head.contains(type)) << echo.left(split).toStdString();
        // Everything after the blank line is the body; mapping the narrowly read text back to
        // Latin-1 restores the bytes that were sent.
        EXPECT_EQ(echo.mid(split + 2).toLatin1(), body);
        if (!multipart) {
            // The space turns into a plus, an ampersand inside a value into %26 and a slash into
            // lower-case %2f, while the ampersand between values stays.
            EXPECT_EQ(body, QByteArray("q=a+b%26c&b=x%2fy"));
        }
    }
}

TEST_F(SingleDownloaderTest, HttpsTrustsTheChainNotTheName)
{
    const QString certDir = QDir(test::IsolatedRoot()).filePath(QStringLiteral("tls"));
    ASSERT_TRUE(test::MakeTestCertificates(certDir, QStringLiteral("other.example")));
    test::TMisbehavingServer tls;
    ASSERT_TRUE(tls.Start(certDir + QStringLiteral("/server.pem"), certDir + QStringLiteral("/server.key")));
    // An upper-case HTTPS scheme must still be treated as a secure link.
    const QString url = tls.BaseUrl().replace(QStringLiteral("https"), QStringLiteral("HTTPS"))
        + QStringLiteral("/echo?x=1");
    // The same URL is fetched once with the generated authority trusted and once without it, where
    // the fetch must end in an error.
    for (const bool trusted : {true, false}) {
        if (trusted)
            qputenv("VELMARO_CA_BUNDLE", QFile::encodeName(certDir + QStringLiteral("/ca.pem")));
        else
            qunsetenv("VELMARO_CA_BUNDLE");
        TSingleDownloader sd;
        TRecorder rec(sd);
        sd.SetURL(url);
        sd.GetString();
        ASSERT_TRUE(rec.Wait());
        EXPECT_EQ(rec.doneString, trusted ? 1 : 0);
        EXPECT_EQ(rec.errors, trusted ? 0 : 1);
        if (trusted) {
            // A secure request carries no reload headers, whatever UseCache says.
            const QStringList lines = rec.text.split(u'\n');
            EXPECT_EQ(lines.value(0), QStringLiteral("GET /echo?x=1 HTTP/1.0"));
            EXPECT_FALSE(lines.contains(QStringLiteral("Cache-Control: no-cache"))) << rec.text.toStdString();
            EXPECT_FALSE(lines.contains(QStringLiteral("Pragma: no-cache")));
        }
    }
    qunsetenv("VELMARO_CA_BUNDLE");
}

} // namespace

namespace {

// A proxy named by the environment carries the request: our server plays the proxy and
// echoes the absolute address it was asked for.
TEST_F(SingleDownloaderTest, ProxyFromTheEnvironment)
{
    // Our server's address serves as the proxy; the .invalid host below cannot resolve, so an
    // answer can only come through the proxy.
    qputenv("http_proxy", Ours()->BaseUrl().toUtf8());
    TSingleDownloader sd;
    TRecorder rec(sd);
    sd.SetURL(QStringLiteral("http://music.invalid/echo?x=1"));
    sd.GetString();
    const bool arrived = rec.Wait();
    // Cleared before the assertions so a failing check does not leave the proxy set for later
    // tests.
    qunsetenv("http_proxy");
    ASSERT_TRUE(arrived);
    EXPECT_EQ(rec.doneString, 1);
    // A request through a proxy carries the absolute URL in its request line, not only the path.
    EXPECT_TRUE(rec.text.startsWith(u"GET http://music.invalid/echo?x=1 HTTP/1.0\n"))
        << rec.text.toStdString();
}

} // namespace

namespace {

// A server that goes silent mid-body does not hold a fetch for ever.
TEST_F(SingleDownloaderTest, SilentServerFailsAfterTheStallTimeout)
{
    TSingleDownloader sd;
    TRecorder rec(sd);
    // The stall timeout is set to 1 while the server stays silent for 30 seconds after the first
    // bytes, so an error must come well within the 60-second wait.
    sd.SetStallTimeout(1);
    sd.SetURL(OurUrl("/stall?size=2000&length=100000&seconds=30"));
    sd.GetString();
    ASSERT_TRUE(rec.Wait());
    EXPECT_EQ(rec.errors, 1);
    EXPECT_EQ(rec.doneString, 0);
}

} // namespace
