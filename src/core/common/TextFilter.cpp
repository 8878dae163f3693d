#include "core/common/TextFilter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmaro {

namespace {

// Sixteen bits per text, two of them set in one word: about one "maybe" in fifty for a text
// that is not there.
constexpr std::uint64_t KBitsPerText = 16;
constexpr std::uint64_t KMinBits = 1024;

std::uint64_t Mix(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

} // namespace

std::uint64_t TTextFilter::Hash(QStringView text)
{
    // Four UTF-16 units a step: titles and ids are short, and this runs for every entry of a
    // result page.
    const char16_t *p = text.utf16();
    qsizetype n = text.size();
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ std::uint64_t(n);
    for (; n >= 4; n -= 4, p += 4) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 31;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, std::size_t(n) * sizeof(char16_t));
    return Mix(h ^ tail);
}

void TTextFilter::Reset(qsizetype iExpected)
{
    const std::uint64_t bits = std::bit_ceil(std::max<std::uint64_t>(KMinBits, std::uint64_t(iExpected) * KBitsPerText));
    FBits.assign(bits / 64, 0);
    FMask = bits / 64 - 1;
    FCount = 0;
    FRoom = qsizetype(bits / KBitsPerText);
}

void TTextFilter::Insert(std::uint64_t hash)
{
    if (FBits.empty())
        Reset(0);
    FBits[hash & FMask] |= Bits(hash);
    ++FCount;
}

} // namespace velmaro
