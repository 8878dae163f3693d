#pragma once

#include "core/common/TextFilter.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What this program has made: one entry per song file that carries our video-id frame, kept in
// a small index file in the user data folder so that a result page can tell at once which of
// its songs are already here. The file on disk decides: an entry whose file is gone drops out
// when it is looked up. Main thread only.
namespace velmaro {

struct TLibrarySong {
    QString VideoId;
    QString Key;        // NormalisedSongKey of its artist and title
    QString Path;       // absolute
    qint64 Size = 0;
    qint64 Time = 0;    // when it was recorded, seconds since the epoch (UTC)
};

// Text folded for comparing song names: case-folded, accents dropped, punctuation and symbols
// made blanks, blanks folded into one and trimmed. "Beyoncé – Halo!" and "beyonce halo" match.
QString FoldSongText(const QString &strText);
// The key of an artist and title; without an artist the title is split at its first " - "
// the way the download dialog proposes them. Empty when there is no title.
QString NormalisedSongKey(const QString &strArtist, const QString &strTitle);
// The same into key, whose room is kept from one call to the next.
void NormalisedSongKeyInto(const QString &strArtist, const QString &strTitle, QString &key);

class TSongLibrary {
public:
    explicit TSongLibrary(QString strIndexFile);

    const QString &IndexFile() const { return FIndexFile; }
    // The index file's name in the user data folder.
    static QString IndexFileIn(const QString &strUserDataFolder);

    // Reads the index file when it changed on disk since it was last read or written here
    // (another program of ours may have added songs). A missing file is an empty library.
    void Refresh();
    // Writes the index atomically (a temporary file renamed over it). False when it could not.
    bool Save();

    // Records the song file when its tag carries our video id; false otherwise (a foreign MP3,
    // no such file). A song already recorded at that path is replaced.
    bool AddFile(const QString &strFileName);
    void Add(const TLibrarySong &song);

    // The recorded song made from that video whose file is still there; songs whose files are
    // gone are dropped on the way.
    std::optional<TLibrarySong> FindById(const QString &strVideoId);
    // A recorded song with that key made from another video than strExceptId, file still there.
    std::optional<TLibrarySong> FindByKey(const QString &strKey, const QString &strExceptId);
    // The same for the key of an artist and title (NormalisedSongKey); key is room kept from one
    // call to the next.
    std::optional<TLibrarySong> FindBySong(const QString &strArtist, const QString &strTitle,
                                           const QString &strExceptId, QString &key);

    // Forgets every song and records the MP3 files under the folders (and their sub-folders)
    // that carry our frame. Returns how many were found.
    int Rescan(const QStringList &folders);
    // The folders the recorded songs are in.
    QStringList Folders() const;

    // Songs were added or dropped since the index was last read or written.
    bool Changed() const { return FChanged; }
    int Count() const { return int(FSongs.size()); }
    QList<TLibrarySong> Songs() const { return FSongs.values(); }

private:
    void Remove(const QString &strPath);
    static bool Exists(const QString &strPath);
    // The first song under strKey in index, not made from strExceptId, whose file is there.
    std::optional<TLibrarySong> Find(const QHash<QString, QStringList> &index, const TTextFilter &filter,
                                     const QString &strKey, const QString &strExceptId);
    void Clear();
    // Empties the filters, with room for iRoom texts each.
    void ResetFilters(qsizetype iRoom);
    // Fills the filters again from the tables, with room for twice the songs.
    void Refill();
    void Load();
    void Stamp();

    QString FIndexFile;
    QHash<QString, TLibrarySong> FSongs;   // path -> song
    QHash<QString, QStringList> FById;    // video id -> paths
    QHash<QString, QStringList> FByKey;   // key -> paths
    // Every id and key of the two above: most entries of a result page are not here, and are
    // told so without a probe of the tables.
    TTextFilter FIdFilter, FKeyFilter;
    TTextFilter FArtistFilter;   // the artist part of each key
    // The index file as last read or written here; another size or time means another writer.
    qint64 FFileSize = -1;
    QDateTime FFileTime;
    bool FChanged = false;
};

} // namespace velmaro
