#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// Text routines shared by every subsystem. None keeps state; all may run on any thread.
namespace velmaro {

// The text read as a decimal 32-bit integer, or iDefault when it is not one.
int SafeStrToInt(const QString &strText, int iDefault);

// True when strText begins with strPrefix, without regard to case. An empty prefix is true.
bool StartsWithText(const QString &strText, const QString &strPrefix);

// Replaces "{1}", "{2}", ... in turn by the arguments; later steps see earlier replacements.
QString FormatBraces(const QString &strText, const QStringList &args);

// Appends the pieces between separators to target (not cleared). Empty pieces are kept; an empty
// text appends nothing; a separator that is not exactly one character never matches.
void SplitString(const QString &strText, const QString &strSeparator, QStringList &target);

// Query parameters of an address. Drops everything up to the first "?", then up to the first
// ":", splits at "&". Without decoding every piece is appended as it is; with decoding each
// name=value piece is form-decoded and set by name (empty value removes the name), and a piece
// that does not decode is skipped.
void ParseUrlParams(const QString &strText, QStringList &target, bool bDecode);

// Joins an address and a query with "?" or "&" as needed.
QString AppendUrlQuery(const QString &strAddress, const QString &strQuery);

// Removes the characters a file name cannot hold, every control character (NUL, line breaks,
// C1) and the direction overrides after trimming blanks, and cuts the name to
// KMaxFileNameBytes bytes of UTF-8.
QString MakeValidFileName(const QString &strText);
inline constexpr qsizetype KMaxFileNameBytes = 200;

// "left,top,right,bottom" of a rectangle, and back (exactly four pieces, else unchanged).
QString RectToStr(const QRect &rect);
void StrToRect(const QString &strText, QRect &rect);

// Form encoding: letters, digits and * @ . _ - $ ! ' ( ) stay, a space becomes "+", every other
// byte "%" and two lower-case hex digits.
QByteArray FormEncodeBytes(const QByteArray &bytes);
QString FormEncode(const QString &strText); // over the UTF-8 bytes of the text

// Form decoding: "+" is a space, "%%" is "%", "%" and two hex digits a byte; any other "%" is
// an error (nullopt).
std::optional<QByteArray> FormDecodeBytes(const QString &strText);
std::optional<QString> FormDecode(const QString &strText); // bytes read as ANSI text

// "&quot;", then "&#39;", then "&amp;" replaced by the characters they stand for.
QString UnescapeHtml(const QString &strText);

// The system's narrow ("ANSI") encoding is UTF-8. Bytes that are not valid UTF-8 are read as
// Latin-1 so nothing is dropped.
QString AnsiToString(const QByteArray &bytes);
QByteArray StringToAnsi(const QString &strText);

// A text file's bytes as text: a UTF-8, UTF-16LE or UTF-16BE byte-order mark decides, else ANSI.
QString DecodeTextFile(const QByteArray &bytes);

} // namespace velmaro
