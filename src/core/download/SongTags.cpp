/*
 * Writes the given title, artist and album into both ID3v1 and ID3v2 tags. Each tag is read first
 * so its other fields are kept, and the ID3v2 tag is read only after the ID3v1 save.
 */
#include "SongTags.h"

#include "ID3v1.h"
#include "ID3v2.h"

#include <QFileInfo>

namespace velmaro {

bool WriteSongTags(const QString &strFileName, const QString &strTitle, const QString &strArtist,
                   const QString &strAlbum)
{
    if (!QFileInfo::exists(strFileName))
        return false;

    TID3v1 v1;
    v1.ReadFromFile(strFileName);
    // The ID3v1 values are cut to 255 characters before they are set.
    v1.SetTitle(strTitle.left(255));
    v1.SetArtist(strArtist.left(255));
    v1.SetAlbum(strAlbum.left(255));
    const bool v1Saved = v1.SaveToFile(strFileName);

    TID3v2 v2;
    v2.ReadFromFile(strFileName);
    v2.SetTitle(strTitle);
    v2.SetArtist(strArtist);
    v2.SetAlbum(strAlbum);
    // Both saves are always attempted, even if the first one fails.
    const bool v2Saved = v2.SaveToFile(strFileName);
    return v1Saved && v2Saved;
}

} // namespace velmaro
