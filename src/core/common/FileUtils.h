#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Path, folder and file routines shared by the whole program. None keeps state; all may be
// called from any thread.
namespace velmaro {

// Full path of the running executable.
QString GetModuleFile();

// Folder of the running executable with a trailing "/". $VELMARO_PROGRAM_DIR, when set,
// replaces it, so tests and portable installations can point at their own installation data.
QString GetProgramFolder();
QString GetProgramFolderNoSlash();

// The canonical form of an existing path (symbolic links and "." / ".." resolved, a trailing
// "/" kept); a path that does not exist comes back unchanged.
QString GetLongPath(const QString &strPath);

// Joins a folder and a name. "\" in either is read as "/" (installation data written as
// "res\page.html" works); a name starting with "/" is absolute and returned alone; an empty
// folder gives the name alone; otherwise folder + "/" + name with exactly one "/" between.
QString JoinPath(const QString &strFolder, const QString &strName);

// The user's temporary folder ($TMPDIR or /tmp) with a trailing "/".
QString GetTempFolder();

// folder/prefix + random hex (below 0xFFFFF) + "." + extension, a path that does not exist
// at the moment of the test. Creates no file.
QString MakeUniqueFileName(const QString &strFolder, const QString &strPrefix,
                           const QString &strExt);

// The file name part of a path ("/" and "\" both separate) without its last extension.
QString FileNameNoExt(const QString &strPath);

// Appends the files (not folders) matching a wildcard mask such as "/x/lang/*.lan" to
// target, unsorted, hidden files included. With bWithPath, each entry is the mask's folder
// part followed by the name. "*.*" matches every name, as "*" does.
void FindFiles(const QString &strMask, QStringList &target, bool bWithPath);

// Deletes the contents of a folder; with bRecursive, subfolders are emptied and removed too.
// Read-only files (no write permission bit) are left in place; symbolic links are removed,
// never followed. Failures are skipped. The folder itself stays. Always returns true.
bool ClearFolder(const QString &strFolder, bool bRecursive);

// Replaces the file with bytes atomically (a temporary beside it, then a rename). Returns
// whether the new content is in place; on failure the old file is untouched.
bool WriteFileAtomic(const QString &strPath, const QByteArray &bytes);

// Writes the text as UTF-8 (no byte-order mark, no line end added) through WriteFileAtomic.
bool WriteTextToFile(const QString &strText, const QString &strFileName);

// A file time: milliseconds since 1970-01-01 UTC.
using TFileTime = qint64;

// The birth time of a file or folder where the file system records it, else its last
// modification time. False when the path cannot be examined.
bool GetFileCreationTime(const QString &strPath, TFileTime &fileTime);
QDateTime FileTimeToDate(TFileTime fileTime); // in UTC

// Generic access rights for CheckFileAccess.
enum EFileAccess : unsigned {
    KAccessRead = 1,
    KAccessWrite = 2,
    KAccessExecute = 4,
};

// Whether this process may access the path with every right of iMask. For write access to
// a folder a probe file is really created and removed, so read-only mounts and similar
// refusals that the permission bits do not show are caught too.
bool CheckFileAccess(unsigned iMask, const QString &strPath);

} // namespace velmaro
