#include "core/net/RateLimit.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmaro {

namespace {

std::int64_t SteadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TRateLimit::TRateLimit(TClock clock)
    : FClock(clock ? std::move(clock) : TClock(&SteadyMicroseconds))
{
}

void TRateLimit::Refill(std::int64_t iNow)
{
    if (FRate > 0 && iNow > FLast) {
        const double burst = double(FRate) / KBurstPerSecond;
        FTokens = std::min(burst, FTokens + double(FRate) * double(iNow - FLast) / 1e6);
    }
    FLast = iNow;
}

void TRateLimit::SetBytesPerSecond(qint64 iRate)
{
    FWanted.store(std::max<qint64>(iRate, 0), std::memory_order_relaxed);
}

qint64 TRateLimit::BytesPerSecond() const
{
    return FWanted.load(std::memory_order_relaxed);
}

void TRateLimit::Adopt(qint64 iRate, std::int64_t iNow)
{
    if (FRate == 0 || iRate == 0) {
        // A cap starts from an empty bucket: nothing passed before it is held against it.
        FTokens = 0;
    } else {
        // What passed under the old cap is settled at the old pace; a debt left over is kept,
        // but never more than a second at the new cap, so a lowered cap means the new pace
        // within that second rather than a long silence.
        Refill(iNow);
        FTokens = std::max(FTokens, -double(iRate));
    }
    FLast = iNow;
    FRate = iRate;
}

qint64 TRateLimit::Take(qint64 iBytes)
{
    const qint64 wanted = FWanted.load(std::memory_order_relaxed);
    const std::int64_t now = FClock();
    const std::lock_guard<std::mutex> guard(FLock);
    if (wanted != FRate)
        Adopt(wanted, now);
    if (FRate <= 0)
        return 0;
    Refill(now);
    // Any piece may pass while the bucket is not in debt; its size then becomes the debt.
    if (FTokens >= 0) {
        FTokens -= double(std::max<qint64>(iBytes, 0));
        return 0;
    }
    const double waitMs = std::ceil(-FTokens * 1000.0 / double(FRate));
    return std::clamp<qint64>(qint64(waitMs), 1, KRecheckMs);
}

qint64 TRateLimit::KiBPerSecondOf(const QString &strStored)
{
    bool ok = false;
    const qint64 value = strStored.trimmed().toLongLong(&ok);
    // Above this, bytes per second would not fit: no real link is that fast anyway.
    constexpr qint64 KMostKiB = qint64(1) << 40;
    return ok && value > 0 ? std::min(value, KMostKiB) : 0;
}

} // namespace velmaro
