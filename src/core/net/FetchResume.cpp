/*
 * Keeps a small text note beside a partly fetched file and decides from it whether a later request
 * may continue that file. The note records the whole length of the first answer and its ETag and
 * Last-Modified validators, and it is replaced through a save file. Before a request, the note
 * gives the byte to continue from and the If-Range value. When a 206 answer arrives, its
 * Content-Range and validators must match the note exactly before any bytes are appended.
 */
#include "core/net/FetchResume.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace velmaro {

namespace {
// The first line of every note; a file whose first line differs is not read as a note.
const QByteArray KMagic = QByteArrayLiteral("velmaro-resume 1");
} // namespace

QString ResumeInfoFileName(const QString &strFile)
{
    return strFile + QStringLiteral(".resume");
}

bool ReadResumeInfo(const QString &strFile, TResumeInfo &info)
{
    info = {};
    QFile file(ResumeInfoFileName(strFile));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // At most 8192 bytes are read, and the first line must equal the header exactly.
    const QList<QByteArray> lines = file.read(8192).split('\n');
    if (lines.isEmpty() || lines.first() != KMagic)
        return false;
    bool haveTotal = false;
    for (const QByteArray &line : lines) {
        const qsizetype eq = line.indexOf('=');
        // Skips the header line, which has no '=', and lines that begin with '='; only the first
        // '=' splits, so a value may hold more.
        if (eq <= 0)
            continue;
        const QByteArray name = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        // A repeated key overwrites the earlier value.
        if (name == "Total")
            info.Total = value.toLongLong(&haveTotal);
        else if (name == "ETag")
            info.ETag = value;
        else if (name == "Last-Modified")
            info.LastModified = value;
    }
    // A Total of 0, a negative Total or one that does not parse makes the note unreadable, even if
    // validators were already filled in.
    return haveTotal && info.Total > 0;
}

bool WriteResumeInfo(const QString &strFile, const TResumeInfo &info)
{
    QSaveFile file(ResumeInfoFileName(strFile));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Header values never hold a line end (the transfer splits them at line ends).
    QByteArray text = KMagic + '\n';
    text += "Total=" + QByteArray::number(info.Total) + '\n';
    text += "ETag=" + info.ETag + '\n';
    text += "Last-Modified=" + info.LastModified + '\n';
    // A short write returns before commit, so the save file is dropped and the old note stays.
    return file.write(text) == text.size() && file.commit();
}

void RemoveFetchedFile(const QString &strFile)
{
    QFile::remove(strFile);
    QFile::remove(ResumeInfoFileName(strFile));
}

bool CanResume(const TResumeInfo &saved, qint64 iMaxBytes)
{
    // With Total 1000 and a cap of 500 this is false; so is a note with only a weak ETag and no
    // date, because IfRangeValue gives empty.
    return saved.Total > 0 && saved.Total <= iMaxBytes && !IfRangeValue(saved).isEmpty();
}

void RemoveUnlessResumable(const QString &strFile, qint64 iMaxBytes)
{
    TResumeInfo saved;
    if (!ReadResumeInfo(strFile, saved) || !CanResume(saved, iMaxBytes))
        RemoveFetchedFile(strFile);
}

qint64 ResumeOffset(const TResumeInfo &saved, qint64 iHave)
{
    if (saved.Total <= 0 || iHave <= 0 || iHave > saved.Total)
        return 0;
    // With Total 1000: 400 bytes held gives 400, 1000 gives 999 and 1200 gives 0.
    return std::min(iHave, saved.Total - 1);
}

QByteArray IfRangeValue(const TResumeInfo &saved)
{
    if (!saved.ETag.isEmpty())
        return saved.ETag.startsWith("W/") ? QByteArray() : saved.ETag;
    return saved.LastModified;
}

bool ContinuesFile(const TResumeInfo &saved, qint64 iOffset, const QByteArray &strContentRange,
                   const TResumeInfo &now)
{
    // "bytes a-b/T"
    const QByteArray range = strContentRange.trimmed();
    if (!range.startsWith("bytes "))
        return false;
    // "bytes 400-999/1000" at offset 400 with Total 1000 passes the checks below.
    const QByteArray field = range.mid(6).trimmed();
    const qsizetype dash = field.indexOf('-');
    const qsizetype slash = field.indexOf('/');
    if (dash <= 0 || slash <= dash)
        return false;
    bool okFrom = false, okTo = false, okTotal = false;
    const qint64 from = field.left(dash).toLongLong(&okFrom);
    const qint64 to = field.mid(dash + 1, slash - dash - 1).toLongLong(&okTo);
    const qint64 total = field.mid(slash + 1).toLongLong(&okTotal);
    // The answer must start at the requested offset, keep the whole length and run to the last
    // byte.
    if (!okFrom || !okTo || !okTotal || from != iOffset || total != saved.Total || to != total - 1)
        return false;
    // The validators the server sends now must be the ones of the note, and a server that
    // sent one before must send it again.
    if (!saved.ETag.isEmpty() || !now.ETag.isEmpty()) {
        // A weak tag fails even when both sides are equal.
        if (saved.ETag != now.ETag || saved.ETag.startsWith("W/"))
            return false;
    }
    if (!saved.LastModified.isEmpty() || !now.LastModified.isEmpty()) {
        // Passes when both are empty; a date present on only one side fails.
        if (saved.LastModified != now.LastModified)
            return false;
    }
    return true;
}

} // namespace velmaro
