/*
 * Checks a typed keyword before a search and builds the advanced panel's search text.
 * SearchKeywordOf strips the prefix that AdvancedSearchText puts in front of the boxes.
 */
#include "core/browse/SearchKeyword.h"

namespace velmaro {

bool IsBlankKeyword(const QString &strKeyword, const QString &strHint)
{
    return strKeyword.isEmpty() || strKeyword == strHint;
}

QString SearchKeywordOf(const QString &strKeyword, const QString &strAdvancePrefix)
{
    QString keyword = strKeyword;
    // With an empty prefix the keyword comes back unchanged.
    if (!strAdvancePrefix.isEmpty())
        keyword.remove(strAdvancePrefix, Qt::CaseSensitive);
    return keyword;
}

std::optional<QString> AdvancedSearchText(const QString &strAdvancePrefix,
                                          const QString &strArtist, const QString &strTitle,
                                          const QString &strAlbum, int iEditionIndex,
                                          const QString &strEdition)
{
    // An edition index of 0 or below counts as no edition, even when strEdition holds text.
    if (strArtist.isEmpty() && strTitle.isEmpty() && strAlbum.isEmpty() && iEditionIndex <= 0)
        return std::nullopt;
    QString text;
    for (const QString &box : {strArtist, strTitle, strAlbum}) {
        if (!box.isEmpty())
            text += box + u' ';
    }
    if (iEditionIndex > 0)
        text += strEdition + u' ';
    // For example, artist "A", album "B" and no edition give the prefix followed by "A B ", with
    // the trailing space kept.
    return strAdvancePrefix + text;
}

} // namespace velmaro
