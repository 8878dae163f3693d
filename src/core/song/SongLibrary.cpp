#include "core/song/SongLibrary.h"

#include "core/common/FileUtils.h"
#include "core/common/Trace.h"
#include "core/media/ID3v2.h"
#include "core/media/SongTags.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <array>

#include <sys/stat.h>

namespace velmaro {

namespace {

const QByteArray KHeader = QByteArrayLiteral("VelmaroLibrary 1");

// Fields are tab-separated, one song a line: a path may hold either, and "%" itself.
QString EscapeField(const QString &s)
{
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
    out.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return out;
}

bool IsMark(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

} // namespace

namespace {

// The folded form of one character by the Unicode way: decomposed, case-folded, marks and
// apostrophes dropped, anything but letters and digits a blank.
QString FoldSlowly(QStringView text)
{
    // Compatibility decomposition splits accented letters into letter and mark and turns
    // ligatures and full-width forms into plain letters. Qt folds case one character for one:
    // the sharp s that full folding makes "ss" is done here.
    QString decomposed = text.toString().normalized(QString::NormalizationForm_KD).toCaseFolded();
    decomposed.replace(u'\u00DF', QStringLiteral("ss"));
    QString out;
    for (const QChar c : decomposed) {
        if (c == u'\'' || c == u'\u2019' || IsMark(c))
            continue;   // "Don't" and "Dont" are one name
        out.append(c.isLetterOrNumber() || c.isSurrogate() ? c : QChar(u' '));
    }
    return out;
}

// What each character below U+0100 folds into ("" dropped, " " a blank): most titles hold no
// other, and are folded without the Unicode tables (a result page folds all of its titles).
const std::array<QString, 256> &Latin1Folds()
{
    static const std::array<QString, 256> folds = [] {
        std::array<QString, 256> table;
        for (char16_t u = 0; u < 256; ++u)
            table[u] = FoldSlowly(QStringView(&u, 1));
        return table;
    }();
    return folds;
}

// Appends the folded words of text to out, one blank between them.
void FoldInto(QStringView text, QString &out)
{
    const qsizetype start = out.size();
    if (!std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; })) {
        bool blank = true;
        for (const QChar c : FoldSlowly(text)) {
            if (c != u' ') {
                out.append(c);
                blank = false;
            } else if (!blank) {
                out.append(u' ');
                blank = true;
            }
        }
    } else {
        // Written straight into the string: no fold of a character below U+0100 is longer
        // than three characters ("1/4" gives "1 4").
        const std::array<QString, 256> &folds = Latin1Folds();
        out.resize(start + 3 * text.size());
        char16_t *const begin = reinterpret_cast<char16_t *>(out.data()) + start;
        char16_t *at = begin;
        bool blank = true;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
                *at++ = u;
                blank = false;
                continue;
            }
            for (const QChar f : folds[u]) {
                if (f != u' ') {
                    *at++ = f.unicode();
                    blank = false;
                } else if (!blank) {
                    *at++ = u' ';
                    blank = true;
                }
            }
        }
        out.resize(start + (at - begin));
    }
    if (out.size() > start && out.back() == u' ')
        out.chop(1);
}

} // namespace

QString FoldSongText(const QString &strText)
{
    QString out;
    FoldInto(strText, out);
    return out;
}

namespace {

// The artist part of the key into key (emptied first); returns the part of strTitle that is
// the song's title.
QStringView KeyArtistInto(const QString &strArtist, const QString &strTitle, QString &key)
{
    key.resize(0);   // keeps its room: a page folds hundreds of titles into one buffer
    FoldInto(strArtist, key);
    QStringView title(strTitle);
    if (key.isEmpty()) {
        // "Artist - Title" split at the first " - " when both sides hold text, as the download
        // dialog proposes them.
        const qsizetype at = strTitle.indexOf(QStringLiteral(" - "));
        if (at >= 0 && !title.left(at).trimmed().isEmpty() && !title.mid(at + 3).trimmed().isEmpty()) {
            FoldInto(title.left(at), key);
            title = title.mid(at + 3);
        }
    }
    return title;
}

void KeyTitleInto(QStringView title, QString &key)
{
    const qsizetype before = key.size();
    key.append(QStringLiteral(" - "));
    FoldInto(title, key);
    if (key.size() == before + 3)
        key.resize(0);   // no title
}

// The artist part of a key: folded text holds no "-", so the first " - " is the one between
// artist and title.
QStringView KeyArtist(const QString &strKey)
{
    return QStringView(strKey).left(qMax<qsizetype>(0, strKey.indexOf(QStringLiteral(" - "))));
}

} // namespace

