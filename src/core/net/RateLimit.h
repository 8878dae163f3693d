#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// One bandwidth cap shared by every transfer that draws from it: a token bucket that refills at
// the cap and may run into debt by one piece, so that pieces of any size pass and the total
// over any stretch of time stays at the cap. The cap may change at any moment, from any thread;
// a transfer waiting for its turn asks again at least every KRecheckMs, so a changed cap is felt
// at once. Thread-safe.
namespace velmaro {

class TRateLimit {
public:
    // Microseconds of a steady clock; the real one unless a test brings its own.
    using TClock = std::function<std::int64_t()>;

    // The longest wait Take asks for: a raised cap (or none) is noticed this soon.
    static constexpr qint64 KRecheckMs = 100;
    // Bytes a cap lets through at once after a pause, as a share of a second's worth; more
    // would let an idle moment be followed by a burst above the cap.
    static constexpr int KBurstPerSecond = 10;

    explicit TRateLimit(TClock clock = {});

    // Bytes per second; 0 (or less) takes the cap away.
    void SetBytesPerSecond(qint64 iRate);
    qint64 BytesPerSecond() const;

    // A transfer holding iBytes that it wants to pass on: 0 when it may do so now (the bytes are
    // counted), otherwise the milliseconds (1 to KRecheckMs) to wait before it asks again.
    qint64 Take(qint64 iBytes);

    // The cap in KiB/s that a stored value asks for: absent, not a number or negative is none.
    static qint64 KiBPerSecondOf(const QString &strStored);

private:
    void Refill(std::int64_t iNow);
    void Adopt(qint64 iRate, std::int64_t iNow);

    const TClock FClock;
    // The cap asked for. Whoever changes it only stores it here; the transfers take it over
    // into the bucket (under FLock) at their next Take, so the thread that sets the cap shares
    // nothing else with them.
    std::atomic<qint64> FWanted{0};
    std::mutex FLock;
    qint64 FRate = 0;       // bytes per second the bucket runs at; 0: no cap
    double FTokens = 0;     // bytes that may pass now; below 0: a debt to wait off
    std::int64_t FLast = 0; // when FTokens was last brought up to date
};

} // namespace velmaro
