// One language: reading ".lan" text and files, writing entries, canonical saving.
#include "core/common/NameValueList.h"
#include "core/lang/CLMultiLangLan.h"
#include "QtPrinters.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <optional>

using velmaro::TCLMultiLangLan;

namespace {

// Test texts hold raw UTF-8 bytes for non-ASCII keys and values, so they must be decoded as UTF-8
// here rather than Latin-1, or the case-insensitive key cases would compare different characters.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// Every file goes under the isolated root, so a test that reuses a name such as "enc.lan"
// overwrites its own earlier file and never touches another folder.
QString TempPath(const char *name)
{
    return QDir(velmaro::test::IsolatedRoot()).filePath(S(name));
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A fatal assertion inside a void helper only returns from the helper, so the calling test
    // goes on and fails later at its load or read step. Truncate makes a shorter write fully
    // replace an older, longer file of the same name.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so comparing against "old" also fails
    // when the file has vanished.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<QString> Lookup(TCLMultiLangLan &lan, const char *form, const char *comp,
                              const char *prop)
{
    // The sentinel shows whether GetProp writes to its output on a miss: on a miss the value must
    // stay "untouched". Returning nullopt then keeps "not found" apart from an entry that is found
    // but empty.
    QString value = S("untouched");
    if (!lan.GetProp(S(form), S(comp), S(prop), value)) {
        EXPECT_EQ(value, S("untouched"));
        return std::nullopt;
    }
    return value;
}

// ---- parsing ---------------------------------------------------------------------------

struct TParseCase {
    // Used both as the generated test name and by PrintTo, so each Name must be unique and contain
    // only letters, digits and underscores.
    const char *Name;
    const char *Text;
    const char *Form;
    const char *Comp;
    const char *Prop;
    std::optional<const char *> Expected; // nullopt: not found
};

// Printing only the name keeps raw control and non-ASCII bytes of Text out of failure output.
void PrintTo(const TParseCase &c, std::ostream *os)
{
    *os << c.Name;
}

// An empty Comp means the key has no "comp." prefix. In BreakBeforeSpace, "<B<SP>R>" ends as "<B
// R>": a "<BR>" only appears after "<SP>" is replaced, and it is then left alone, so break markers
// are decoded before space markers. RepeatedSectionJoinsFirst and RepeatedSectionFirstKeyWins show
// that a later "[f]" adds new keys to the first "[F]" but cannot override a key it already has.
const TParseCase kParseCases[] = {
    {"PlainEntry", "[LibRes]\nbtnOk.Caption=&Ok\n", "LibRes", "btnOk", "Caption", "&Ok"},
    {"KeyAndSectionWithoutCase", "[LibRes]\nbtnOk.Caption=&Ok\n", "libres", "btnok", "caption", "&Ok"},
    {"NonAsciiKeyWithoutCase", "[\xc3\x84RGER]\n\xce\xa3\xc3\x89.\xf0\x90\x90\x80=1\n",
     "\xc3\xa4rger", "\xcf\x82\xc3\xa9", "\xf0\x90\x90\xa8", "1"},
    {"KeyWithoutComponent", "[AppRes]\nAppName=X\n", "AppRes", "", "AppName", "X"},
    {"EmptyValueIsFound", "[F]\nCaption=\n", "F", "", "Caption", ""},
    {"BlanksAroundEqualsDropped", "[F]\n  a.b   =   v w  \n", "F", "a", "b", "v w"},
    {"TabsAndControlCharsTrimmed", "[F]\n\ta=\x01v\t\n", "F", "", "a", "v"},
    {"ValueKeepsLaterEquals", "[F]\na=b=c\n", "F", "", "a", "b=c"},
    {"BreakMarkerAnyCase", "[F]\na=x<br>y<BR>z<Br>\n", "F", "", "a", "x\r\ny\r\nz\r\n"},
    {"SpaceMarkers", "[F]\na=<SP>x<sp>\n", "F", "", "a", " x "},
    {"BreakBeforeSpace", "[F]\na=<B<SP>R>\n", "F", "", "a", "<B R>"},
    {"CommentIgnored", "[F]\n;a=1\n a=2\n", "F", "", "a", "2"},
    {"CommentKeyNotFound", "[F]\n;a=1\n", "F", "", ";a", std::nullopt},
    {"LinesBeforeFirstSection", "a=1\n[F]\n", "F", "", "a", std::nullopt},
    {"SectionNameTrimmed", "[  F  ]\na=1\n", "F", "", "a", "1"},
    {"CrOnlyLineEnds", "[F]\ra=1\rb=2", "F", "", "b", "2"},
    {"MissingSection", "[F]\na=1\n", "G", "", "a", std::nullopt},
    {"MissingKey", "[F]\na=1\n", "F", "", "b", std::nullopt},
    {"LineWithoutEqualsDropped", "[F]\njunk\na=1\n", "F", "", "junk", std::nullopt},
    {"FirstKeyWins", "[F]\na=1\nA=2\n", "F", "", "a", "1"},
    {"RepeatedSectionJoinsFirst", "[F]\na=1\n[G]\n[f]\nb=2\na=3\n", "F", "", "b", "2"},
    {"RepeatedSectionFirstKeyWins", "[F]\na=1\n[G]\n[f]\na=3\n", "F", "", "a", "1"},
    {"BrokenHeaderIsNoSection", "[F]\n[G\na=1\n", "F", "", "a", "1"},
    {"BrokenHeaderNotASection", "[F]\n[G\na=1\n", "G", "", "a", std::nullopt},
    {"EmptyText", "", "F", "", "a", std::nullopt},
};

class LanParse : public ::testing::TestWithParam<TParseCase> {};

TEST_P(LanParse, Lookup)
{
    const TParseCase &c = GetParam();
    TCLMultiLangLan lan;
    // A fresh object for each case, so no entries carry over between cases.
    lan.LoadFromString(S(c.Text));
    const auto got = Lookup(lan, c.Form, c.Comp, c.Prop);
    // Comparing whole optionals tells an empty value that was found apart from a missing key.
    if (c.Expected)
        EXPECT_EQ(got, std::optional<QString>(S(*c.Expected)));
    else
        EXPECT_EQ(got, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, LanParse, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<TParseCase> &info) {
                             return std::string(info.param.Name);
                         });

// ---- files: encodings and bad input ----------------------------------------------------

QByteArray WithBom(QStringConverter::Encoding enc, const QString &text)
{
    // The encoder writes the byte order mark for the chosen encoding, so these cases check that
    // the loader detects UTF-8 and UTF-16 of both byte orders from the mark.
    QStringEncoder encoder(enc, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

struct TFileCase {
    const char *Name;
    QByteArray Bytes;
    QString Expected; // value of [F] a
};

void PrintTo(const TFileCase &c, std::ostream *os)
{
    *os << c.Name;
}

// CRLF line ends plus one character outside Latin-1 ensure that a wrong guess at the encoding
// cannot still produce the expected value by chance.
const QString kUmlautText = S("[F]\r\na=Gr\u00fc\u00dfe \u4e2d\r\n");

class LanFile : public ::testing::TestWithParam<TFileCase> {};

TEST_P(LanFile, ReadsEncodings)
{
    const QString path = TempPath("enc.lan");
    // Each case rewrites the same file, so cases must not run in parallel within one process.
    WriteBytes(path, GetParam().Bytes);
    TCLMultiLangLan lan;
    ASSERT_TRUE(lan.LoadFromFile(path));
    EXPECT_EQ(Lookup(lan, "F", "", "a"), std::optional<QString>(GetParam().Expected));
}

// The NUL cases pass an explicit length, because the const char* constructor stops at the first
// zero byte. A NUL inside a value is kept, while NULs at line ends and around the header are
// trimmed away like other control characters.
INSTANTIATE_TEST_SUITE_P(
    Encodings, LanFile,
    ::testing::Values(
        TFileCase{"Utf8NoBom", kUmlautText.toUtf8(), S("Gr\u00fc\u00dfe \u4e2d")},
        TFileCase{"Utf8Bom", WithBom(QStringConverter::Utf8, kUmlautText), S("Gr\u00fc\u00dfe \u4e2d")},
        TFileCase{"Utf16LE", WithBom(QStringConverter::Utf16LE, kUmlautText), S("Gr\u00fc\u00dfe \u4e2d")},
        TFileCase{"Utf16BE", WithBom(QStringConverter::Utf16BE, kUmlautText), S("Gr\u00fc\u00dfe \u4e2d")},
        // Bytes that are not UTF-8 read as Latin-1: nothing is dropped.
        TFileCase{"InvalidUtf8", QByteArray("[F]\na=Gr\xfc\xdf" "e\n"), S("Gr\u00fc\u00dfe")},
        TFileCase{"NulBytesInValue", QByteArray("[F]\na=x\0y\n", 9), S("x") + QChar(0) + S("y")},
        TFileCase{"NulBytesAroundLines", QByteArray("\0[F]\0\na=1\0\n\0\0", 13), S("1")}),
    [](const ::testing::TestParamInfo<TFileCase> &info) { return std::string(info.param.Name); });

TEST(LanFileBadInput, SurvivesAndKeepsWhatIsReadable)
{
    const QString path = TempPath("bad.lan");
    TCLMultiLangLan lan;
    QString value;

    // An empty file counts as a successful load and leaves no lines at all.
    WriteBytes(path, QByteArray());
    ASSERT_TRUE(lan.LoadFromFile(path));
    EXPECT_FALSE(lan.GetProp(S("F"), QString(), S("a"), value));
    EXPECT_TRUE(lan.Data().isEmpty());

    // A 2 MB line, a header that never closes, binary noise, then a good section.
    QByteArray bytes("[F]\nlong=");
    // 2 * 1024 * 1024 = 2097152 characters, which checks that long lines are neither split nor
    // cut.
    bytes += QByteArray(2 * 1024 * 1024, 'x');
    bytes += "\n[Broken\n";
    // 37 is odd and so coprime with 256, so each run of 256 steps yields every byte value once.
    // The 4096 steps give 16 runs, which include newlines, '[' and '=' and so form junk lines and
    // fake headers.
    for (int i = 0; i < 4096; ++i)
        bytes += char((i * 37) & 0xff);
    // The newline in front makes "[G]" start its own line even when the noise ends without one.
    bytes += "\n[G]\nb=2\n";
    WriteBytes(path, bytes);
    ASSERT_TRUE(lan.LoadFromFile(path));
    ASSERT_TRUE(lan.GetProp(S("F"), QString(), S("long"), value));
    // The value keeps its full length although the unclosed "[Broken" header and the noise follow
    // it.
    EXPECT_EQ(value.size(), 2 * 1024 * 1024);
    ASSERT_TRUE(lan.GetProp(S("G"), QString(), S("b"), value));
    EXPECT_EQ(value, S("2"));
}

TEST(LanFileBadInput, UnreadableFileLeavesLanguageAlone)
{
    TCLMultiLangLan lan;
    lan.LoadFromString(S("[F]\na=1\n"));
    // Both a missing file and a folder path must fail the load without clearing the text already
    // loaded.
    EXPECT_FALSE(lan.LoadFromFile(TempPath("does-not-exist.lan")));
    EXPECT_FALSE(lan.LoadFromFile(velmaro::test::IsolatedRoot()));
    EXPECT_EQ(Lookup(lan, "F", "", "a"), std::optional<QString>(S("1")));
}

// ---- writing entries -------------------------------------------------------------------

TEST(LanSetProp, EncodesLineBreaksButNotBlanks)
{
    TCLMultiLangLan lan;
    lan.LoadFromString(S("[F]\nx.Caption=old\n"));
    // The key is matched without case, and the existing "x.Caption" keeps its spelling. CR, LF and
    // CRLF each become one "<BR>", while the blanks at the ends are stored as they are.
    lan.SetProp(S("F"), S("x"), S("caption"), S(" a\r\nb\rc\nd "));
    lan.SetProp(S("NewForm"), S("y"), S("Hint"), S("h"));
    lan.SetProp(S("F"), QString(), S("Plain"), QString());
    // A new key goes at the end of its section, before the blank line that closes it. A new
    // section is added after all others, with its own trailing blank line.
    EXPECT_EQ(lan.Data(), (QStringList{S("[F]"), S("x.Caption= a<BR>b<BR>c<BR>d "), S("Plain="),
                                       QString(), S("[NewForm]"), S("y.Hint=h"), QString()}));
    EXPECT_EQ(Lookup(lan, "F", "x", "Caption"), std::optional<QString>(S(" a\r\nb\r\nc\r\nd ")));
    EXPECT_EQ(Lookup(lan, "F", "", "Plain"), std::optional<QString>(QString()));

    // Once written out and read back, the blanks at the ends are gone.
    TCLMultiLangLan copy;
    lan.AssignTo(copy);
    EXPECT_EQ(Lookup(copy, "F", "x", "Caption"), std::optional<QString>(S("a\r\nb\r\nc\r\nd")));
}

TEST(LanClear, FormsAndAll)
{
    TCLMultiLangLan lan;
    lan.LoadFromString(S("[TfrmMain]\na=1\n[info]\nLanguage=X\n[AppRes]\nb=2\n[TfrmOther]\nc=3\n"));
    // The form name is matched without case, and its header goes away together with its entries.
    lan.ClearForm(S("tfrmmain"));
    EXPECT_EQ(Lookup(lan, "TfrmMain", "", "a"), std::nullopt);
    EXPECT_FALSE(lan.Data().contains(S("[TfrmMain]")));
    // ToString joins the lines with CRLF.
    EXPECT_TRUE(lan.ToString().startsWith(S("[info]\r\nLanguage=X\r\n\r\n[AppRes]")));

    // The two Tfrm sections are removed, while "[info]" and "[AppRes]" stay with their entries and
    // trailing blank lines.
    lan.ClearAllForm();
    EXPECT_EQ(lan.Data(), (QStringList{S("[info]"), S("Language=X"), QString(), S("[AppRes]"),
                                       S("b=2"), QString()}));
    lan.ClearAll();
    EXPECT_TRUE(lan.Data().isEmpty());
    EXPECT_EQ(Lookup(lan, "AppRes", "", "b"), std::nullopt);
}

TEST(LanSectionStrings, LaterNamesReplaceAndEmptyRemoves)
{
    TCLMultiLangLan lan;
    lan.LoadFromString(S("[S]\nA=1<BR>\nB=2\nEmpty=\n"));
    velmaro::TNameValueList target(QStringList{S("b=old"), S("empty=gone"), S("keep=k")});
    // Section and target names are matched without case. "b=old" is replaced in place using the
    // section's spelling "B", the empty "Empty=" removes "empty=gone", "keep" is left alone, and
    // the new "A" goes to the end with "<BR>" turned into CRLF.
    lan.GetSectionStrings(S("s"), target);
    EXPECT_EQ(target.Lines(), (QStringList{S("B=2"), S("keep=k"), S("A=1\r\n")}));
}

// ---- canonical order and saving --------------------------------------------------------

TEST(LanSave, CanonicalOrderUtf8WithoutBom)
{
    TCLMultiLangLan lan;
    lan.LoadFromString(S("[TfrmMain]\nz=1\nB=2\na=3\n"
                         "[AppRes]\nMsgBox.b=x\nmsgbox.A=y\n"
                         "[Info]\nVersion=1\nLanguage=Deutsch\n"
                         "[aaa]\nk=\u00fc\n"
                         "[LibRes]\nb=1\na=2\n"));
    const QString path = TempPath("save.lan");
    // Saving also reorders the object's own data: the reload below must equal lan.Data(), and that
    // can only hold if the file's order is in memory too.
    ASSERT_TRUE(lan.SaveToFile(path));
    // [Info] comes first and keeps its entry order (Version before Language). Then come LibRes and
    // AppRes, then other sections such as "aaa", then the Tfrm section. Entries inside the other
    // sections are sorted without case, for example "a=3" < "B=2" < "z=1". The file uses LF line
    // ends, has no BOM, writes "ü" as two UTF-8 bytes and puts a blank line after each section.
    const QByteArray expected = "[Info]\nVersion=1\nLanguage=Deutsch\n\n"
                                "[LibRes]\na=2\nb=1\n\n"
                                "[AppRes]\nmsgbox.A=y\nMsgBox.b=x\n\n"
                                "[aaa]\nk=\xc3\xbc\n\n"
                                "[TfrmMain]\na=3\nB=2\nz=1\n\n";
    EXPECT_EQ(ReadBytes(path), expected);

    TCLMultiLangLan back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.Data(), lan.Data());
}

TEST(LanSave, SortsByWholeLine)
{
    TCLMultiLangLan lan;
    // "a.b=..." and "a=..." sort by the whole line: "=" (0x3d) comes after "." (0x2e).
    lan.LoadFromString(S("[F]\na=2\na.b=1\n"));
    // The section's closing empty line stays last after sorting.
    lan.SortData();
    EXPECT_EQ(lan.Data(), (QStringList{S("[F]"), S("a.b=1"), S("a=2"), QString()}));
}

TEST(LanSave, FailedSaveReportsAndKeepsOldFile)
{
    TCLMultiLangLan lan;
    lan.LoadFromString(S("[F]\na=1\n"));

    // Failures that hold even for a user whom folder permissions do not stop.
    const QString plain = TempPath("plain.txt");
    WriteBytes(plain, "old");
    const QString folder = TempPath("a-folder.lan");
    ASSERT_TRUE(QDir().mkpath(folder));
    // A path that runs through a regular file, a missing parent folder that must not be created,
    // and a path that is itself a folder all have to fail whatever the user's rights are.
    EXPECT_FALSE(lan.SaveToFile(plain + S("/x.lan")));
    EXPECT_FALSE(lan.SaveToFile(TempPath("no-such-folder/x.lan")));
    EXPECT_FALSE(lan.SaveToFile(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(ReadBytes(plain), QByteArray("old"));

    // A folder that may not be written to keeps the old file.
    const QString dir = TempPath("readonly");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = QDir(dir).filePath(S("x.lan"));
    WriteBytes(path, "old");
    // Only read and enter rights on the folder, so creating or replacing files inside it should be
    // refused.
    ASSERT_TRUE(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool saved = lan.SaveToFile(path);
    // Write access is restored before any check, so the isolated root can still be removed
    // afterwards.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A user whom permissions do not stop may still manage to save, so the old content is only
    // checked when the save reports failure.
    if (!saved) {
        EXPECT_EQ(ReadBytes(path), QByteArray("old"));
    }
}

} // namespace
