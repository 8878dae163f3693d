/*
 * Turns a whole fetched answer into text by the charset the request names.
 */
#include "core/net/DownloaderDef.h"

#include <QStringDecoder>

namespace velmaro {

QString DecodeStreamText(const QByteArray &stream, THttpCharset charset)
{
    switch (charset) {
    case KAnsi:
        return AnsiToString(stream);
    case KUnicode: {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        // Only an even number of bytes is decoded: 5 bytes give 2 UTF-16 code units and the last
        // byte is dropped.
        return decoder.decode(QByteArrayView(stream).first(stream.size() & ~qsizetype(1)));
    }
    case KUTF8:
        return QString::fromUtf8(stream);
    }
    return {};
}

} // namespace velmaro
