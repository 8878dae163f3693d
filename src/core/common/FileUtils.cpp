/*
 * Path, folder and file helpers built on Qt and POSIX calls. Slashed turns "\" into "/" and
 * WithTrailingSlash finishes folders; JoinPath, GetProgramFolder and FindFiles build on both.
 * LStat gives ClearFolder the type of an entry without following links. Writes go through
 * QSaveFile so a failed write keeps the old file, and CheckFileAccess uses MakeUniqueFileName to
 * name its write probe.
 */
#include "core/common/FileUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmaro {

namespace {

QString Slashed(const QString &strPath)
{
    QString s = strPath;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return s;
}

// An empty path stays empty so it never becomes "/", and a path already ending in "/" gets no
// second one.
QString WithTrailingSlash(const QString &strPath)
{
    if (strPath.isEmpty() || strPath.endsWith(QLatin1Char('/')))
        return strPath;
    return strPath + QLatin1Char('/');
}

// lstat without following a final symbolic link; false when the entry cannot be examined.
bool LStat(const QString &strPath, struct stat &st)
{
    const QByteArray native = QFile::encodeName(strPath);
    return ::lstat(native.constData(), &st) == 0;
}

} // namespace

QString GetModuleFile()
{
    // /proc/self/exe works before (and without) an application object.
    const QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // symLinkTarget gives an empty string when the link cannot be read, and GetProgramFolder then
    // falls back to the current folder.
    return target;
}

QString GetProgramFolder()
{
    // A relative override is made absolute against the current folder and canonicalised when it
    // exists: "data" run from /home/u gives "/home/u/data/".
    const QString override = qEnvironmentVariable("VELMARO_PROGRAM_DIR");
    if (!override.isEmpty())
        return WithTrailingSlash(GetLongPath(QDir(override).absolutePath()));
    const QString module = GetModuleFile();
    if (module.isEmpty())
        return WithTrailingSlash(QDir::currentPath());
    return WithTrailingSlash(GetLongPath(QFileInfo(module).absolutePath()));
}

QString GetProgramFolderNoSlash()
{
    const QString folder = GetProgramFolder();
    // Drops the last character, which is the "/" that GetProgramFolder appends: "/opt/v/" gives
    // "/opt/v".
    return folder.left(folder.size() - 1);
}

QString GetLongPath(const QString &strPath)
{
    if (strPath.isEmpty())
        return strPath;
    // canonicalFilePath is empty for a path that does not exist, and that is how such a path comes
    // back unchanged.
    const QString canonical = QFileInfo(strPath).canonicalFilePath();
    if (canonical.isEmpty())
        return strPath;
    // canonicalFilePath drops a trailing "/", so it is added back: "/tmp/x/" keeps its slash.
    if (strPath.endsWith(QLatin1Char('/')))
        return WithTrailingSlash(canonical);
    return canonical;
}

QString JoinPath(const QString &strFolder, const QString &strName)
{
    const QString name = Slashed(strName);
    // JoinPath("/x", "res\\page.html") gives "/x/res/page.html"; JoinPath("/x/", "/y") gives "/y".
    if (name.startsWith(QLatin1Char('/')) || strFolder.isEmpty())
        return name;
    return WithTrailingSlash(Slashed(strFolder)) + name;
}

QString GetTempFolder() { return WithTrailingSlash(QDir::tempPath()); }

