// The download task's worker against Python's http.server and our misbehaving server.
#include "core/net/FetchResume.h"
#include "core/download/HttpDownloadThread.h"

#include "FetchFixture.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace velmaro;
using velmaro::test::FetchFixture;
using velmaro::test::PumpEvents;
using velmaro::test::WaitFor;

namespace {

class HttpDownloadThreadTest : public FetchFixture {
protected:
    // What the owner saw, in order: "P<total>/<readed>", "S<state>", "D".
    QStringList events;
    std::unique_ptr<THttpDownloadThread> worker;
    bool done = false;
    bool result = false;
    qint64 fileSize = -1;
    QString text;

    void Start(const QString &strURL, const QString &strFile, bool bToFile, bool bBinaryData = false,
               bool bProgress = true, THttpCharset charset = KAnsi, const TFetchLimits &limits = {})
    {
        TOnWorkerProgressEvent progress;
        if (bProgress)
            progress = [this](THttpDownloadThread *sender, const QString &url, qint64 total,
                              qint64 readed) {
                EXPECT_EQ(sender, worker.get());
                EXPECT_EQ(QThread::currentThread(), qApp->thread());
                EXPECT_FALSE(url.isEmpty());
                events << QStringLiteral("P%1/%2").arg(total).arg(readed);
            };
        worker = std::make_unique<THttpDownloadThread>(
            QStringLiteral("*/*"), QStringLiteral("MultiDownloader"), strURL, strFile, QString(),
            QString(), QByteArray(), QString(), bBinaryData, false, progress,
            [this](THttpDownloadThread *, const QString &, EDownloadState state) {
                EXPECT_EQ(QThread::currentThread(), qApp->thread());
                events << QStringLiteral("S%1").arg(int(state));
            },
            bToFile, TOnLog(), charset, 60, limits);
        Watch();
    }
    // Records the outcome of the worker when it ends.
    void Watch()
    {
        worker->SetOnTerminate([this](THttpDownloadThread *sender) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            done = true;
            result = sender->Result();
            fileSize = sender->FileSize();
            text = sender->StringResult();
            events << QStringLiteral("D");
        });
    }
    bool Wait() { return WaitFor([this] { return done; }, 60000); }
    QString Target(const char *name) { return QDir(test::IsolatedRoot()).filePath(QString::fromUtf8(name)); }
};

// Reports come at a pace, not per chunk, but the first (before any byte) and the whole count
// are always among them.
TEST_F(HttpDownloadThreadTest, FileFetchReportsProgressThenDownloadingUpToTheWholeFile)
{
    const QString target = Target("task.mtd");
    Start(PyUrl("/binary.bin"), target, true);
    ASSERT_TRUE(Wait());
    EXPECT_TRUE(result);
    EXPECT_EQ(fileSize, 40000);
    EXPECT_EQ(ReadFile(target), Binary());
    ASSERT_GE(events.size(), 5); // the start and the end, each with its state, then done
    EXPECT_EQ(events.first(), QStringLiteral("P40000/0"));
    EXPECT_EQ(events.last(), QStringLiteral("D"));
    for (qsizetype i = 0; i + 1 < events.size(); i += 2) {
        EXPECT_TRUE(events[i].startsWith(u"P40000/")) << events[i].toStdString();
        EXPECT_EQ(events[i + 1], QStringLiteral("S4"));
    }
    EXPECT_EQ(events[events.size() - 3], QStringLiteral("P40000/40000"));
}

// Without a Content-Length the total stays 0 in every report; the text still arrives.
TEST_F(HttpDownloadThreadTest, ReportsWithoutLengthCarryTotalZero)
{
    Start(OurUrl("/bytes?size=40000&nolength=1"), QString(), false);
    ASSERT_TRUE(Wait());
    EXPECT_TRUE(result);
    EXPECT_EQ(text.size(), 40000);
    const QStringList reports = events.filter(QStringLiteral("P"));
    ASSERT_GE(reports.size(), 2);
    for (const QString &report : reports)
        EXPECT_TRUE(report.startsWith(u"P0/")) << report.toStdString();
    EXPECT_EQ(reports.last(), QStringLiteral("P0/40000"));
}

