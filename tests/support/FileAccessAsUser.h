#pragma once

#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmaro::test {

// The superuser reads every file. To see a file as an ordinary user does, this thread takes
// that user's identity for file access (which also drops the superuser's file rights) until
// the guard goes; the folder of the test is handed to that user first.
class TFileAccessAsUser {
public:
    static constexpr uid_t KUser = 65534; // nobody
    explicit TFileAccessAsUser(const QString &strFolder)
    {
        if (::geteuid() != 0)
            return;
        // The isolated root is private to its owner; the user needs to pass through it.
        const QByteArray root = QFile::encodeName(IsolatedRoot());
        struct stat info{};
        if (::stat(root.constData(), &info) != 0 || ::chmod(root.constData(), info.st_mode | S_IXOTH) != 0)
            return;
        bool handed = ::lchown(QFile::encodeName(strFolder).constData(), KUser, KUser) == 0;
        QDirIterator it(strFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            handed = ::lchown(QFile::encodeName(it.next()).constData(), KUser, KUser) == 0 && handed;
        if (!handed)
            return;
        ::setfsgid(KUser);
        ::setfsuid(KUser);
        FActive = ::setfsuid(KUser) == int(KUser); // answers with the identity now in force
    }
    ~TFileAccessAsUser()
    {
        if (::geteuid() == 0) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
    }
    // True when file access is an ordinary user's: run as one, or switched here.
    bool Ordinary() const { return ::geteuid() != 0 || FActive; }

private:
    bool FActive = false;
};

} // namespace velmaro::test
