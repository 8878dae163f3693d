#pragma once

#include <QByteArray>
#include <QString>

// Small file helpers for fixtures: write and read whole files, make folders.
namespace velmaro::test {

// Writes bytes to path (parents created); fails the current test when it cannot, and says
// whether it wrote them.
bool WriteBytes(const QString &strPath, const QByteArray &bytes);
// The file's bytes, or an empty array when it cannot be read.
QByteArray ReadBytes(const QString &strPath);
// A fresh empty folder under the isolated root, unique per call.
QString MakeTempFolder(const QString &strHint);

} // namespace velmaro::test
