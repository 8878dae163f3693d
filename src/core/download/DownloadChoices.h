#pragma once

#include <QString>
#include <QStringList>

// The rules of the download dialog without the dialog: the file name proposed for a song,
// the full path of the song, the destination folder check, the recent lists and the choices
// remembered in the settings. Main thread.
namespace velmaro {

class TCLSettings;

// The song's title (already decoded) as the proposed file name: control characters and
// direction overrides removed, blanks trimmed. Nothing is decoded again. Empty gives
// "undefined".
QString DecodeSongTitle(const QString &strTitle);

// artist + "-" (only with an artist) + title + ".mp3".
QString ProposedFileName(const QString &strArtist, const QString &strTitle);

// "Artist - Title" split at the first " - "; false unless both sides hold text.
bool SplitArtistTitle(const QString &strName, QString &strArtist, QString &strTitle);

// The file name cleaned of characters a file name cannot hold, in the folder, with strExt
// added unless the name already ends in it (without case).
QString SaveToFullPath(const QString &strFolder, const QString &strFileName, const QString &strExt);

// True when the folder exists, or its path is absolute and it could be made with every
// missing parent. A relative path is never created: it would land wherever the program runs.
bool PrepareSaveFolder(const QString &strFolder);

// Puts a chosen folder at the top of the recent folders; the list keeps ten.
void AddRecentFolder(QStringList &folders, const QString &strFolder);
inline constexpr int KRecentFolderCount = 10;

// What the dialog remembers between downloads.
struct TDownloadChoices {
    QString SaveTo;          // folder box text
    QStringList Folders;     // recent folders
    QStringList Artists;     // recent artists
    QStringList Albums;      // recent albums
    QString ArtistText;      // artist box text (saved as one more recent entry when new)
    QString AlbumText;       // album box text
    int Bitrate = 0;         // rate box item index
    bool AutoRename = false;
    bool ShowTagEdit = false;
    bool ArtistFromTitle = true;   // propose artist and title from "Artist - Title"
};

// The user's music folder (XDG_MUSIC_DIR, else ~/Music), made when missing: where songs go
// until the user picks a folder.
QString DefaultMusicFolder();

// The rate box's item index as kbit/s (64, 128, 192, 320, 512); iDefault for any other index.
int BitrateOfRateIndex(int iIndex, int iDefault);

// Reads the choices; an empty folder becomes the music folder, empty recent entries are skipped.
TDownloadChoices LoadDownloadChoices(const TCLSettings &settings);
// Writes every choice; a box text not among its recent entries (letter case counts) is
// stored as one more entry.
void SaveDownloadChoices(TCLSettings &settings, const TDownloadChoices &choices);
// The options dialog's switch for the artist proposal (on unless turned off).
bool ArtistFromTitleEnabled(const TCLSettings &settings);
void SetArtistFromTitle(TCLSettings &settings, bool bOn);
// The tag fields' visibility alone, stored the moment it changes.
void SaveShowTagEdit(TCLSettings &settings, bool bShow);

} // namespace velmaro
