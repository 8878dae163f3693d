#include "core/media/TagFile.h"

#include <QFile>

namespace velmaro::tagfile {

TWriteAccess::TWriteAccess(const QString &strFileName)
    : FFileName(strFileName),
      // The "user" bits describe the caller's access, not the file; setting them would give
      // the owner write permission back.
      FOriginal(QFile::permissions(strFileName) &
                ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser))
{
    if (!QFile::exists(strFileName))
        return;
    if (FOriginal & QFileDevice::WriteOwner) {
        FOk = true;
        return;
    }
    FOk = QFile::setPermissions(strFileName, FOriginal | QFileDevice::WriteOwner);
    FChanged = FOk;
}

TWriteAccess::~TWriteAccess()
{
    if (FChanged)
        QFile::setPermissions(FFileName, FOriginal);
}

} // namespace velmaro::tagfile
