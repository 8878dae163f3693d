/*
 * Turns text cut from a site's page into plain text in stages. StripTags drops markup,
 * DecodeHtmlEntities decodes references once, and RemoveUnsafeChars drops control and direction
 * characters. PlainSiteText runs these in that order, then folds blanks and cuts the length,
 * unless IsPlainAlready lets the text come back as the same string. EscapeControlChars shares
 * IsUnsafeTextChar and the code-point walk, but writes escapes where RemoveUnsafeChars drops
 * characters.
 */
#include "core/common/SiteText.h"

#include <QHash>

#include <optional>

namespace velmaro {

namespace {

// Calls fn(codePoint, from, to) for each code point of the text; a lone surrogate is given as
// its own code unit (which IsUnsafeTextChar refuses).
template <typename Fn>
void ForEachCodePoint(const QString &strText, Fn fn)
{
    const qsizetype n = strText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = strText.at(i).unicode();
        // A high surrogate followed by a low one is a single code point over two units: it gets
        // the range [i, i+2) and is skipped as one. U+1F600, for instance, is D83D DE00.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(strText.at(i + 1).unicode())) {
            fn(QChar::surrogateToUcs4(c, strText.at(i + 1).unicode()), i, i + 2);
            ++i;
        } else {
            fn(char32_t(c), i, i + 1);
        }
    }
}

bool IsBreak(char32_t c)
{
    // Each of these also passes IsUnsafeTextChar, so with bBlankForBreaks it becomes a blank
    // instead of being dropped.
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x2028 || c == 0x2029;
}

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The lower-case name of the element that the tag at text[i] == '<' opens ("script"), empty
// for a closing tag, a comment or a declaration.
QString TagName(const QString &strText, qsizetype i)
{
    qsizetype j = i + 1;
    const qsizetype from = j;
    // Only ASCII letters and digits right after "<" count: "<Script src=x>" gives "script", while
    // "</a>" or "<!--" give an empty name at once.
    while (j < strText.size() && (IsAsciiLetter(strText.at(j)) || strText.at(j).isDigit()))
        ++j;
    return strText.mid(from, j - from).toLower();
}

// Index just past the ">" that closes the tag opened at text[i], skipping quoted attribute
// values; the text's size when it is never closed (a browser takes the rest as the tag).
qsizetype TagEnd(const QString &strText, qsizetype i)
{
    const qsizetype n = strText.size();
    if (strText.mid(i, 4) == QLatin1StringView("<!--")) {
        const qsizetype close = strText.indexOf(QLatin1StringView("-->"), i + 4);
        return close < 0 ? n : close + 3;
    }
    QChar quote;
    bool afterEquals = false;
    for (qsizetype j = i + 1; j < n; ++j) {
        const QChar c = strText.at(j);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'>')
            return j + 1;
        // A quote opens a value only after "=", with blanks at most between. So the apostrophe in
        // <a title=x's> is no quote, and the next ">" still closes the tag.
        if ((c == u'"' || c == u'\'') && afterEquals) {
            quote = c;
            afterEquals = false;
            continue;
        }
        if (c == u'=')
            afterEquals = true;
        else if (!c.isSpace())
            afterEquals = false;
    }
    return n;
}

bool OpensTag(const QString &strText, qsizetype i)
{
    if (i + 1 >= strText.size())
        return false;
    const QChar next = strText.at(i + 1);
    // Only a letter, "/", "!" or "?" after "<" makes a tag, so "a < b", "<3" and a "<" at the very
    // end stay text.
    return IsAsciiLetter(next) || next == u'/' || next == u'!' || next == u'?';
}