QString MakeUniqueFileName(const QString &strFolder, const QString &strPrefix,
                           const QString &strExt)
{
    // The stated range has about a million names; a folder that full is hopeless anyway,
    // so after that many draws a wider number keeps the loop bounded and the name free.
    constexpr int kNarrowTries = 1 << 20;
    QRandomGenerator *rng = QRandomGenerator::global();
    for (int i = 0; i < kNarrowTries; ++i) {
        // bounded(0xFFFFF) draws 0 to 0xFFFFE, so at most five hex digits, written without leading
        // zeros.
        const quint32 r = rng->bounded(0xFFFFFu);
        const QString path = JoinPath(strFolder, strPrefix + QString::number(r, 16)
                                                     + QLatin1Char('.') + strExt);
        // QFileInfo::exists is false for a dangling link, so isSymLink is needed to keep that name
        // from being handed out.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
    QString path;
    // A 64-bit number gives names the narrow range does not have.
    for (int i = 0; i < 64; ++i) {
        path = JoinPath(strFolder, strPrefix + QString::number(rng->generate64(), 16)
                                       + QLatin1Char('.') + strExt);
        if (!QFileInfo::exists(path))
            break;
    }
    return path;
}

QString FileNameNoExt(const QString &strPath)
{
    const QString path = Slashed(strPath);
    // With no slash, lastIndexOf gives -1 and mid(0) keeps the whole path. A name made only of a
    // leading-dot extension, such as ".bashrc", comes back empty.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

void FindFiles(const QString &strMask, QStringList &target, bool bWithPath)
{
    const QString mask = Slashed(strMask);
    const qsizetype slash = mask.lastIndexOf(QLatin1Char('/'));
    const QString folderPart = slash >= 0 ? mask.left(slash + 1) : QString();
    QString pattern = mask.mid(slash + 1);
    // A mask that ends in "/" names no file, so nothing is appended.
    if (pattern.isEmpty())
        return;
    if (pattern == QStringLiteral("*.*"))
        pattern = QStringLiteral("*");
    // Without a folder part the current folder is searched and bare names are appended.
    const QDir dir(folderPart.isEmpty() ? QStringLiteral(".") : folderPart);
    // Files and hidden files, not devices, pipes or sockets; matched without regard to case.
    const QStringList names = dir.entryList(QStringList{pattern},
                                            QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString &name : names)
        target.append(bWithPath ? folderPart + name : name);
}

bool ClearFolder(const QString &strFolder, bool bRecursive)
{
    const QDir dir(Slashed(strFolder));
    const QStringList names = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        struct stat st {};
        // An entry that vanished or cannot be examined is skipped, not reported.
        if (!LStat(path, st))
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (bRecursive) {
                // The subfolder is emptied first. Its rmdir fails quietly when read-only files
                // were left inside, and that failure is ignored.
                ClearFolder(path, true);
                dir.rmdir(name);
            }
            continue; // a folder cannot be deleted as a file
        }
        // A file nobody may write is read-only: it stays, as the user protected it. A link
        // is removed itself; what it points to is never touched.
        if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            continue;
        QFile::remove(path);
    }
    return true;
}

bool WriteFileAtomic(const QString &strPath, const QByteArray &bytes)
{
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting(); // the temporary is discarded, the old file stays
        return false;
    }
    // commit renames the temporary over the target, and only its result tells whether the new
    // content is in place.
    return file.commit();
}

bool WriteTextToFile(const QString &strText, const QString &strFileName)
{
    return WriteFileAtomic(strFileName, strText.toUtf8());
}

bool GetFileCreationTime(const QString &strPath, TFileTime &fileTime)
{
    if (strPath.isEmpty())
        return false;
    const QFileInfo info(strPath);
    if (!info.exists())
        return false;
    // birthTime is invalid where the file system records none, hence the fall-back to the
    // modification time.
    QDateTime when = info.birthTime();
    if (!when.isValid())
        when = info.lastModified();
    if (!when.isValid())
        return false;
    fileTime = when.toMSecsSinceEpoch();
    return true;
}

QDateTime FileTimeToDate(TFileTime fileTime)
{
    // Read as UTC, matching the epoch base of TFileTime.
    return QDateTime::fromMSecsSinceEpoch(fileTime, Qt::UTC);
}

bool CheckFileAccess(unsigned iMask, const QString &strPath)
{
    // A zero mask asks for no right and is answered false, not true.
    if (strPath.isEmpty() || iMask == 0)
        return false;
    int mode = 0;
    if (iMask & KAccessRead)
        mode |= R_OK;
    if (iMask & KAccessWrite)
        mode |= W_OK;
    if (iMask & KAccessExecute)
        mode |= X_OK;
    const QByteArray native = QFile::encodeName(strPath);
    // The effective user decides, as for any file this process opens.
    if (::faccessat(AT_FDCWD, native.constData(), mode, AT_EACCESS) != 0)
        return false;
    // Only folders get the probe; a plain file's write right rests on faccessat alone.
    if ((iMask & KAccessWrite) && QFileInfo(strPath).isDir()) {
        const QString probe = MakeUniqueFileName(strPath, QStringLiteral(".probe"),
                                                 QStringLiteral("tmp"));
        const QByteArray probeNative = QFile::encodeName(probe);
        // O_EXCL makes creation fail instead of opening an existing file, so a name taken since
        // MakeUniqueFileName checked gives false. The probe is closed and unlinked at once.
        const int fd = ::open(probeNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              0600);
        if (fd < 0)
            return false;
        ::close(fd);
        ::unlink(probeNative.constData());
    }
    return true;
}

} // namespace velmaro
