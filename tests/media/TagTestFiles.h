#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Small files for the tag tests: "audio" is any run of bytes the tag code must keep intact.
namespace velmaro::test {

inline QByteArray FakeAudio(int iSize = 4096)
{
    QByteArray audio(iSize, '\0');
    quint32 x = 12345;
    for (int i = 0; i < iSize; ++i) {
        x = x * 1103515245u + 12345u;
        audio[i] = char(x >> 24);
    }
    audio[0] = char(0xFF);
    audio[1] = char(0xFB);
    return audio;
}

inline bool WriteBytes(const QString &strPath, const QByteArray &bytes)
{
    QFile f(strPath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadBytes(const QString &strPath)
{
    QFile f(strPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace velmaro::test