const QHash<QString, char32_t> &NamedReferences()
{
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        t.insert(QStringLiteral("amp"), u'&');
        t.insert(QStringLiteral("lt"), u'<');
        t.insert(QStringLiteral("gt"), u'>');
        t.insert(QStringLiteral("quot"), u'"');
        t.insert(QStringLiteral("apos"), u'\'');
        // HTML's Latin-1 set, U+00A0 to U+00FF in order.
        static const char *const latin1[] = {
            "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf",
            "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro",
            "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest",
            "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave", "Eacute",
            "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde", "Ograve", "Oacute",
            "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml", "Yacute",
            "THORN", "szlig", "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig", "ccedil",
            "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml", "eth", "ntilde",
            "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave", "uacute", "ucirc",
            "uuml", "yacute", "thorn", "yuml"};
        // Names take consecutive code points from U+00A0, so all 96 must stay complete and in
        // order: "nbsp" is U+00A0 and "yuml" is U+00FF.
        char32_t code = 0xA0;
        for (const char *name : latin1)
            t.insert(QString::fromLatin1(name), code++);
        const std::pair<const char *, char32_t> punctuation[] = {
            {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019},
            {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bull", 0x2022},  {"hellip", 0x2026},
            {"euro", 0x20AC},  {"trade", 0x2122}};
        for (const auto &[name, c] : punctuation)
            t.insert(QString::fromLatin1(name), c);
        return t;
    }();
    return table;
}

// The code point of the reference "&...;" whose body (between "&" and ";") is given, or
// nothing when it is no reference.
std::optional<char32_t> ReferenceCode(QStringView body)
{
    if (body.startsWith(u'#')) {
        const bool hex = body.size() > 1 && (body.at(1) == u'x' || body.at(1) == u'X');
        const QStringView digits = body.mid(hex ? 2 : 1);
        // At most six hex or seven decimal digits are taken, which keeps toUInt in range. "&#x;"
        // has no digits and is no reference.
        if (digits.isEmpty() || digits.size() > (hex ? 6 : 7))
            return std::nullopt;
        bool ok = false;
        const uint code = digits.toUInt(&ok, hex ? 16 : 10);
        if (!ok)
            return std::nullopt;
        // NUL, a surrogate or a code beyond U+10FFFF still consumes the reference, but as U+FFFD:
        // "&#xD800;" gives U+FFFD.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return char32_t(0xFFFD);
        return char32_t(code);
    }
    // The lookup keeps case: "&eacute;" and "&Eacute;" are different letters, and "&AMP;" is
    // unknown.
    const auto it = NamedReferences().constFind(body.toString());
    if (it == NamedReferences().cend())
        return std::nullopt;
    return it.value();
}

} // namespace

bool IsUnsafeTextChar(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F
        || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
        || (c >= 0xD800 && c <= 0xDFFF);
}

QString RemoveUnsafeChars(const QString &strText, bool bBlankForBreaks)
{
    bool any = false;
    // A first pass only looks, so a text with nothing unsafe is returned as it is instead of being
    // rebuilt.
    ForEachCodePoint(strText, [&](char32_t c, qsizetype, qsizetype) { any = any || IsUnsafeTextChar(c); });
    if (!any)
        return strText;
    QString out;
    out.reserve(strText.size());
    ForEachCodePoint(strText, [&](char32_t c, qsizetype from, qsizetype to) {
        // A kept code point is copied by its unit range, so a surrogate pair stays whole; a lone
        // surrogate is unsafe and never copied.
        if (!IsUnsafeTextChar(c))
            out.append(QStringView(strText).mid(from, to - from));
        else if (bBlankForBreaks && IsBreak(c))
            out.append(u' ');
    });
    return out;
}

QString StripTags(const QString &strText)
{
    if (!strText.contains(u'<'))
        return strText;
    QString out;
    out.reserve(strText.size());
    const qsizetype n = strText.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype open = strText.indexOf(u'<', i);
        if (open < 0) {
            out.append(QStringView(strText).mid(i));
            break;
        }
        out.append(QStringView(strText).mid(i, open - i));
        if (!OpensTag(strText, open)) {
            out.append(u'<');
            i = open + 1;
            continue;
        }
        i = TagEnd(strText, open);
        // What a script or style element holds is not text the page shows.
        const QString name = TagName(strText, open);
        if (name == QLatin1StringView("script") || name == QLatin1StringView("style")) {
            // The element's content is skipped, case-insensitively, up to its closing tag and past
            // that tag's ">". Without a closing tag, the rest of the text is dropped.
            const qsizetype close = strText.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
            i = close < 0 ? n : TagEnd(strText, close);
        }
    }
    return out;
}