void NormalisedSongKeyInto(const QString &strArtist, const QString &strTitle, QString &key)
{
    KeyTitleInto(KeyArtistInto(strArtist, strTitle, key), key);
}

QString NormalisedSongKey(const QString &strArtist, const QString &strTitle)
{
    QString key;
    key.reserve(strArtist.size() + strTitle.size() + 3);
    NormalisedSongKeyInto(strArtist, strTitle, key);
    return key.isEmpty() ? QString() : key;
}

TSongLibrary::TSongLibrary(QString strIndexFile)
    : FIndexFile(std::move(strIndexFile))
{
    Refresh();
}

QString TSongLibrary::IndexFileIn(const QString &strUserDataFolder)
{
    return JoinPath(strUserDataFolder, QStringLiteral("library.idx"));
}

void TSongLibrary::Stamp()
{
    const QFileInfo info(FIndexFile);
    FFileSize = info.exists() ? info.size() : -1;
    FFileTime = info.exists() ? info.lastModified() : QDateTime();
}

void TSongLibrary::Refresh()
{
    const QFileInfo info(FIndexFile);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime time = info.exists() ? info.lastModified() : QDateTime();
    if (size == FFileSize && time == FFileTime)
        return;
    Load();
}

void TSongLibrary::Clear()
{
    FSongs.clear();
    FById.clear();
    FByKey.clear();
    ResetFilters(0);
}

void TSongLibrary::ResetFilters(qsizetype iRoom)
{
    FIdFilter.Reset(iRoom);
    FKeyFilter.Reset(iRoom);
    FArtistFilter.Reset(iRoom);
}

