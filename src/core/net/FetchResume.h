#pragma once

#include <QByteArray>
#include <QString>

// What a file fetch keeps beside its partial file so that a later run can continue it: the
// whole length of the answer and its validators. A run continues only when the server still
// sends the same file; anything else starts over.
namespace velmaro {

struct TResumeInfo {
    qint64 Total = 0;         // the whole file, as the first answer said
    QByteArray ETag;          // empty when the server sent none
    QByteArray LastModified;  // empty when the server sent none

    bool operator==(const TResumeInfo &other) const = default;
};

// The note beside strFile: strFile + ".resume".
QString ResumeInfoFileName(const QString &strFile);
// False when there is no note or it cannot be read.
bool ReadResumeInfo(const QString &strFile, TResumeInfo &info);
// Written atomically: a killed run leaves the old note or the new one.
bool WriteResumeInfo(const QString &strFile, const TResumeInfo &info);
// Removes a fetched file and its note.
void RemoveFetchedFile(const QString &strFile);

// Whether a partial file under the note saved is worth keeping for a later run: the note
// names the whole length, at most iMaxBytes, and a validator (IfRangeValue) by which the
// server can confirm that it still sends the same file. Without one the bytes of two
// different answers could be joined, so such a file is fetched again from the start.
bool CanResume(const TResumeInfo &saved, qint64 iMaxBytes);
// After a fetch into strFile that did not end whole: the file and its note stay when its note
// says it can be resumed; otherwise both go, so a failed fetch leaves no bytes behind.
void RemoveUnlessResumable(const QString &strFile, qint64 iMaxBytes);

// The byte to continue from for a partial file of iHave bytes under the note saved: 0 (start
// over) without a usable note or when the file is longer than the note says. A file that is
// already whole asks for its last byte again, so that the server still confirms it.
qint64 ResumeOffset(const TResumeInfo &saved, qint64 iHave);

// The If-Range value for the note: the entity tag when there is one (a weak one can never
// match, so it is not sent), else the modification date; empty when neither.
QByteArray IfRangeValue(const TResumeInfo &saved);

// Whether an answer of 206 with strContentRange ("bytes a-b/T") and the validators in now
// continues the file of the note saved at iOffset.
bool ContinuesFile(const TResumeInfo &saved, qint64 iOffset, const QByteArray &strContentRange,
                   const TResumeInfo &now);

} // namespace velmaro