QString DecodeHtmlEntities(const QString &strText)
{
    if (!strText.contains(u'&'))
        return strText;
    QString out;
    out.reserve(strText.size());
    const qsizetype n = strText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = strText.at(i);
        if (c != u'&') {
            out.append(c);
            continue;
        }
        // The longest reference is "&#x10FFFF;" or a name of six letters.
        const qsizetype semi = strText.indexOf(u';', i + 1);
        std::optional<char32_t> code;
        // The body must be 1 to 9 units long; in "&#x10FFFF;" the ";" sits nine units after the
        // "&". A "&" with no ";" close behind, as in "AT&T", is copied as text.
        if (semi > i + 1 && semi - i <= 10)
            code = ReferenceCode(QStringView(strText).mid(i + 1, semi - i - 1));
        if (!code) {
            out.append(c);
            continue;
        }
        out.append(QString::fromUcs4(&*code, 1));
        // The loop's ++i then steps past the ";", and the decoded character is never looked at
        // again, so "&amp;lt;" gives "&lt;" and not "<".
        i = semi;
    }
    return out;
}

namespace {

// True when the text is plain already: no markup, no reference, nothing unsafe, blanks
// single and inside, and not too long. Most titles are; they are then shared, not rebuilt.
bool IsPlainAlready(const QString &strText)
{
    if (strText.size() > KMaxSiteTextLength || strText.startsWith(u' ') || strText.endsWith(u' '))
        return false;
    QChar previous;
    for (const QChar c : strText) {
        const char16_t u = c.unicode();
        // Every unsafe character is below 0x20, from 0x7F to 0x9F, or at U+0600 and above. So
        // every one of them, tabs and breaks included, falls to the full path.
        if (u == u'<' || u == u'&' || u < 0x20 || (u >= 0x7F && u <= 0xA0) || u >= 0x0600)
            return false;   // beyond U+0600 the slower, exact path decides
        if (u == u' ' && previous == u' ')
            return false;
        previous = c;
    }
    return true;
}

} // namespace

QString PlainSiteText(const QString &strHtml)
{
    if (IsPlainAlready(strHtml))
        return strHtml;
    // Tags go before references are decoded, so "&lt;b&gt;" becomes the text "<b>" and stays.
    // Unsafe characters go after decoding, so "&#x202E;" is decoded first and then removed.
    const QString text = RemoveUnsafeChars(DecodeHtmlEntities(StripTags(strHtml)), true);
    // Blanks as a page shows them: runs of white space read as one blank.
    QString out;
    out.reserve(qMin(text.size(), KMaxSiteTextLength + 1));
    bool blank = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // A blank is remembered only once something has been written, and written only before
            // the next other character. So leading and trailing white space vanish: "  a \n b  "
            // gives "a b".
            blank = !out.isEmpty();
            continue;
        }
        if (blank)
            out.append(u' ');
        blank = false;
        out.append(c);
        // The loop stops at KMaxSiteTextLength units, so a huge page is never copied whole.
        if (out.size() >= KMaxSiteTextLength)
            break;
    }
    if (out.size() > KMaxSiteTextLength)
        out.truncate(KMaxSiteTextLength);
    // Never half a character at the cut.
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out;
}

QString EscapeControlChars(const QString &strText, bool bKeepTabsAndBreaks)
{
    bool any = false;
    ForEachCodePoint(strText, [&](char32_t c, qsizetype, qsizetype) { any = any || IsUnsafeTextChar(c); });
    if (!any)
        return strText;
    QString out;
    out.reserve(strText.size() + 16);
    ForEachCodePoint(strText, [&](char32_t c, qsizetype from, qsizetype to) {
        if (!IsUnsafeTextChar(c)) {
            out.append(QStringView(strText).mid(from, to - from));
        } else if (bKeepTabsAndBreaks && (c == u'\t' || c == u'\n')) {
            out.append(QChar(char16_t(c)));
        } else if (c == u'\t') {
            out.append(QLatin1StringView("\\t"));
        } else if (c == u'\n') {
            out.append(QLatin1StringView("\\n"));
        } else if (c == u'\r') {
            out.append(QLatin1StringView("\\r"));
        } else if (c < 0x80) {
            // Below 0x80 the escape has two hex digits: ESC is "\x1b" and DEL is "\x7f".
            out.append(QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0')));
        } else {
            out.append(QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')));
        }
    });
    return out;
}

} // namespace velmaro
