#pragma once

#include <QString>
#include <QStringList>

// Working files that the conversion and the tag rewrite make beside a song and rename over it
// when they are complete. A process killed in between leaves one behind; the next time that
// song is made, the leftovers go.
namespace velmaro {

// The leftover working files of strSongPath in its folder: the conversion's
// "<name>.<10 hex digits>.part" and the tag rewrite's "<name>~<6 letters or digits>". No
// other file matches.
QStringList StaleWorkFiles(const QString &strSongPath);
// Removes them; returns how many were removed.
int RemoveStaleWorkFiles(const QString &strSongPath);

} // namespace velmaro
