/*
 * Checks the name=value line list: lookup by name ignoring case, where the first matching line
 * wins; setting and removing by name; splitting text at any line end; and the comma text that is
 * written and then read back. The last two tests turn a song record into such a list with
 * UrlInfoToComment. They read it back through its comma text with UrlInfoFromComment and expect an
 * equal record. This also holds for an older list that lacks the Thumb line.
 */
#include "core/common/NameValueList.h"
#include "core/song/UrlInfo.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmaro;

TEST(NameValueList, FirstLineWinsNamesIgnoreCaseEmptyRemoves)
{
    // Two lines share a name in different case. "novalue" has no "=". "Url=a=b" is split only at
    // its first "=", so the value keeps the second one.
    TNameValueList list(QStringList{QStringLiteral("Title=One"), QStringLiteral("title=Two"),
                                    QStringLiteral("novalue"), QStringLiteral("Url=a=b")});
    // "TITLE" matches "Title" ignoring case, and the first of the two lines answers, so "Two"
    // stays hidden.
    EXPECT_EQ(list.Value(QStringLiteral("TITLE")), QStringLiteral("One"));
    EXPECT_EQ(list.Value(QStringLiteral("url")), QStringLiteral("a=b"));
    // A line without "=" gives an empty value for its whole text.
    EXPECT_EQ(list.Value(QStringLiteral("novalue")), QString());
    // A prefix of a name matches nothing.
    EXPECT_EQ(list.Value(QStringLiteral("Tit")), QString());

    // Setting replaces the first matching line in place, and the name is written as given, so the
    // first line becomes "TITLE=Three".
    list.SetValue(QStringLiteral("TITLE"), QStringLiteral("Three"));
    EXPECT_EQ(list.Lines().first(), QStringLiteral("TITLE=Three"));
    // An empty value removes the first matching line, which lets the second line, "title=Two",
    // answer the lookup.
    list.SetValue(QStringLiteral("title"), QString());
    EXPECT_EQ(list.Value(QStringLiteral("title")), QStringLiteral("Two"));
    // Removing an absent name changes nothing. Three lines remain: title=Two, novalue and Url=a=b.
    list.SetValue(QStringLiteral("New"), QString());
    EXPECT_EQ(list.Count(), 3);
    // A name not yet present is appended as the last line.
    list.SetValue(QStringLiteral("New"), QStringLiteral("x"));
    EXPECT_EQ(list.Lines().last(), QStringLiteral("New=x"));
}

