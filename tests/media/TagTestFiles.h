#pragma once

// WriteBytes and ReadBytes come from the shared file helpers: a second definition of the
// same name here would be one function to the linker, whichever body it kept.
#include "FileFixtures.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Small files for the tag tests: "audio" is a run of bytes the tag code must keep intact. It
// is laid out as MPEG-1 layer III frames (128 kbit/s, 44100 Hz: 417 bytes each, a header and
// noise), so that the song tag writer takes it for the MP3 audio it is meant to tag.
namespace velmaro::test {

inline QByteArray FakeAudio(int iSize = 4096)
{
    QByteArray audio(iSize, '\0');
    quint32 x = 12345;
    for (int i = 0; i < iSize; ++i) {
        x = x * 1103515245u + 12345u;
        audio[i] = char(x >> 24);
    }
    constexpr int kFrame = 417;
    for (int at = 0; at + 4 <= iSize; at += kFrame) {
        audio[at] = char(0xFF);
        audio[at + 1] = char(0xFB);
        audio[at + 2] = char(0x90);
        audio[at + 3] = char(0x00);
    }
    return audio;
}

} // namespace velmaro::test
