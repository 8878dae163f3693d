// Both ID3 readers over arbitrary bytes: truncated and hostile tags must neither crash, hang
// nor read past the data.
#include "core/media/ID3v1.h"
#include "core/media/ID3v2.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy, so a read past the end is caught by the address sanitizer.
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    velmaro::TID3v2 v2;
    v2.ReadFromDevice(buffer);
    (void)v2.ToBytes();
    velmaro::TID3v1 v1;
    v1.ReadFromDevice(buffer);
    (void)v1.Genre();
    (void)v1.ToBytes();
    return 0;
}