TEST(NameValueList, TextSplitsAtEveryLineEnd)
{
    TNameValueList list;
    // CR LF, LF and a lone CR each end a line, and a final line end adds no empty line.
    list.SetText(QStringLiteral("a=1\r\nb=2\nc=3\rd=4\r\n"));
    EXPECT_EQ(list.Lines(), (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3"), QStringLiteral("d=4")}));
    // Text joins every line with CR LF, including the last, so mixed line ends come back as CR LF.
    EXPECT_EQ(list.Text(), QStringLiteral("a=1\r\nb=2\r\nc=3\r\nd=4\r\n"));
    // Two line ends in a row keep the empty line between them.
    list.SetText(QStringLiteral("x\n\ny"));
    EXPECT_EQ(list.Lines(), (QStringList{QStringLiteral("x"), QString(), QStringLiteral("y")}));
}

// One table row: the lines, and the comma text they must produce and be read back from.
struct CommaCase {
    QStringList lines;
    QString text;
};

class CommaText : public ::testing::TestWithParam<CommaCase> {};

// The round trip goes both ways: CommaText of the lines must equal the text, and SetCommaText of
// that text must give the same lines again.
TEST_P(CommaText, WritesAndReadsBack)
{
    TNameValueList list(GetParam().lines);
    EXPECT_EQ(list.CommaText(), GetParam().text);
    TNameValueList back;
    back.SetCommaText(GetParam().text);
    EXPECT_EQ(back.Lines(), GetParam().lines);
}

// A line holding a blank, comma, quote or tab is quoted, with inner quotes doubled. A single empty
// line is written as two quotes so it is not lost, while an empty line beside others is an empty
// field. No lines give empty text, and non-Latin letters and slashes need no quotes.
INSTANTIATE_TEST_SUITE_P(Table, CommaText, ::testing::Values(
    CommaCase{{QStringLiteral("Action=2"), QStringLiteral("Title=My Song"), QStringLiteral("Long=185")},
              QStringLiteral("Action=2,\"Title=My Song\",Long=185")},
    CommaCase{{}, QString()},
    CommaCase{{QString()}, QStringLiteral("\"\"")},
    CommaCase{{QStringLiteral("a"), QString()}, QStringLiteral("a,")},
    CommaCase{{QString(), QStringLiteral("a")}, QStringLiteral(",a")},
    CommaCase{{QStringLiteral("T=say \"hi\", ok")}, QStringLiteral("\"T=say \"\"hi\"\", ok\"")},
    CommaCase{{QStringLiteral("T=tab\there")}, QStringLiteral("\"T=tab\there\"")},
    CommaCase{{QStringLiteral("T=caf\u00e9\u65e5\u672c"), QStringLiteral("P=/m/x.mp3")},
              QStringLiteral("T=caf\u00e9\u65e5\u672c,P=/m/x.mp3")}));

// Unquoted text is split at blanks as well as commas, and leading blanks are skipped. A quoted
// piece ends at its closing quote, so "c"d gives two lines, and a trailing comma adds an empty
// line.
TEST(CommaText, ReadingSkipsBlanksAndNeverHangs)
{
    TNameValueList list;
    list.SetCommaText(QStringLiteral("  a b , \"c\"d,"));
    EXPECT_EQ(list.Lines(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QString()}));
    // A NUL character is kept as text, and a quoted piece with no closing quote takes the rest of
    // the text.
    list.SetCommaText(QString(QChar(0)) + QStringLiteral(",\"unterminated"));
    EXPECT_EQ(list.Lines(), (QStringList{QString(QChar(0)), QStringLiteral("unterminated")}));
}

TEST(SongRecord, CommentWithoutArtistAndAlbumHasElevenLinesInOrder)
{
    TUrlInfo info;
    info.Action = UA_DOWNLOAD;
    info.Id = QStringLiteral("abc");
    info.SC_Key = QStringLiteral("rock");
    // The title holds an ampersand, a percent sign, a comma and quotes, so its comma text must be
    // quoted and still read back unchanged.
    info.Title = QStringLiteral("Rock & Roll 100%, \"live\"");
    info.Long = 185;
    info.SavePath = QStringLiteral("/music/Rock.mp3");
    info.Page = 0;
    info.ConvertType = QStringLiteral(".mp3");
    info.TempPath = QStringLiteral("/tmp/Rock.mp3.mtd");
    info.Bitrate = 128;
    // Artist and Album are empty and the expected names leave them out, while PId is expected
    // though this test never sets it.
    const TNameValueList comment = UrlInfoToComment(info);
    QStringList names;
    for (int i = 0; i < comment.Count(); ++i)
        names << comment.Name(i);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Action"), QStringLiteral("Id"), QStringLiteral("SC_Key"),
                                  QStringLiteral("Title"), QStringLiteral("Long"), QStringLiteral("SavePath"),
                                  QStringLiteral("Page"), QStringLiteral("ConvertType"), QStringLiteral("PId"),
                                  QStringLiteral("TempPath"), QStringLiteral("Bitrate")}));
    // Action is written as the number of UA_DOWNLOAD.
    EXPECT_EQ(comment.Value(QStringLiteral("Action")), QStringLiteral("2"));

    // Through the comma text of the saved task list and back: the same record.
    TNameValueList reread;
    reread.SetCommaText(comment.CommaText());
    EXPECT_EQ(UrlInfoFromComment(reread), info);
}

// The video's picture travels as "Thumb", last; a comment of an older list without it reads
// as a song without a cover.
TEST(SongRecord, ThumbIsTheLastLineAndMayBeAbsent)
{
    TUrlInfo info;
    info.Action = UA_DOWNLOAD;
    info.Id = QStringLiteral("abc");
    info.Title = QStringLiteral("T");
    // The address holds "?", "=" and commas, so the Thumb value must survive quoting and the split
    // at the first "=" only.
    info.Thumb = QStringLiteral("http://127.0.0.1:9/thumbs/abc.jpg?a=1,b=2");
    const TNameValueList comment = UrlInfoToComment(info);
    // Count() - 1 picks the last line, which must follow the eleven lines checked in the previous
    // test.
    EXPECT_EQ(comment.Name(comment.Count() - 1), QStringLiteral("Thumb"));
    TNameValueList reread;
    reread.SetCommaText(comment.CommaText());
    EXPECT_EQ(UrlInfoFromComment(reread), info);

    TNameValueList older;
    // The record read from a list without Thumb must equal the record above with Thumb cleared, so
    // no other field depends on Thumb.
    older.SetCommaText(QStringLiteral("Action=2,Id=abc,Title=T,Long=0,Page=0,PId=0,Bitrate=0"));
    EXPECT_EQ(UrlInfoFromComment(older).Thumb, QString());
    info.Thumb.clear();
    EXPECT_EQ(UrlInfoFromComment(older), info);
}
