/*
 * Checks the string helpers one at a time, mostly with tables of input and expected output. The
 * helpers cover decimal parsing with a default, case-insensitive prefixes, numbered brace
 * replacement, splitting, and reading URL parameters into a name=value list. They also cover
 * joining a query to an address, cleaning file names, rectangle text, form encoding, HTML
 * unescaping and decoding text file bytes. Each test calls its helper directly, and no test shares
 * state with another.
 */
#include "core/common/StringUtils.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmaro;

TEST(SafeStrToInt, ReadsDecimalOrGivesDefault)
{
    // Any text that is not a whole signed decimal fitting an int gives the default: trailing
    // letters, empty text, 2147483648 (one past the int maximum) and a hex prefix. A leading plus
    // is accepted.
    struct Case { const char *text; int def; int expected; } cases[] = {
        {"12x", 7, 7}, {"-5", 0, -5}, {"", 3, 3}, {"2147483647", 0, 2147483647},
        {"2147483648", 9, 9}, {"abc", -1, -1}, {"0x10", 4, 4}, {"+8", 0, 8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SafeStrToInt(QString::fromUtf8(c.text), c.def), c.expected) << c.text;
}

TEST(StartsWithText, IgnoresCaseAndHandlesShortText)
{
    EXPECT_TRUE(StartsWithText(QStringLiteral("ZOZ:abc"), QStringLiteral("zoz:")));
    // An empty prefix matches any text, and a prefix longer than the text gives false.
    EXPECT_TRUE(StartsWithText(QStringLiteral("x"), QString()));
    EXPECT_FALSE(StartsWithText(QStringLiteral("zo"), QStringLiteral("zoz:")));
    EXPECT_FALSE(StartsWithText(QStringLiteral("zenb:"), QStringLiteral("zoz:")));
}

TEST(FormatBraces, ReplacesInOrderOnTheGrowingText)
{
    // {n} is replaced by the n-th argument, counting from one.
    EXPECT_EQ(FormatBraces(QStringLiteral("{1} is tranlated by {2}"), {QStringLiteral("French"), QStringLiteral("B")}),
              QStringLiteral("French is tranlated by B"));
    // Every occurrence of a placeholder is replaced.
    EXPECT_EQ(FormatBraces(QStringLiteral("{1}{1}"), {QStringLiteral("x")}), QStringLiteral("xx"));
    // A number with no matching argument stays as written.
    EXPECT_EQ(FormatBraces(QStringLiteral("a{3}"), {QStringLiteral("x")}), QStringLiteral("a{3}"));
    // An argument holding "{2}" is replaced in the next step.
    EXPECT_EQ(FormatBraces(QStringLiteral("{1}"), {QStringLiteral("<{2}>"), QStringLiteral("y")}), QStringLiteral("<y>"));
}

TEST(SplitString, KeepsEmptyPiecesAndAppends)
{
    QStringList list{QStringLiteral("old")};
    // Pieces are appended after what the list already held. Empty pieces between adjacent
    // separators and after a trailing separator are kept.
    SplitString(QStringLiteral("a,,b,"), QStringLiteral(","), list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("old"), QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}));

    QStringList none;
    // Empty text appends nothing, not even one empty piece.
    SplitString(QString(), QStringLiteral(","), none);
    EXPECT_TRUE(none.isEmpty());

    QStringList whole;
    // The separator is matched as a whole string. ",," does not occur in "a,b", so the text stays
    // one piece.
    SplitString(QStringLiteral("a,b"), QStringLiteral(",,"), whole);
    EXPECT_EQ(whole, QStringList{QStringLiteral("a,b")});
}

TEST(ParseUrlParams, DecodesOrKeepsPieces)
{
    QStringList decoded;
    // Only the part after "?" is read. With decoding on, %41 becomes A; with it off, the piece
    // stays as written.
    ParseUrlParams(QStringLiteral("x?a=1&b=%41"), decoded, true);
    EXPECT_EQ(decoded, (QStringList{QStringLiteral("a=1"), QStringLiteral("b=A")}));

    QStringList raw;
    ParseUrlParams(QStringLiteral("x?a=1&b=%41"), raw, false);
    EXPECT_EQ(raw, (QStringList{QStringLiteral("a=1"), QStringLiteral("b=%41")}));

    // Scheme prefix dropped; bad escape skipped; later duplicate replaces; empty removes.
    QStringList list;
    // Traced: "zoz:" is cut at the colon, and ACTION=Play is added. T=%zz has a bad escape and is
    // skipped. title=Rock & Roll 100% is added. action=Download replaces ACTION=Play, matching
    // ignoring case. TITLE= is empty and removes the title, so only action=Download remains.
    ParseUrlParams(QStringLiteral("zoz:ACTION=Play&T=%zz&title=Rock+%26+Roll+100%25&action=Download&TITLE="),
                   list, true);
    EXPECT_EQ(list, QStringList{QStringLiteral("action=Download")});

    QStringList utf8;
    // Escapes are read as UTF-8 bytes, so %c3%a9 gives one letter, é.
    ParseUrlParams(QStringLiteral("zoz:KEYWORD=caf%c3%a9"), utf8, true);
    EXPECT_EQ(utf8, QStringList{QStringLiteral("KEYWORD=caf\u00e9")});
}