// A transfer that pauses halfway shows the bytes so far when it goes on: the pace holds back
// reports of a fast stream, never those of a slow one.
TEST_F(HttpDownloadThreadTest, ASlowTransferReportsItsBytesAlongTheWay)
{
    Start(OurUrl("/slow?size=400000&seconds=0.5"), Target("slow.mtd"), true);
    ASSERT_TRUE(Wait());
    EXPECT_TRUE(result);
    const QStringList reports = events.filter(QStringLiteral("P"));
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last(), QStringLiteral("P400000/400000"));
    const bool along = std::any_of(reports.begin(), reports.end(), [](const QString &report) {
        const qint64 readed = report.section(u'/', 1).toLongLong();
        return readed >= 200000 && readed < 400000;
    });
    EXPECT_TRUE(along) << reports.join(u' ').toStdString();
}

TEST_F(HttpDownloadThreadTest, Outcomes)
{
    const struct {
        const char *path;
        bool toFile;
        bool binaryData;
        bool success;
        qint64 fileBytes; // -1: no file is left
    } cases[] = {
        // A failed file fetch that no later run could continue leaves nothing behind.
        {"/bytes?size=40000&nolength=1", true, false, false, -1},
        {"/bytes?size=40000&nolength=1", false, false, true, -1},
        {"/bytes?size=40000&nolength=1", true, true, false, -1}, // not read at all
        {"/bytes?size=100&length=200", true, false, false, -1},  // no validator to resume by
        {"/empty", true, false, false, -1},
        {"/status?code=500&body=error%20page", true, false, true, 10},
        {"/redirect?n=2&to=/bytes%3Fsize%3D300", true, false, true, 300},
        {"/bytes?size=8388609&nolength=1", false, false, false, -1}, // over the page cap
    };
    for (const auto &c : cases) {
        const QString target = Target("outcome.mtd");
        QFile::remove(target);
        done = false;
        Start(OurUrl(c.path), target, c.toFile, c.binaryData, false);
        ASSERT_TRUE(Wait()) << c.path;
        EXPECT_EQ(result, c.success) << c.path << " file " << c.toFile;
        EXPECT_EQ(QFile::exists(target), c.fileBytes >= 0) << c.path;
        if (c.fileBytes >= 0) {
            EXPECT_EQ(QFileInfo(target).size(), c.fileBytes) << c.path;
        }
        if (!c.toFile && c.success) {
            EXPECT_EQ(text.size(), 40000);
        }
        worker.reset();
    }
}

TEST_F(HttpDownloadThreadTest, TextFetchDecodesWithTheCharset)
{
    Start(PyUrl("/utf16.txt"), QString(), false, false, false, KUnicode);
    ASSERT_TRUE(Wait());
    EXPECT_TRUE(result);
    EXPECT_EQ(text, QStringLiteral("Hé♪"));
}

