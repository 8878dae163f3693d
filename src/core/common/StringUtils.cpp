/*
 * Shared text routines: number and rectangle strings, brace formatting, splitting, query parsing,
 * file-name cleaning, form encoding and decoding, and turning bytes into text. ParseUrlParams
 * chains SplitString and FormDecode, whose bytes go through AnsiToString, and MakeValidFileName
 * relies on RemoveUnsafeChars. Text becomes bytes as UTF-8. AnsiToString reads bytes as UTF-8 and
 * takes every invalid byte as Latin-1, so it drops none.
 */
#include "core/common/StringUtils.h"

#include "core/common/NameValueList.h"
#include "core/common/SiteText.h"

#include <QStringDecoder>

namespace velmaro {

int SafeStrToInt(const QString &strText, int iDefault)
{
    bool ok = false;
    const int value = strText.toInt(&ok, 10);
    return ok ? value : iDefault;
}

bool StartsWithText(const QString &strText, const QString &strPrefix)
{
    return strText.startsWith(strPrefix, Qt::CaseInsensitive);
}

QString FormatBraces(const QString &strText, const QStringList &args)
{
    QString result = strText;
    for (qsizetype i = 0; i < args.size(); ++i)
        result.replace(QLatin1Char('{') + QString::number(i + 1) + QLatin1Char('}'), args.at(i));
    return result;
}

void SplitString(const QString &strText, const QString &strSeparator, QStringList &target)
{
    if (strText.isEmpty())
        return;
    // An empty or longer separator leaves the whole text as one piece.
    if (strSeparator.size() != 1) {
        target.append(strText);
        return;
    }
    target.append(strText.split(strSeparator.at(0), Qt::KeepEmptyParts));
}

void ParseUrlParams(const QString &strText, QStringList &target, bool bDecode)
{
    QString rest = strText;
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    if (question >= 0)
        rest = rest.mid(question + 1);
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        rest = rest.mid(colon + 1);

    QStringList pieces;
    SplitString(rest, QStringLiteral("&"), pieces);
    if (!bDecode) {
        target.append(pieces);
        return;
    }
    TNameValueList list(target);
    for (const QString &piece : std::as_const(pieces)) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue; // not a name=value piece
        // Only the value is decoded and the name is used as written; a value with a bad "%" drops
        // the whole piece.
        const std::optional<QString> value = FormDecode(piece.mid(eq + 1));
        if (!value)
            continue;
        list.SetValue(piece.left(eq), *value);
    }
    target = list.Lines();
}

QString AppendUrlQuery(const QString &strAddress, const QString &strQuery)
{
    if (strAddress.isEmpty())
        return strQuery;
    if (!strAddress.contains(QLatin1Char('?')))
        return strAddress + QLatin1Char('?') + strQuery;
    if (strAddress.endsWith(QLatin1Char('&')) || strAddress.endsWith(QLatin1Char('?')))
        return strAddress + strQuery;
    // With the query "x=1": "a" gives "a?x=1", "a?" gives "a?x=1", and "a?b=2" gives "a?b=2&x=1".
    return strAddress + QLatin1Char('&') + strQuery;
}

QString MakeValidFileName(const QString &strText)
{
    // Trim blanks and control characters, as the classic trim does.
    qsizetype begin = 0;
    qsizetype end = strText.size();
    // Every unit up to 32, that is the blank and the C0 controls, is trimmed from both ends.
    while (begin < end && strText.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && strText.at(end - 1).unicode() <= 32)
        --end;
    // A control character cut into the name (a NUL above all: the system would end the name
    // there) or a direction override never reaches the file system.
    QString result = RemoveUnsafeChars(strText.mid(begin, end - begin), false);
    for (const char c : {'\\', ':', '/', '"', '\'', '|', '?', '*', '>', '<'})
        result.remove(QLatin1Char(c));
    // A file name holds at most 255 bytes; room is left for a "(n)" in front and the
    // extensions and working suffixes behind.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const char16_t c = result.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < result.size();
        // UTF-8 length per character: 1 below 0x80, 2 below 0x800, 4 for a high surrogate with a
        // unit after it, and 3 otherwise. A hundred "é" make exactly 200 bytes, and a 101st is
        // cut.
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : pair ? 4 : 3;
        if (bytes > KMaxFileNameBytes) {
            // The cut falls before the character that overflowed, and a pair is counted at its
            // high half, so no pair is split.
            result.truncate(i);
            break;
        }
        if (pair)
            ++i;
    }
    return result;
}