struct ParamsCase {
    const char *what;
    const char *text;
    bool bDecode;
    // before is the list on entry, and after is the list on return.
    QStringList before; // the list is not cleared first
    QStringList after;
};

// Prints only the row's label when gtest reports a failing row.
void PrintTo(const ParamsCase &c, std::ostream *os) { *os << c.what; }

class ParseUrlParamsTable : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(ParseUrlParamsTable, Fills)
{
    const ParamsCase &c = GetParam();
    QStringList list = c.before;
    ParseUrlParams(QString::fromUtf8(c.text), list, c.bDecode);
    EXPECT_EQ(list, c.after);
}

// Decoding turns "+" into a blank and %2B into "+". A replaced name takes the new spelling in the
// old line's place, and a piece with no "=" or an empty value removes that name. A trailing "%" or
// a single hex digit makes its piece be skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseUrlParamsTable,
    ::testing::Values(
        ParamsCase{"empty_text", "", true, {QStringLiteral("k=1")}, {QStringLiteral("k=1")}},
        ParamsCase{"raw_keeps_empty_pieces", "a=1&&b=2&", false, {QStringLiteral("old")},
                   {QStringLiteral("old"), QStringLiteral("a=1"), QString(), QStringLiteral("b=2"), QString()}},
        // The first ":" after the "?" still cuts: a value holding ":" loses what went before.
        ParamsCase{"colon_after_question_mark", "http://h/p?x=a:b&c=1", true, {}, {QStringLiteral("c=1")}},
        ParamsCase{"plus_and_escapes", "?q=a+b%2Bc%25", true, {}, {QStringLiteral("q=a b+c%")}},
        ParamsCase{"replaces_existing_name", "zoz:ACTION=1", true,
                   {QStringLiteral("action=0"), QStringLiteral("keep=1")},
                   {QStringLiteral("ACTION=1"), QStringLiteral("keep=1")}},
        ParamsCase{"empty_value_removes", "zoz:novalue&a=", true, {QStringLiteral("a=old")}, {}},
        ParamsCase{"bad_escape_skipped", "zoz:a=%41%&b=%4&c=ok", true, {}, {QStringLiteral("c=ok")}}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(AppendUrlQuery, JoinsWithTheRightSeparator)
{
    const QString q = QStringLiteral("x=1");
    // "?" is added only when the address has none. An address ending in "?" or "&" gets the query
    // directly, and one with a query gets "&" first. An empty address gives the bare query.
    EXPECT_EQ(AppendUrlQuery(QStringLiteral("page"), q), QStringLiteral("page?x=1"));
    EXPECT_EQ(AppendUrlQuery(QStringLiteral("page?a=1"), q), QStringLiteral("page?a=1&x=1"));
    EXPECT_EQ(AppendUrlQuery(QStringLiteral("page?"), q), QStringLiteral("page?x=1"));
    EXPECT_EQ(AppendUrlQuery(QStringLiteral("page?a=1&"), q), QStringLiteral("page?a=1&x=1"));
    EXPECT_EQ(AppendUrlQuery(QString(), q), QStringLiteral("x=1"));
}

TEST(MakeValidFileName, RemovesForbiddenCharacters)
{
    // The ends are trimmed before /, :, ?, quotes, apostrophes, <, >, |, * and line breaks are
    // removed, which is why the blanks in "? a ?" remain.
    EXPECT_EQ(MakeValidFileName(QStringLiteral(" AC/DC: Live? ")), QStringLiteral("ACDC Live"));
    EXPECT_EQ(MakeValidFileName(QStringLiteral("\"Don't\" <stop>|*")), QStringLiteral("Dont stop"));
    EXPECT_EQ(MakeValidFileName(QStringLiteral("a\r\nb\rc\nd")), QStringLiteral("abcd"));
    // Blanks that end up at an end after removal stay.
    EXPECT_EQ(MakeValidFileName(QStringLiteral("? a ?")), QStringLiteral(" a "));
}

TEST(Rect, RoundTripAndMalformedText)
{
    QRect r;
    // setCoords takes left, top, right and bottom, and RectToStr writes those four values, not the
    // width and height.
    r.setCoords(10, 20, 110, 220);
    EXPECT_EQ(RectToStr(r), QStringLiteral("10,20,110,220"));
    QRect keep = r;
    // Three numbers are too few, so the rectangle keeps its old value.
    StrToRect(QStringLiteral("1,2,3"), keep);
    EXPECT_EQ(keep, r);
    // Four fields are enough, and the unreadable one becomes 0.
    StrToRect(QStringLiteral("1,a,3,4"), keep);
    EXPECT_EQ(RectToStr(keep), QStringLiteral("1,0,3,4"));
}

struct FormCase {
    const char *plain; // UTF-8
    const char *encoded;
};

class FormEncoding : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormEncoding, EncodesAndDecodesBack)
{
    const QString plain = QString::fromUtf8(GetParam().plain);
    const QString encoded = QString::fromUtf8(GetParam().encoded);
    // Encoding writes lower-case hex and a blank as "+", and keeps letters, digits and *@._-$!'().
    // Decoding must restore each row exactly.
    EXPECT_EQ(FormEncode(plain), encoded);
    EXPECT_EQ(FormDecode(encoded), std::optional<QString>(plain));
}

