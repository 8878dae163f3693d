#pragma once

#include <QStringView>

#include <cstdint>
#include <vector>

// A set of texts that can answer "certainly not here" from a few bits per text (a Bloom
// filter), so that a look-up which almost always misses costs neither a hash table probe nor
// Qt's string hash. "Maybe" means the caller makes its real look-up. Texts cannot be taken
// out: one dropped from the real set may still answer "maybe", which only costs that look-up.
namespace velmaro {

class TTextFilter {
public:
    // The hash the filter works with; a caller that asks several filters about one text
    // computes it once.
    static std::uint64_t Hash(QStringView text);

    // Forgets every text; room for iExpected texts before the filter reports itself full.
    void Reset(qsizetype iExpected);
    void Insert(QStringView text) { Insert(Hash(text)); }
    void Insert(std::uint64_t hash);
    // False only when the text was never inserted since the last reset.
    bool MayHold(QStringView text) const { return MayHold(Hash(text)); }
    bool MayHold(std::uint64_t hash) const
    {
        if (FBits.empty())
            return false;
        const std::uint64_t bits = Bits(hash);
        return (FBits[hash & FMask] & bits) == bits;
    }
    // More texts went in than it has room for: answers get less certain, and the owner should
    // reset it bigger and insert its texts again.
    bool Full() const { return FCount > FRoom; }
    qsizetype Count() const { return FCount; }

private:
    // Both bits of a text lie in one word (picked by the low bits of its hash): one memory
    // read per question.
    static std::uint64_t Bits(std::uint64_t hash)
    {
        return std::uint64_t(1) << (hash >> 52 & 63) | std::uint64_t(1) << (hash >> 58);
    }

    std::vector<std::uint64_t> FBits;
    std::uint64_t FMask = 0;   // of word indexes
    qsizetype FCount = 0;
    qsizetype FRoom = 0;
};

} // namespace velmaro