QString RectToStr(const QRect &rect)
{
    // QRect's right() and bottom() are left + width - 1 and top + height - 1, and setCoords takes
    // them back the same way, so a rectangle survives the round trip.
    return QStringLiteral("%1,%2,%3,%4").arg(rect.left()).arg(rect.top()).arg(rect.right()).arg(rect.bottom());
}

void StrToRect(const QString &strText, QRect &rect)
{
    QStringList pieces;
    SplitString(strText, QStringLiteral(","), pieces);
    if (pieces.size() != 4)
        return;
    // A piece that is no number reads as 0: "1,x,3,4" gives the coordinates 1, 0, 3, 4.
    rect.setCoords(SafeStrToInt(pieces.at(0), 0), SafeStrToInt(pieces.at(1), 0),
                   SafeStrToInt(pieces.at(2), 0), SafeStrToInt(pieces.at(3), 0));
}

namespace {
bool IsFormSafe(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '*': case '@': case '.': case '_': case '-': case '$': case '!': case '\'': case '(': case ')':
        return true;
    default:
        return false;
    }
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

QByteArray FormEncodeBytes(const QByteArray &bytes)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsFormSafe(c)) {
            out.append(ch);
        } else if (c == ' ') {
            out.append('+');
        } else {
            // For example, "a b/é" gives "a+b%2f%c3%a9", with the é written as its two UTF-8
            // bytes.
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0F]);
        }
    }
    return out;
}

QString FormEncode(const QString &strText)
{
    return QString::fromLatin1(FormEncodeBytes(strText.toUtf8()));
}

std::optional<QByteArray> FormDecodeBytes(const QString &strText)
{
    // The text is read as its UTF-8 bytes, so a non-ASCII character passes through as those bytes.
    const QByteArray in = StringToAnsi(strText);
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '+') {
            out.append(' ');
        } else if (c == '%') {
            // "%%" is checked before hex digits, so "%%41" gives "%41" and not "%A".
            if (i + 1 < in.size() && in.at(i + 1) == '%') {
                out.append('%');
                i += 1;
                continue;
            }
            // A "%" needs two more units after it, so "50%" or "%4" is an error.
            if (i + 2 >= in.size())
                return std::nullopt;
            const int hi = HexValue(in.at(i + 1));
            const int lo = HexValue(in.at(i + 2));
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out.append(char((hi << 4) | lo));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

std::optional<QString> FormDecode(const QString &strText)
{
    std::optional<QByteArray> bytes = FormDecodeBytes(strText);
    if (!bytes)
        return std::nullopt;
    return AnsiToString(*bytes);
}

QString UnescapeHtml(const QString &strText)
{
    QString result = strText;
    result.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    result.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // "&amp;" goes last, so "&amp;quot;" gives "&quot;" and not a quote.
    result.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return result;
}

namespace {
// Length of the valid UTF-8 sequence at p (end excluded), or 0 when it is not one.
qsizetype Utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = p[0];
    qsizetype len = 0;
    char32_t min = 0;
    char32_t cp = 0;
    if (c < 0x80)
        return 1;
    // The lead byte sets the sequence length, the smallest code point that length may carry, and
    // its own payload bits.
    if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; cp = c & 0x07; }
    else return 0;
    if (end - p < len)
        return 0;
    for (qsizetype i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points above U+10FFFF are refused. C0 80 would give 0,
    // which is under 0x80, so it is read as two stray bytes.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}
} // namespace

QString AnsiToString(const QByteArray &bytes)
{
    // hasError tells whether any invalid sequence was met; only then is the slower byte-by-byte
    // walk used.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString fast = decoder.decode(bytes);
    if (!decoder.hasError())
        return fast;
    // Mixed input: keep every valid sequence, read each stray byte as Latin-1.
    QString out;
    out.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const qsizetype len = Utf8SequenceLength(p, end);
        if (len == 0) {
            // A stray byte becomes the code point of the same value: 0xE9 reads as U+00E9.
            out.append(QChar(char16_t(*p)));
            ++p;
        } else {
            out.append(QString::fromUtf8(reinterpret_cast<const char *>(p), len));
            p += len;
        }
    }
    return out;
}

QByteArray StringToAnsi(const QString &strText) { return strText.toUtf8(); }

QString DecodeTextFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return AnsiToString(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        // Only whole UTF-16 units are decoded. With 7 bytes in all, 5 follow the 2-byte mark and
        // are rounded down to 4, so the odd last byte is ignored.
        return decoder.decode(QByteArrayView(bytes).sliced(2, (bytes.size() - 2) & ~qsizetype(1)));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder.decode(QByteArrayView(bytes).sliced(2, (bytes.size() - 2) & ~qsizetype(1)));
    }
    return AnsiToString(bytes);
}

} // namespace velmaro