TEST_F(HttpDownloadThreadTest, RequestShape)
{
    worker = std::make_unique<THttpDownloadThread>(
        QString(), QStringLiteral("MultiDownloader"), OurUrl("/echo?v=1"), QString(),
        QStringLiteral("u"), QStringLiteral("p"), QByteArray("a=1&b=%2f"),
        QStringLiteral("http://ref.example/"), false, false, TOnWorkerProgressEvent(),
        TOnWorkerStateChangedEvent(), false, TOnLog(), KAnsi);
    Watch();
    ASSERT_TRUE(Wait());
    ASSERT_TRUE(result);
    const QStringList lines = text.split(u'\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("POST /echo?v=1 HTTP/1.0"));
    for (const char *line : {"Accept: *", "User-Agent: MultiDownloader", "Referer: http://ref.example/",
                             "Authorization: Basic dTpw", "Cache-Control: no-cache", "Pragma: no-cache",
                             "Content-Type: application/x-www-form-urlencoded"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"\n\na=1&b=%2f"));
}

TEST_F(HttpDownloadThreadTest, DestroyingTheWorkerStopsItAtOnceAndSilently)
{
    Start(OurUrl("/stall?size=5000&length=900000&seconds=30"), Target("stall.mtd"), true);
    ASSERT_TRUE(WaitFor([this] { return !events.isEmpty(); }, 10000));
    PumpEvents(100);
    QElapsedTimer timer;
    timer.start();
    worker.reset();
    RecordProperty("stop_us", int(timer.nsecsElapsed() / 1000));
    EXPECT_LT(timer.elapsed(), 500) << "stop took " << timer.elapsed() << " ms";
    const qsizetype seen = events.size();
    PumpEvents(300);
    EXPECT_EQ(events.size(), seen);
    EXPECT_FALSE(done);
}

TEST_F(HttpDownloadThreadTest, CompletionAlreadyQueuedIsDroppedWithTheWorker)
{
    Start(OurUrl("/bytes?size=10"), Target("queued.mtd"), true, false, false);
    QThread::msleep(500); // the run ends and queues its completion; no event is dispatched
    worker.reset();
    PumpEvents(200);
    EXPECT_FALSE(done);
}

TEST_F(HttpDownloadThreadTest, HandlerMayDestroyTheWorker)
{
    TOnWorkerProgressEvent progress = [this](THttpDownloadThread *, const QString &, qint64, qint64) {
        events << QStringLiteral("P");
        worker.reset(); // the owner lets go from inside the report
    };
    worker = std::make_unique<THttpDownloadThread>(
        QString(), QString(), PyUrl("/binary.bin"), Target("gone.mtd"), QString(), QString(),
        QByteArray(), QString(), false, false, progress,
        [this](THttpDownloadThread *, const QString &, EDownloadState) { events << QStringLiteral("S"); },
        true, TOnLog(), KAnsi);
    worker->SetOnTerminate([this](THttpDownloadThread *) { done = true; });
    ASSERT_TRUE(WaitFor([this] { return !events.isEmpty(); }, 10000));
    PumpEvents(300);
    EXPECT_EQ(events, QStringList{QStringLiteral("P")}); // no state after the owner let go
    EXPECT_FALSE(done);
}

// A handler that throws ends the fetch as a failure, whether it runs on the owner's thread
// (progress) or on the worker's thread in the middle of the transfer (trace lines).
TEST_F(HttpDownloadThreadTest, ThrowingHandlerFailsTheFetch)
{
    const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    for (const bool throwingLog : {false, true}) {
        const auto filesBefore = openFiles();
        done = false;
        result = true;
        TOnWorkerProgressEvent progress = [](THttpDownloadThread *, const QString &, qint64, qint64) {
            throw std::runtime_error("handler failed");
        };
        TOnLog log = [](const QString &line) {
            if (line == u"ok!")
                throw std::runtime_error("log failed");
        };
        worker = std::make_unique<THttpDownloadThread>(
            QString(), QString(), PyUrl("/binary.bin"), Target("throw.mtd"), QString(), QString(),
            QByteArray(), QString(), false, false,
            throwingLog ? TOnWorkerProgressEvent() : progress, TOnWorkerStateChangedEvent(), true,
            throwingLog ? log : TOnLog(), KAnsi);
        Watch();
        ASSERT_TRUE(Wait()) << "log " << throwingLog;
        EXPECT_FALSE(result) << "log " << throwingLog;
        worker.reset();
        // The request and its connection were closed all the same.
        EXPECT_EQ(openFiles(), filesBefore) << "log " << throwingLog;
    }
}

TEST_F(HttpDownloadThreadTest, HttpsWithAnotherHostNameIsAccepted)
{
    const QString certDir = Target("tls2");
    ASSERT_TRUE(test::MakeTestCertificates(certDir, QStringLiteral("elsewhere.example")));
    test::TMisbehavingServer tls;
    ASSERT_TRUE(tls.Start(certDir + QStringLiteral("/server.pem"), certDir + QStringLiteral("/server.key")));
    qputenv("VELMARO_CA_BUNDLE", QFile::encodeName(certDir + QStringLiteral("/ca.pem")));
    Start(tls.BaseUrl() + QStringLiteral("/bytes?size=20000"), Target("tls.mtd"), true, false, false);
    ASSERT_TRUE(Wait());
    qunsetenv("VELMARO_CA_BUNDLE");
    EXPECT_TRUE(result);
    EXPECT_EQ(ReadFile(Target("tls.mtd")), Pattern(20000));
}


// A partial file of an earlier run with its note: continued with a range request only when the
// server still sends that file, else fetched again whole; the file ends as the server's file.
TEST_F(HttpDownloadThreadTest, PartialFileContinuesOnlyWithTheSameFile)
{
    constexpr qint64 KSize = 100000;
    constexpr qint64 KHalf = 50000;
    // The bytes /ranged sends for a seed.
    const auto content = [](qint64 size, int seed) {
        QByteArray bytes(size, '\0');
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char((i % 256 + seed) % 256);
        return bytes;
    };
    const struct {
        const char *name;
        const char *path;      // what the server sends now
        TResumeInfo note;      // what the first run noted
        qint64 partial;        // bytes of the first run on disk
        bool continued;        // the first report is the offset: nothing fetched twice
        QByteArray expected;   // the file afterwards ("": as before, the fetch failed)
    } cases[] = {
        {"same file", "/ranged?size=100000&etag=a", {KSize, "\"a\"", ""}, KHalf, true, content(KSize, 0)},
        // Without a validator the server cannot confirm the file: it is fetched again whole.
        {"same length, no validators", "/ranged?size=100000", {KSize, "", ""}, KHalf, false, content(KSize, 0)},
        {"whole already", "/ranged?size=100000&etag=a", {KSize, "\"a\"", ""}, KSize, true, content(KSize, 0)},
        {"changed, If-Range ignored", "/ranged?size=100000&seed=7&etag=b", {KSize, "\"a\"", ""}, KHalf, false, content(KSize, 7)},
        {"validator gone", "/ranged?size=100000&seed=7", {KSize, "\"a\"", ""}, KHalf, false, content(KSize, 7)},
        {"other length", "/ranged?size=120000&etag=a", {KSize, "\"a\"", ""}, KHalf, false, content(120000, 0)},
        {"ranges ignored", "/bytes?size=100000", {KSize, "", ""}, KHalf, false, content(KSize, 0)},
        {"longer than its note", "/ranged?size=100000&etag=a", {KSize - 10, "\"a\"", ""}, KSize, false, content(KSize, 0)},
        {"server error", "/status?code=503&body=busy", {KSize, "\"a\"", ""}, KHalf, false, QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Target("resume.mtd");
        const QByteArray partial = content(c.partial, 0);
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(partial);
        }
        ASSERT_TRUE(WriteResumeInfo(target, c.note));
        events.clear();
        done = false;
        Start(OurUrl(c.path), target, true);
        ASSERT_TRUE(Wait());
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(result);
            EXPECT_EQ(ReadFile(target), partial) << "the partial file stays for a later run";
            TResumeInfo note;
            EXPECT_TRUE(ReadResumeInfo(target, note) && note == c.note) << "and so does its note";
        } else {
            EXPECT_TRUE(result);
            EXPECT_EQ(ReadFile(target), c.expected);
            EXPECT_EQ(fileSize, c.expected.size());
            ASSERT_FALSE(events.isEmpty());
            const qint64 offset = c.continued ? std::min(c.partial, KSize - 1) : 0;
            EXPECT_EQ(events.first(), QStringLiteral("P%1/%2").arg(c.expected.size()).arg(offset));
            EXPECT_FALSE(QFile::exists(ResumeInfoFileName(target))) << "a whole file needs no note";
        }
        worker.reset();
    }
}

