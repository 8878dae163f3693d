#pragma once

#include <QString>

#include <optional>

// The rules a typed keyword passes before a search starts, and the text the advanced search
// panel makes of its boxes.
namespace velmaro {

// True for an empty keyword and for the keyword box's grey hint (which is no keyword).
bool IsBlankKeyword(const QString &strKeyword, const QString &strHint);

// The keyword searched for: every occurrence of the advanced-search prefix removed (case
// counts); what remains is kept as it is, spaces included.
QString SearchKeywordOf(const QString &strKeyword, const QString &strAdvancePrefix);

// The advanced panel's search text: each non-empty box of artist, title and album followed by
// one space, then the edition (when one above "all editions" is chosen) followed by one space,
// all after the advanced-search prefix. Nothing when every box is empty and no edition chosen.
std::optional<QString> AdvancedSearchText(const QString &strAdvancePrefix,
                                          const QString &strArtist, const QString &strTitle,
                                          const QString &strAlbum, int iEditionIndex,
                                          const QString &strEdition);

} // namespace velmaro
