#pragma once

#include "core/common/StringUtils.h" // ParseUrlParams, the query parser the fetch users share

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// Definitions the page fetcher shares with the download pipeline.
namespace velmaro {

// How the bytes of a text answer become text.
enum THttpCharset : std::uint8_t {
    KAnsi = 0,    // the narrow encoding (UTF-8; stray bytes read as Latin-1)
    KUnicode = 1, // UTF-16 little-endian
    KUTF8 = 2,
};

// Trace lines of a fetch worker; called on the worker's thread.
using TOnLog = std::function<void(const QString &aLog)>;

// The whole answer as text. KUnicode takes size / 2 code units (an odd last byte is
// ignored); an unknown charset gives an empty text.
QString DecodeStreamText(const QByteArray &stream, THttpCharset charset);

} // namespace velmaro