void TSongLibrary::Load()
{
    Clear();
    FChanged = false;
    Stamp();
    QFile file(FIndexFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    const QList<QByteArray> lines = bytes.split('\n');
    ResetFilters(lines.size());
    if (lines.isEmpty() || lines.first().trimmed() != KHeader) {
        Trace(QStringLiteral("Library: %1 is not a song index; it is rebuilt as songs come").arg(FIndexFile));
        return;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = QString::fromUtf8(lines.at(i)).split(u'\t');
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
    FChanged = false;
}

bool TSongLibrary::Save()
{
    QByteArray out = KHeader + '\n';
    for (const TLibrarySong &song : std::as_const(FSongs)) {
        out += EscapeField(song.VideoId).toUtf8() + '\t' + EscapeField(song.Key).toUtf8() + '\t'
            + QByteArray::number(song.Size) + '\t' + QByteArray::number(song.Time) + '\t'
            + EscapeField(song.Path).toUtf8() + '\n';
    }
    if (!WriteFileAtomic(FIndexFile, out)) {
        Trace(QStringLiteral("Library: cannot write %1").arg(FIndexFile));
        return false;
    }
    Stamp();
    FChanged = false;
    return true;
}

void TSongLibrary::Add(const TLibrarySong &song)
{
    Remove(song.Path);
    FSongs.insert(song.Path, song);
    FById[song.VideoId].append(song.Path);
    FIdFilter.Insert(song.VideoId);
    if (!song.Key.isEmpty()) {
        FByKey[song.Key].append(song.Path);
        FKeyFilter.Insert(song.Key);
        FArtistFilter.Insert(KeyArtist(song.Key));
    }
    if (FIdFilter.Full() || FKeyFilter.Full() || FArtistFilter.Full())
        Refill();
    FChanged = true;
}

void TSongLibrary::Refill()
{
    // Twice the room, so that a library built song by song is filled again only now and then.
    ResetFilters(2 * FSongs.size());
    for (auto it = FById.keyBegin(); it != FById.keyEnd(); ++it)
        FIdFilter.Insert(*it);
    for (auto it = FByKey.keyBegin(); it != FByKey.keyEnd(); ++it) {
        FKeyFilter.Insert(*it);
        FArtistFilter.Insert(KeyArtist(*it));
    }
}

void TSongLibrary::Remove(const QString &strPath)
{
    const auto it = FSongs.constFind(strPath);
    if (it == FSongs.constEnd())
        return;
    const auto drop = [&strPath](QHash<QString, QStringList> &index, const QString &strKey) {
        const auto paths = index.find(strKey);
        if (paths == index.end())
            return;
        paths->removeAll(strPath);
        if (paths->isEmpty())
            index.erase(paths);
    };
    drop(FById, it->VideoId);
    drop(FByKey, it->Key);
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
    song.Time = QDateTime::currentSecsSinceEpoch();
    Add(song);
    return true;
}

bool TSongLibrary::Exists(const QString &strPath)
{
    // One stat, without the allocations of a file info: a page looks up hundreds of songs.
    struct stat info {};
    return ::stat(QFile::encodeName(strPath).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<TLibrarySong> TSongLibrary::Find(const QHash<QString, QStringList> &index, const TTextFilter &filter,
                                               const QString &strKey, const QString &strExceptId)
{
    if (strKey.isEmpty() || !filter.MayHold(strKey))
        return std::nullopt;
    const auto paths = index.constFind(strKey);
    if (paths == index.cend())
        return std::nullopt;
    std::optional<TLibrarySong> found;
    QStringList gone;
    for (const QString &path : *paths) {
        const auto song = FSongs.constFind(path);
        if (song == FSongs.cend() || (!strExceptId.isEmpty() && song->VideoId == strExceptId))
            continue;
        if (Exists(song->Path)) {
            found = *song;
            break;
        }
        gone << song->Path;
    }
    for (const QString &path : std::as_const(gone))
        Remove(path);   // moved or deleted: it is no longer here
    return found;
}

std::optional<TLibrarySong> TSongLibrary::FindById(const QString &strVideoId)
{
    return Find(FById, FIdFilter, strVideoId, QString());
}

std::optional<TLibrarySong> TSongLibrary::FindByKey(const QString &strKey, const QString &strExceptId)
{
    return Find(FByKey, FKeyFilter, strKey, strExceptId);
}

std::optional<TLibrarySong> TSongLibrary::FindBySong(const QString &strArtist, const QString &strTitle,
                                                     const QString &strExceptId, QString &key)
{
    // No song of that artist: the title is not folded at all.
    const QStringView title = KeyArtistInto(strArtist, strTitle, key);
    if (!FArtistFilter.MayHold(key)) {
        key.resize(0);
        return std::nullopt;
    }
    KeyTitleInto(title, key);
    return FindByKey(key, strExceptId);
}

int TSongLibrary::Rescan(const QStringList &folders)
{
    Clear();
    FChanged = true;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        // Links to folders are not followed: a link to a parent would never end.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive))
                continue;
            const QString absolute = QFileInfo(path).absoluteFilePath();
            if (seen.contains(absolute))
                continue;   // folders given twice, or one inside another
            seen.insert(absolute);
            AddFile(absolute);
        }
    }
    return Count();
}

QStringList TSongLibrary::Folders() const
{
    QStringList folders;
    QSet<QString> seen;
    for (const TLibrarySong &song : FSongs) {
        const QString folder = QFileInfo(song.Path).absolutePath();
        if (!seen.contains(folder)) {
            seen.insert(folder);
            folders << folder;
        }
    }
    return folders;
}

} // namespace velmaro