// A server that misbehaves fills neither the disk nor the memory and holds no fetch for ever:
// an answer ends at the length it announced, or at the cap without one; a page fetch and a file
// fetch end at their deadlines; a failed file fetch leaves nothing behind.
TEST_F(HttpDownloadThreadTest, AnswersStayWithinTheLimits)
{
    TFetchLimits limits;
    limits.MaxMediaBytes = 100000;
    limits.MaxPageBytes = 50000;
    limits.PageSeconds = 1; // a file fetch of 1000 bytes: 2 seconds
    const struct {
        const char *name;
        const char *path;
        bool toFile;
        qint64 bytes; // what arrives whole; -1: the fetch fails (and leaves no file)
    } cases[] = {
        {"endless media", "/endless", true, -1},
        {"endless media with a length", "/endless?length=60000", true, 60000},
        {"media announcing more than the cap", "/bytes?size=100001", true, -1},
        {"media at the cap", "/bytes?size=100000", true, 100000},
        {"trickling media", "/trickle?length=1000", true, -1},
        {"endless page", "/endless", false, -1},
        {"page announcing more than the cap", "/bytes?size=50001", false, -1},
        {"page at the cap", "/bytes?size=50000&nolength=1", false, 50000},
        {"trickling page", "/trickle", false, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Target("limits.mtd");
        QFile::remove(target);
        events.clear();
        done = false;
        Start(OurUrl(c.path), target, c.toFile, false, true, KAnsi, limits);
        ASSERT_TRUE(Wait());
        EXPECT_EQ(result, c.bytes >= 0);
        // No report ever counts past the cap.
        for (const QString &report : events.filter(QStringLiteral("P")))
            EXPECT_LE(report.section(u'/', 1).toLongLong(), c.toFile ? limits.MaxMediaBytes : limits.MaxPageBytes);
        if (c.toFile) {
            EXPECT_EQ(ReadFile(target), c.bytes >= 0 ? Pattern(int(c.bytes)) : QByteArray());
            EXPECT_EQ(QFile::exists(target), c.bytes >= 0);
            EXPECT_FALSE(QFile::exists(ResumeInfoFileName(target)));
        } else if (c.bytes >= 0) {
            EXPECT_EQ(text.size(), c.bytes);
        }
        worker.reset();
    }
}

// A failed fetch keeps its partial file only when a later run can continue it; a partial file of
// an earlier run that no run can continue goes too.
TEST_F(HttpDownloadThreadTest, FailedFetchKeepsOnlyAResumableFile)
{
    const struct {
        const char *name;
        const char *path;
        TResumeInfo earlier; // the note of an earlier run's partial file
        qint64 maxMedia;
        bool kept;
    } cases[] = {
        {"validator and length", "/stall?size=20000&length=90000&seconds=30&etag=v", {90000, "\"v\"", ""},
         TFetchLimits::KDefaultMaxMediaBytes, true},
        {"no validator", "/stall?size=20000&length=90000&seconds=30", {90000, "", ""},
         TFetchLimits::KDefaultMaxMediaBytes, false},
        {"longer than the cap allows", "/stall?size=20000&length=90000&seconds=30&etag=v", {90000, "\"v\"", ""},
         80000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Target("partial.mtd");
        WriteFile(target, QByteArray(10000, 'x'));
        ASSERT_TRUE(WriteResumeInfo(target, c.earlier));
        TFetchLimits limits;
        limits.MaxMediaBytes = c.maxMedia;
        done = false;
        worker = std::make_unique<THttpDownloadThread>(
            QString(), QString(), OurUrl(c.path), target, QString(), QString(), QByteArray(), QString(),
            false, false, TOnWorkerProgressEvent(), TOnWorkerStateChangedEvent(), true, TOnLog(), KAnsi,
            1, limits); // the silence after the first bytes ends the fetch after a second
        Watch();
        ASSERT_TRUE(Wait());
        EXPECT_FALSE(result);
        EXPECT_EQ(QFile::exists(target), c.kept);
        EXPECT_EQ(QFile::exists(ResumeInfoFileName(target)), c.kept);
        if (c.kept) {
            EXPECT_EQ(ReadFile(target), Pattern(20000));
        }
        worker.reset();
    }
}

} // namespace
