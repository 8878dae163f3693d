#pragma once

#include "core/common/SettingLookup.h"

#include <QtGlobal>

// How far one fetch may go, so that a site that misbehaves (or is hostile) can fill neither the
// disk nor the memory, nor hold a fetch open for ever. The settings below override the
// defaults; an absent, unreadable or non-positive value keeps the default.
//
//   Settings.MaxMediaSize  bytes a file fetch may announce or receive     (2 GiB)
//   Settings.MaxPageSize   bytes a text fetch (a page) may receive         (8 MiB)
//   Settings.PageTimeout   seconds a text fetch may take from its start    (600)
//
// A file fetch has no fixed deadline: media are large and links slow, and the stall limit
// already ends a transfer that has died. It must keep an average of KMinMediaRate bytes per
// second over what it has to fetch, after the first PageTimeout seconds, so a transfer kept
// alive by a trickle ends too: its deadline is PageTimeout plus the announced length (or,
// without one, the cap) at that rate.
namespace velmaro {

struct TFetchLimits {
    static constexpr qint64 KDefaultMaxMediaBytes = qint64(2) << 30;
    static constexpr qint64 KDefaultMaxPageBytes = qint64(8) << 20;
    static constexpr int KDefaultPageSeconds = 600;
    // About the bit rate of the songs themselves: slower, a song could not even be streamed.
    static constexpr qint64 KMinMediaRate = 16 * 1024;

    qint64 MaxMediaBytes = KDefaultMaxMediaBytes;
    qint64 MaxPageBytes = KDefaultMaxPageBytes;
    int PageSeconds = KDefaultPageSeconds;

    // The overall deadline of a file fetch that has iBytes still to come (seconds).
    qint64 MediaSeconds(qint64 iBytes) const;

    bool operator==(const TFetchLimits &) const = default;
};

// The limits the settings ask for.
TFetchLimits FetchLimitsFrom(const TSettingLookup &settings);

} // namespace velmaro
