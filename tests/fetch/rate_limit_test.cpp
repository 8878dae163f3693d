// The one bandwidth cap of all media fetches: the bucket itself on a clock of the test's own,
// then real fetches on loopback drawing from it.
#include "core/net/RateLimit.h"
#include "core/download/HttpDownloadThread.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskFetch.h"

#include "FetchFixture.h"
#include "TaskListChecks.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

using namespace velmaro;
using velmaro::test::FetchFixture;
using velmaro::test::WaitFor;

namespace {

// Transfers that each want to pass pieces of PieceBytes as fast as the cap lets them, on a
// clock that jumps to the next moment one of them asks again.
class TSimulatedTransfers {
public:
    TSimulatedTransfers(int iTransfers, qint64 iPieceBytes)
        : FLimit([this] { return FNow; }), FReady(std::size_t(iTransfers), 0), FPiece(iPieceBytes)
    {
    }

    TRateLimit &Limit() { return FLimit; }
    std::int64_t Now() const { return FNow; }

    // Runs until the clock reaches iUntilUs; the bytes that passed meanwhile.
    qint64 RunUntil(std::int64_t iUntilUs)
    {
        qint64 passed = 0;
        for (;;) {
            const auto next = std::min_element(FReady.begin(), FReady.end());
            if (*next >= iUntilUs) {
                FNow = iUntilUs;
                return passed;
            }
            FNow = std::max(FNow, *next);
            const qint64 wait = FLimit.Take(FPiece);
            EXPECT_GE(wait, 0);
            EXPECT_LE(wait, TRateLimit::KRecheckMs) << "a changed cap must be noticed soon";
            if (wait == 0)
                passed += FPiece;
            else
                *next = FNow + wait * 1000;
        }
    }

private:
    std::int64_t FNow = 1'000'000;
    TRateLimit FLimit;
    std::vector<std::int64_t> FReady; // when each transfer asks next
    const qint64 FPiece;
};

struct TCapCase {
    const char *name;
    int transfers;
    qint64 piece;
    qint64 rate;      // bytes per second for the first 10 s
    qint64 laterRate; // then, for another 10 s
};

class RateLimitBucket : public ::testing::TestWithParam<TCapCase> {};

// Over ten seconds the pieces that pass add up to the cap, whatever their size and however
// many transfers share it; a new cap holds from the moment it is set.
TEST_P(RateLimitBucket, TheTotalKeepsToTheCapBeforeAndAfterAChange)
{
    const TCapCase &c = GetParam();
    TSimulatedTransfers sim(c.transfers, c.piece);
    sim.Limit().SetBytesPerSecond(c.rate);
    const std::int64_t start = sim.Now();
    const qint64 first = sim.RunUntil(start + 10'000'000);
    // One piece may run ahead (the debt the bucket allows).
    EXPECT_NEAR(double(first), double(c.rate) * 10, double(c.piece) + 1);

    sim.Limit().SetBytesPerSecond(c.laterRate);
    const qint64 settle = sim.RunUntil(sim.Now() + 1'000'000);
    const qint64 later = sim.RunUntil(sim.Now() + 10'000'000);
    EXPECT_NEAR(double(later), double(c.laterRate) * 10, double(c.piece) + 1);
    // Within the first second after the change the new cap holds too: debt of the old one is
    // paid at the new pace for at most that second.
    EXPECT_LE(settle, std::max(c.laterRate, c.piece) + c.piece);
}

INSTANTIATE_TEST_SUITE_P(
    Caps, RateLimitBucket,
    ::testing::Values(TCapCase{"OneTransferLowered", 1, 16384, 256 * 1024, 64 * 1024},
                      TCapCase{"ThreeTransfersLowered", 3, 16384, 256 * 1024, 48 * 1024},
                      TCapCase{"ThreeTransfersRaised", 3, 16384, 32 * 1024, 1024 * 1024},
                      TCapCase{"SmallPiecesFiveTransfers", 5, 1000, 100 * 1024, 20 * 1024},
                      TCapCase{"PiecesLargerThanTheCap", 3, 16384, 4 * 1024, 8 * 1024}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RateLimitBucketEdges, NoCapNeverWaitsAndATakenCapStopsTheWaitAtOnce)
{
    std::int64_t now = 5'000'000;
    TRateLimit limit([&now] { return now; });
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(limit.Take(1 << 20), 0);
    limit.SetBytesPerSecond(1024);
    EXPECT_EQ(limit.Take(16384), 0);
    EXPECT_GT(limit.Take(16384), 0) << "16 KiB at 1 KiB/s is a debt of 16 s";
    limit.SetBytesPerSecond(0);
    EXPECT_EQ(limit.Take(16384), 0);
}

TEST(RateLimitBucketEdges, AnIdleStretchSavesUpNoMoreThanAShortBurst)
{
    std::int64_t now = 1'000'000;
    TRateLimit limit([&now] { return now; });
    const qint64 rate = 100 * 1024;
    limit.SetBytesPerSecond(rate);
    now += 60'000'000; // a minute with nothing to pass
    qint64 atOnce = 0;
    while (limit.Take(1000) == 0)
        atOnce += 1000;
    EXPECT_LE(atOnce, rate / TRateLimit::KBurstPerSecond + 1000);
}

TEST(RateLimitSetting, StoredValuesAreKiBPerSecondAndAnythingElseIsNoCap)
{
    const struct {
        const char *stored;
        qint64 kib;
    } cases[] = {{"", 0}, {"0", 0}, {"-64", 0}, {"fast", 0}, {"12x", 0}, {"64", 64}, {" 512 ", 512},
                 {"99999999999999999999", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(TRateLimit::KiBPerSecondOf(QString::fromLatin1(c.stored)), c.kib);
    }
}

class CappedFetches : public FetchFixture {
protected:
    static QByteArray Sha256(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }
};

// Waiting for the cap is not a stalled transfer, nor time against the fetch's deadline: at
// 8 KiB/s the 40,000-byte file takes about four seconds, longer than both.
TEST_F(CappedFetches, AFetchWaitingForTheCapNeitherStallsNorRunsOutOfTime)
{
    auto limit = std::make_shared<TRateLimit>();
    limit->SetBytesPerSecond(8 * 1024);
    TFetchLimits limits;
    limits.PageSeconds = 1; // deadline: 1 s + 40,000 bytes at 16 KiB/s = 3 s
    const QString target = QDir(test::IsolatedRoot()).filePath(QStringLiteral("capped.mtd"));
    bool done = false;
    bool result = false;
    QElapsedTimer took;
    took.start();
    THttpDownloadThread worker(QStringLiteral("*/*"), QStringLiteral("MultiDownloader"), PyUrl("/binary.bin"),
                               target, QString(), QString(), QByteArray(), QString(), true, false, {}, {}, true,
                               TOnLog(), KAnsi, /*stall seconds*/ 1, limits, limit);
    worker.SetOnTerminate([&](THttpDownloadThread *sender) {
        done = true;
        result = sender->Result();
    });
    ASSERT_TRUE(WaitFor([&] { return done; }, 30000));
    EXPECT_TRUE(result);
    EXPECT_EQ(ReadFile(target), Binary());
    // Proof that the cap held it back past both limits (and so that they were really tested).
    EXPECT_GT(took.elapsed(), 3000);
}

// The resolving step of a task (a page) is not held back: with a cap of 1 KiB/s it still
// takes its 40,000 bytes at once, and leaves the cap untouched for the media.
TEST_F(CappedFetches, APageFetchOfATaskDoesNotDrawFromTheCap)
{
    auto limit = std::make_shared<TRateLimit>();
    limit->SetBytesPerSecond(1024);
    ITaskFetch *fetch = CreateHttpTaskFetch({}, limit);
    bool done = false;
    TTaskFetchOutcome outcome;
    TTaskFetchRequest request;
    request.AcceptTypes = QStringLiteral("*/*");
    request.URL = PyUrl("/binary.bin");
    request.ToFile = false;
    TTaskFetchHandlers handlers;
    handlers.OnDone = [&](const TTaskFetchOutcome &o) {
        outcome = o;
        done = true;
    };
    fetch->Start(request, std::move(handlers));
    ASSERT_TRUE(WaitFor([&] { return done; }, 15000)) << "40,000 bytes at 1 KiB/s would take 40 s";
    fetch->Release(false);
    EXPECT_TRUE(outcome.Result);
    EXPECT_EQ(limit->Take(1), 0) << "nothing of the page was counted against the cap";
}

// Three media fetches of the download manager share one cap: together they keep near it, a
// lowered cap is felt while they run, and what they fetch is byte for byte what a run
// without a cap fetches.
TEST_F(CappedFetches, ThreeTasksShareOneCapThatChangesWhileTheyRun)
{
    constexpr int KSongs = 3;
    constexpr qint64 KSize = 320 * 1024;
    QStringList hashes;
    for (int i = 0; i < KSongs; ++i) {
        QByteArray media(KSize, Qt::Uninitialized);
        QRandomGenerator gen(quint32(100 + i));
        for (char &ch : media)
            ch = char(gen.bounded(256));
        WriteFile(FilesDir() + QStringLiteral("/song%1.bin").arg(i), media);
        hashes << QString::fromLatin1(Sha256(media));
    }

    // Fetches all of them with the manager (cap in KiB/s, 0: none) and hands back what the
    // files hold; onRunning is called once all three have begun.
    const auto fetchAll = [&](const QString &strFolder, qint64 iCapKiB,
                              const std::function<void(TMultiDownloader &, const std::function<qint64()> &)> &onRunning) {
        auto limit = std::make_shared<TRateLimit>();
        limit->SetBytesPerSecond(iCapKiB * 1024);
        TMultiDownloader manager(nullptr, HttpTaskFetchFactory({}, limit), limit);
        EXPECT_EQ(&manager.RateLimit(), limit.get());
        QHash<quint32, quint32> readed;
        QObject::connect(&manager, &TMultiDownloader::OnProgress, &manager,
                         [&readed](quint32 index, quint32, quint32 bytes) { readed[index] = bytes; });
        QDir().mkpath(strFolder);
        for (int i = 0; i < KSongs; ++i)
            EXPECT_TRUE(manager.Append(PyUrl("/song") + QString::number(i) + QStringLiteral(".bin"),
                                       QDir(strFolder).filePath(QStringLiteral("song%1.mtd").arg(i)), false,
                                       KDirect, QString()));
        manager.Resume();
        const auto total = [&readed] {
            qint64 sum = 0;
            for (const quint32 bytes : std::as_const(readed))
                sum += bytes;
            return sum;
        };
        if (onRunning) {
            EXPECT_TRUE(WaitFor([&] { return readed.size() == KSongs; }, 15000));
            onRunning(manager, total);
        }
        const TDownloadList &list = std::as_const(manager).DownloadList();
        EXPECT_TRUE(WaitFor([&] { return velmaro::test::AllTasksEnded(list); }, 30000));
        QStringList fetched;
        for (int i = 0; i < list.ItemCount(); ++i) {
            EXPECT_EQ(list.Items(i)->DownloadState(), KFinished);
            fetched << QString::fromLatin1(Sha256(ReadFile(list.Items(i)->FileName)));
        }
        return fetched;
    };

    // Bytes per second over a stretch of iMs (measured, not assumed).
    const auto rateOver = [](const std::function<qint64()> &total, int iMs) {
        QElapsedTimer clock;
        clock.start();
        const qint64 before = total();
        WaitFor([&] { return clock.hasExpired(iMs); }, iMs + 5000);
        return double(total() - before) * 1000.0 / double(clock.elapsed());
    };
    const auto settle = [](int iMs) {
        QElapsedTimer clock;
        clock.start();
        WaitFor([&] { return clock.hasExpired(iMs); }, iMs + 5000);
    };

    double firstRate = 0;
    double loweredRate = 0;
    const QStringList capped = fetchAll(QDir(test::IsolatedRoot()).filePath(QStringLiteral("capped")), 256,
                                        [&](TMultiDownloader &manager, const std::function<qint64()> &total) {
                                            settle(200);
                                            firstRate = rateOver(total, 1000);
                                            manager.RateLimit().SetBytesPerSecond(96 * 1024);
                                            // Felt within two seconds; measured after half of one.
                                            settle(500);
                                            loweredRate = rateOver(total, 2000);
                                            // The rest at full speed: a cap taken away holds
                                            // nothing back.
                                            manager.RateLimit().SetBytesPerSecond(0);
                                        });
    // Loose bounds: the machine is shared; the benchmark holds the tight figure.
    EXPECT_NEAR(firstRate, 256.0 * 1024, 0.25 * 256 * 1024) << "three fetches together, not each";
    EXPECT_NEAR(loweredRate, 96.0 * 1024, 0.25 * 96 * 1024);
    EXPECT_EQ(capped, hashes);

    const QStringList free = fetchAll(QDir(test::IsolatedRoot()).filePath(QStringLiteral("free")), 0, {});
    EXPECT_EQ(capped, free);
}

} // namespace
