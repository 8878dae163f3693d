// Feeds arbitrary bytes to the INI reader, then checks that what it writes reads back the same.
#include "core/common/IniFile.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using velmaro::TIniFile;
    TIniFile ini;
    ini.LoadFromBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    QStringList sections;
    ini.ReadSections(sections);
    for (const QString &section : sections) {
        QStringList keys;
        ini.ReadSection(section, keys);
        for (const QString &key : keys) {
            ini.ReadString(section, key, QString());
            ini.ReadInteger(section, key, 0);
        }
    }
    ini.WriteString(QStringLiteral("setting"), QStringLiteral("RunTimes"), QStringLiteral("1\n[x]"));

    // Saving and reading again must be stable: a second round gives the same bytes.
    const QByteArray saved = ini.SaveToBytes();
    TIniFile again;
    again.LoadFromBytes(saved);
    if (again.SaveToBytes() != saved)
        std::abort();
    if (again.ReadString(QStringLiteral("setting"), QStringLiteral("RunTimes"), QString())
        != ini.ReadString(QStringLiteral("setting"), QStringLiteral("RunTimes"), QString()))
        std::abort();
    return 0;
}