INSTANTIATE_TEST_SUITE_P(Table, FormEncoding, ::testing::Values(
    FormCase{"abcXYZ019", "abcXYZ019"},
    FormCase{"*@._-$!'()", "*@._-$!'()"},
    FormCase{"Rock & Roll 100%", "Rock+%26+Roll+100%25"},
    FormCase{"a+b=c/d?", "a%2bb%3dc%2fd%3f"},
    FormCase{"caf\xc3\xa9", "caf%c3%a9"},
    FormCase{"\xd0\x9f\xd1\x80\xd0\xb8", "%d0%9f%d1%80%d0%b8"},
    FormCase{"~\"#", "%7e%22%23"},
    FormCase{"", ""}));

TEST(FormDecode, AcceptsDoublePercentAndUpperHexRejectsBadEscapes)
{
    // A doubled "%" decodes to one "%", and upper-case hex is read as well.
    EXPECT_EQ(FormDecode(QStringLiteral("100%%")), std::optional<QString>(QStringLiteral("100%")));
    EXPECT_EQ(FormDecode(QStringLiteral("%C3%A9")), std::optional<QString>(QStringLiteral("\u00e9")));
    // Any "%" not followed by two hex digits makes the result empty instead of a partial text.
    for (const char *bad : {"%", "%4", "a%g1", "%1z", "abc%"})
        EXPECT_FALSE(FormDecode(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(UnescapeHtml, ReplacesInTheFixedOrder)
{
    EXPECT_EQ(UnescapeHtml(QStringLiteral("&quot;Hi&quot; &#39;x&#39; R&amp;B")), QStringLiteral("\"Hi\" 'x' R&B"));
    // "&amp;quot;" becomes "&quot;" only: quotes were replaced before ampersands.
    EXPECT_EQ(UnescapeHtml(QStringLiteral("&amp;quot;")), QStringLiteral("&quot;"));
}

TEST(AnsiText, Utf8WithLatin1Fallback)
{
    // Valid UTF-8 is read as UTF-8.
    EXPECT_EQ(AnsiToString(QByteArray("caf\xc3\xa9")), QStringLiteral("caf\u00e9"));
    // A stray Latin-1 byte is kept as that character; valid sequences around it survive.
    EXPECT_EQ(AnsiToString(QByteArray("caf\xe9 \xc3\xbc")), QStringLiteral("caf\u00e9 \u00fc"));
    // A lone lead byte at the end also falls back to Latin-1.
    EXPECT_EQ(AnsiToString(QByteArray("\xc3")), QStringLiteral("\u00c3"));
    // An inner NUL byte is kept, so the length is 3.
    EXPECT_EQ(AnsiToString(QByteArray("a\0b", 3)).size(), 3);
}

TEST(DecodeTextFile, FollowsTheByteOrderMark)
{
    // The UTF-8, UTF-16 little-endian and UTF-16 big-endian marks select the decoding and are left
    // out of the result. Bytes without a mark are read as plain text.
    EXPECT_EQ(DecodeTextFile(QByteArray("\xEF\xBB\xBFk=\xc3\xa9")), QStringLiteral("k=\u00e9"));
    EXPECT_EQ(DecodeTextFile(QByteArray("\xFF\xFEk\0=\0\xe9\0", 8)), QStringLiteral("k=\u00e9"));
    EXPECT_EQ(DecodeTextFile(QByteArray("\xFE\xFF\0k\0=\0\xe9", 8)), QStringLiteral("k=\u00e9"));
    EXPECT_EQ(DecodeTextFile(QByteArray("\xFF\xFEk\0x", 5)), QStringLiteral("k")); // odd byte ignored
    EXPECT_EQ(DecodeTextFile(QByteArray("plain")), QStringLiteral("plain"));
}
