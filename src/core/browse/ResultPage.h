#pragma once

#include "core/browse/SearchResult.h"
#include "core/browse/SongBadges.h"

#include <QString>

#include <optional>

namespace velmaro {

// Renders the result page of a search from its template file (full path) and records in
// result how many entries the page shows (VCOUNT). strAppPath is the program folder ending
// in "/"; iCurrentPage the page being shown. Returns nullopt, with the reason in
// strError, when the template cannot be read. badges, when given, makes each entry's
// badge (YT_BADGE); without, entries carry none.
std::optional<QString> BuildResultPage(TSearchResult &result, const QString &strTemplateFile,
                                       const QString &strAppPath, int iCurrentPage,
                                       QString &strError, const TBadgeMaker &badges = {});

// The class of row n of the result page: white, then gray and white in turn.
QString DownloadTabClass(int n);

} // namespace velmaro
