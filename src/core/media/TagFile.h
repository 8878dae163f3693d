#pragma once

#include <QFileDevice>
#include <QString>

// File helpers shared by the tag writers.
namespace velmaro::tagfile {

// Gives the owner write permission for as long as it lives and puts the old permissions back
// afterwards, so a read-only song can be tagged and stays read-only.
class TWriteAccess {
public:
    explicit TWriteAccess(const QString &strFileName);
    ~TWriteAccess();
    TWriteAccess(const TWriteAccess &) = delete;
    TWriteAccess &operator=(const TWriteAccess &) = delete;
    bool Ok() const { return FOk; }
    QFileDevice::Permissions Original() const { return FOriginal; }

private:
    QString FFileName;
    QFileDevice::Permissions FOriginal;
    bool FChanged = false;
    bool FOk = false;
};

} // namespace velmaro::tagfile
