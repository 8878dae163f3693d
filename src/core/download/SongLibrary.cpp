/*
 * Keeps an index of downloaded MP3 songs, stored as a tab-separated text file. Each song is
 * indexed by path, by video id and by a folded artist-title key. The file is reloaded only when
 * its size or modification time differs from what the last Load or Save recorded. Lookups check
 * that files still exist and drop stale entries as they go. FChanged records unsaved changes.
 */
#include "download/SongLibrary.h"

#include "common/FileUtils.h"
#include "common/Trace.h"
#include "download/DownloadChoices.h"
#include "download/ID3v2.h"
#include "download/SongTags.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace velmaro {

namespace {

// The index file's first line must equal this header exactly (after trimming), or the whole file
// is ignored.
const QByteArray KHeader = QByteArrayLiteral("VelmaroLibrary 1");

// Fields are tab-separated, one song a line: a path may hold either, and "%" itself.
QString EscapeField(const QString &s)
{
    // "%" is escaped first so the "%" signs added by the later replacements are not escaped again.
    QString out = s;
    out.replace(u'%', QStringLiteral("%25"));
    out.replace(u'\t', QStringLiteral("%09"));
    out.replace(u'\n', QStringLiteral("%0A"));
    out.replace(u'\r', QStringLiteral("%0D"));
    return out;
}

QString UnescapeField(const QString &s)
{
    if (!s.contains(u'%'))
        return s;
    QString out = s;
    out.replace(QStringLiteral("%09"), QStringLiteral("\t"));
    out.replace(QStringLiteral("%0A"), QStringLiteral("\n"));
    out.replace(QStringLiteral("%0D"), QStringLiteral("\r"));
    // "%25" is undone last, so an escaped "%09" in the file, "%2509", comes back as the text "%09"
    // and not as a tab.
    out.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return out;
}

// Combining marks are what NFKD splits off accented letters; dropping them turns "é" into "e".
bool IsMark(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

} // namespace

// Example: "Don’t Stop!" folds to "dont stop". The apostrophe is dropped, the space and the "!"
// each open a single blank, and the trailing blank is chopped.
QString FoldSongText(const QString &strText)
{
    // Compatibility decomposition splits accented letters into letter and mark and turns
    // ligatures and full-width forms into plain letters.
    // Qt folds case one character for one: the sharp s that full folding makes "ss" is done here.
    QString decomposed = strText.normalized(QString::NormalizationForm_KD).toCaseFolded();
    decomposed.replace(u'\u00DF', QStringLiteral("ss"));
    QString out;
    out.reserve(decomposed.size());
    bool blank = true;
    for (const QChar c : decomposed) {
        if (IsMark(c) || c == u'\'' || c == u'\u2019')
            continue;   // "Don't" and "Dont" are one name
        // Surrogates are kept so letters outside the BMP survive, since QChar tests each half
        // separately.
        if (c.isLetterOrNumber() || c.isSurrogate()) {
            out.append(c);
            blank = false;
        } else if (!blank) {
            out.append(u' ');
            blank = true;
        }
    }
    if (out.endsWith(u' '))
        out.chop(1);
    return out;
}

QString NormalisedSongKey(const QString &strArtist, const QString &strTitle)
{
    QString artist = strArtist;
    QString title = strTitle;
    // An artist that folds to nothing is replaced by whatever SplitArtistTitle takes from the
    // title.
    if (FoldSongText(artist).isEmpty()) {
        artist.clear();
        SplitArtistTitle(strTitle, artist, title);
    }
    const QString foldedTitle = FoldSongText(title);
    // An empty key means the song is not indexed by key at all (Add skips it).
    if (foldedTitle.isEmpty())
        return {};
    return FoldSongText(artist) + QStringLiteral(" - ") + foldedTitle;
}

TSongLibrary::TSongLibrary(QString strIndexFile)
    : FIndexFile(std::move(strIndexFile))
{
    // Loading happens through Refresh, so it depends on the stamp set before this call.
    Refresh();
}

QString TSongLibrary::IndexFileIn(const QString &strUserDataFolder)
{
    return JoinPath(strUserDataFolder, QStringLiteral("library.idx"));
}

void TSongLibrary::Stamp()
{
    const QFileInfo info(FIndexFile);
    // A missing file is stamped as size -1 with a null time, so a file that stays missing is not
    // reloaded again and again.
    FFileSize = info.exists() ? info.size() : -1;
    FFileTime = info.exists() ? info.lastModified() : QDateTime();
}

void TSongLibrary::Refresh()
{
    const QFileInfo info(FIndexFile);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime time = info.exists() ? info.lastModified() : QDateTime();
    // The same size and modification time are taken to mean the file is unchanged since the last
    // Load or Save.
    if (size == FFileSize && time == FFileTime)
        return;
    Load();
}

void TSongLibrary::Load()
{
    FSongs.clear();
    FById.clear();
    FByKey.clear();
    FChanged = false;
    // The stamp is taken before opening, so an unreadable file is not retried until it changes.
    Stamp();
    QFile file(FIndexFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != KHeader) {
        Trace(QStringLiteral("Library: %1 is not a song index; it is rebuilt as songs come").arg(FIndexFile));
        return;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = QString::fromUtf8(lines.at(i)).split(u'\t');
        // Lines without exactly five fields are skipped, including the empty piece after the final
        // newline.
        if (fields.size() != 5)
            continue;
        TLibrarySong song;
        song.VideoId = UnescapeField(fields.at(0));
        song.Key = UnescapeField(fields.at(1));
        song.Size = fields.at(2).toLongLong();
        song.Time = fields.at(3).toLongLong();
        song.Path = UnescapeField(fields.at(4));
        if (!song.VideoId.isEmpty() && !song.Path.isEmpty())
            Add(song);
    }
    // Reset after the Adds, which each set FChanged, since the memory now matches the file.
    FChanged = false;
}

bool TSongLibrary::Save()
{
    // Songs are written in FSongs order, one line each: video id, key, size, time and path.
    QByteArray out = KHeader + '\n';
    for (const TLibrarySong &song : std::as_const(FSongs)) {
        out += EscapeField(song.VideoId).toUtf8() + '\t' + EscapeField(song.Key).toUtf8() + '\t'
            + QByteArray::number(song.Size) + '\t' + QByteArray::number(song.Time) + '\t'
            + EscapeField(song.Path).toUtf8() + '\n';
    }
    if (!WriteFileAtomic(FIndexFile, out)) {
        Trace(QStringLiteral("Library: cannot write %1").arg(FIndexFile));
        // On failure FChanged stays set and the stamp keeps its old value.
        return false;
    }
    Stamp();
    FChanged = false;
    return true;
}

void TSongLibrary::Add(const TLibrarySong &song)
{
    // Removing first drops the path's old id and key entries, so re-adding a path replaces it
    // rather than adding a second index entry.
    Remove(song.Path);
    FSongs.insert(song.Path, song);
    // FById and FByKey can map one id or key to several paths, which is why lookups walk every
    // value.
    FById.insert(song.VideoId, song.Path);
    if (!song.Key.isEmpty())
        FByKey.insert(song.Key, song.Path);
    FChanged = true;
}

void TSongLibrary::Remove(const QString &strPath)
{
    const auto it = FSongs.constFind(strPath);
    if (it == FSongs.constEnd())
        return;
    FById.remove(it->VideoId, strPath);
    FByKey.remove(it->Key, strPath);
    FSongs.erase(it);
    FChanged = true;
}

bool TSongLibrary::AddFile(const QString &strFileName)
{
    const QFileInfo info(strFileName);
    if (!info.isFile())
        return false;
    TID3v2 tag;
    if (!tag.ReadFromFile(strFileName))
        return false;
    const QString id = tag.UserText(KVideoIdFrame);
    if (id.isEmpty())
        return false;
    TLibrarySong song;
    song.VideoId = id;
    song.Key = NormalisedSongKey(tag.Artist(), tag.Title());
    song.Path = info.absoluteFilePath();
    song.Size = info.size();
    // Time records when the song was added, not the file's modification time.
    song.Time = QDateTime::currentSecsSinceEpoch();
    Add(song);
    return true;
}

bool TSongLibrary::Exists(const QString &strPath)
{
    if (QFileInfo(strPath).isFile())
        return true;
    // This is a side effect of every lookup: a missing file loses its entry and sets FChanged.
    Remove(strPath);   // moved or deleted: it is no longer here
    return false;
}

std::optional<TLibrarySong> TSongLibrary::FindById(const QString &strVideoId)
{
    if (strVideoId.isEmpty())
        return std::nullopt;
    // The paths are copied first, because Exists may remove entries from FById during the loop.
    const QStringList paths = FById.values(strVideoId);
    for (const QString &path : paths)
        if (Exists(path))
            return FSongs.value(path);
    return std::nullopt;
}

std::optional<TLibrarySong> TSongLibrary::FindByKey(const QString &strKey, const QString &strExceptId)
{
    if (strKey.isEmpty())
        return std::nullopt;
    const QStringList paths = FByKey.values(strKey);
    for (const QString &path : paths) {
        const auto it = FSongs.constFind(path);
        // Songs of strExceptId are skipped, so a video's own songs are never returned as a match
        // by name.
        if (it != FSongs.constEnd() && it->VideoId != strExceptId && Exists(path))
            return FSongs.value(path);
    }
    return std::nullopt;
}

int TSongLibrary::Rescan(const QStringList &folders)
{
    // The rebuild starts from empty, and FChanged is set so the new index is saved even when no
    // song is found.
    FSongs.clear();
    FById.clear();
    FByKey.clear();
    FChanged = true;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        // Links to folders are not followed: a link to a parent would never end.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Only ".mp3" files are read, in any letter case. AddFile then keeps only those with a
            // video-id frame.
            if (!path.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive))
                continue;
            const QString absolute = QFileInfo(path).absoluteFilePath();
            if (seen.contains(absolute))
                continue;   // folders given twice, or one inside another
            seen.insert(absolute);
            AddFile(absolute);
        }
    }
    // The count is of songs indexed, not of files seen.
    return Count();
}

QStringList TSongLibrary::Folders() const
{
    QStringList folders;
    QSet<QString> seen;
    for (const TLibrarySong &song : FSongs) {
        // Folders come back in FSongs order, each listed once.
        const QString folder = QFileInfo(song.Path).absolutePath();
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders << folder;
        }
    }
    return folders;
}

} // namespace velmaro
