#pragma once

#include <QString>

namespace velmaro {

// Writes title, artist and album into an MP3 file as an ID3v1 tag at its end and an
// ID3v2.3 tag at its start; the other fields of tags already there are kept. True when both
// tags were written.
bool WriteSongTags(const QString &strFileName, const QString &strTitle, const QString &strArtist,
                   const QString &strAlbum);

} // namespace velmaro
