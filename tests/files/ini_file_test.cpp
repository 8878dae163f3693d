/*
 * Google Test cases fix how TIniFile parses, looks up, edits and saves INI text. Text comes in
 * either as bytes through LoadFromBytes or from a path given to the constructor. The table-driven
 * IniReadTest checks, for many line-end, encoding and malformed-line variants, both whether a key
 * exists and what ReadString returns for it. Later tests write through WriteString, WriteInteger
 * and WriteBool, save with SaveToBytes or UpdateFile, then load the result into a second TIniFile
 * to check it reads back the same. Utf16 builds UTF-16 test files that carry a byte order mark.
 */
#include "core/common/IniFile.h"

#include "FileFixtures.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

using namespace velmaro;
using velmaro::test::MakeTempFolder;
using velmaro::test::ReadBytes;
using velmaro::test::WriteBytes;

namespace {

// Emits the little- or big-endian byte order mark, then each UTF-16 code unit of the text as two
// bytes in that order. Both bytes are written even when the high one is zero, so ASCII text gets
// NUL bytes between its letters.
QByteArray Utf16(const QString &strText, bool bLittle)
{
    QByteArray bytes = bLittle ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : strText) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        bytes += bLittle ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
    }
    return bytes;
}

// One parsing case: a label used for the test name, the raw file bytes, and the section and key
// looked up.
struct ReadCase {
    const char *what;
    QByteArray file;
    const char *section;
    const char *key;
    std::optional<QString> expected; // nullopt: the key is absent
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, Reads)
{
    const ReadCase &c = GetParam();
    TIniFile ini;
    ini.LoadFromBytes(c.file);
    const QString section = QString::fromUtf8(c.section), key = QString::fromUtf8(c.key);
    EXPECT_EQ(ini.ValueExists(section, key), c.expected.has_value());
    // The sentinel default separates a present empty value, which reads as an empty string, from
    // an absent key, which reads as "<default>".
    EXPECT_EQ(ini.ReadString(section, key, QStringLiteral("<default>")),
              c.expected.value_or(QStringLiteral("<default>")));
}

// Four mebibytes of one letter, used to put a single very long line in front of a later key.
const QByteArray kHuge = QByteArray(4 * 1024 * 1024, 'x');

// Rows fix the parser's rules: names are trimmed and compared without case, a line splits at its
// first '=', the first duplicate key wins, and a repeated section merges into the first. A header
// missing ']' or followed by text still opens its section. CR, LF and CR LF all end lines,
// repeated marks at the start and a mark at a line start are skipped, and bytes that are not valid
// UTF-8 read as Latin-1.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    ::testing::Values(
        ReadCase{"trimmed", "[setting]\n  App.Name  =  Velmaro Player  \n", "setting", "App.Name", QStringLiteral("Velmaro Player")},
        ReadCase{"names without case", "[SETTING]\napp.name=V\n", "Setting", "APP.Name", QStringLiteral("V")},
        ReadCase{"split at first =", "[s]\nURL=http://h/?a=1&b=2\n", "s", "url", QStringLiteral("http://h/?a=1&b=2")},
        ReadCase{"empty value is present", "[s]\nk=\n", "s", "k", QString()},
        ReadCase{"comment", "[s]\n;k=1\n", "s", "k", std::nullopt},
        ReadCase{"before any section", "k=1\n[s]\n", "s", "k", std::nullopt},
        ReadCase{"first duplicate wins", "[s]\nk=1\nk=2\n", "s", "k", QStringLiteral("1")},
        ReadCase{"repeated section merges", "[a]\nx=1\n[b]\n[A]\ny=2\n", "a", "y", QStringLiteral("2")},
        ReadCase{"section without ]", "[broken\nk=1\n", "broken", "k", QStringLiteral("1")},
        ReadCase{"text after ]", "[s] junk\nk=1\n", "s", "k", QStringLiteral("1")},
        // An entry whose name begins with "[" (written by an older version) opens no section:
        // the keys after it stay where they are.
        ReadCase{"entry named like a section", "[s]\n[zzz]=1\nk=2\n", "s", "k", QStringLiteral("2")},
        ReadCase{"entry named like a section, more", "[s]\n[zzz]x=1\nk=2\n", "s", "k", QStringLiteral("2")},
        ReadCase{"entry without ] with =", "[s]\n[zzz=1\nk=2\n", "s", "k", QStringLiteral("2")},
        ReadCase{"such an entry is no key", "[s]\n[zzz]=1\n", "s", "[zzz]", std::nullopt},
        ReadCase{"line without =", "[s]\nlonely\n", "s", "lonely", std::nullopt},
        ReadCase{"CR LF", "[s]\r\nk=1\r\nm=2\r\n", "s", "m", QStringLiteral("2")},
        ReadCase{"CR alone", "[s]\rk=1\rm=2", "s", "m", QStringLiteral("2")},
        ReadCase{"no final line end", "[s]\nk=last", "s", "k", QStringLiteral("last")},
        ReadCase{"UTF-8 BOM", "\xEF\xBB\xBF[s]\nk=Beyonc\xC3\xA9\n", "s", "k", QStringLiteral("Beyonc\u00e9")},
        ReadCase{"UTF-16LE BOM", Utf16(QStringLiteral("[s]\r\nk=\u4e2d\u6587\r\n"), true), "s", "k", QStringLiteral("\u4e2d\u6587")},
        ReadCase{"UTF-16BE BOM", Utf16(QStringLiteral("[s]\nk=\u00e9t\u00e9\n"), false), "s", "k", QStringLiteral("\u00e9t\u00e9")},
        ReadCase{"mark written twice", "\xEF\xBB\xBF\xEF\xBB\xBF[s]\n\xEF\xBB\xBFk=1\n", "s", "k", QStringLiteral("1")},
        ReadCase{"invalid UTF-8 as Latin-1", "[s]\nk=caf\xE9 \xFF\n", "s", "k", QStringLiteral("caf\u00e9 \u00ff")},
        ReadCase{"NUL bytes", QByteArray("[s]\nk=a\0b\n", 10), "s", "k", QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))},
        ReadCase{"NUL-only file", QByteArray(64, '\0'), "s", "k", std::nullopt},
        ReadCase{"huge line", "[s]\nk=" + kHuge + "\nz=1\n", "s", "z", QStringLiteral("1")},
        ReadCase{"empty file", QByteArray(), "s", "k", std::nullopt},
        ReadCase{"single blank", " ", "setting", "RunTimes", std::nullopt}),
    [](const auto &info) {
        // Parameter names may hold only letters, digits and underscores, so every other character
        // of the label becomes '_'. The cast keeps isalnum defined for bytes above 127.
        std::string name;
        for (const char *p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(IniFile, TypedReadsFallBackOnBadText)
{
    TIniFile ini;
    ini.LoadFromBytes("[s]\nn=42\nneg=-7\nbad=12x\nempty=\nyes=2\nno=0\n");
    // ReadInteger needs the whole text to be a number: "12x" and an empty value fall back to the
    // default just like an absent key.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("n"), 5), 42);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("neg"), 5), -7);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("bad"), 5), 5);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("empty"), 5), 5);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("s"), QStringLiteral("absent"), 5), 5);
    // Non-zero 2 reads as true and 0 as false; for "12x" the result equals the default given,
    // which is true here.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("s"), QStringLiteral("yes"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("s"), QStringLiteral("no"), true));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("s"), QStringLiteral("bad"), true));
}

TEST(IniFile, SavesInOrderWithCommentsAndReadsBackTheSame)
{
    const QString path = MakeTempFolder(QStringLiteral("ini")) + QStringLiteral("/a.ini");
    // The file has a comment before any section, a comment between keys, and a blank line between
    // sections.
    WriteBytes(path, "; top comment\n[first]\nb=2\n; keep me\na=1\n\n[second]\nz=26\n");
    TIniFile ini(path);
    // Section and key are matched without case, and the stored line keeps its original spelling
    // "b" under "[first]"; only the value changes.
    ini.WriteString(QStringLiteral("FIRST"), QStringLiteral("B"), QStringLiteral("two"));
    ini.WriteInteger(QStringLiteral("second"), QStringLiteral("y"), 25);
    ini.WriteBool(QStringLiteral("third"), QStringLiteral("on"), true);
    ASSERT_TRUE(ini.UpdateFile());
    // The expected bytes show the layout rules. Comments stay where they were, a new key goes at
    // the end of its section, and a new section is appended at the end of the file. True is
    // written as 1, and a blank line now separates the top comment from the first section.
    EXPECT_EQ(ReadBytes(path), QByteArray("; top comment\n\n[first]\nb=two\n; keep me\na=1\n\n"
                                          "[second]\nz=26\ny=25\n\n[third]\non=1\n"));

    const TIniFile again(path);
    QStringList sections, keys;
    // Sections and keys come back in file order, and saving the reloaded object gives the same
    // bytes, so loading and saving are stable.
    again.ReadSections(sections);
    again.ReadSection(QStringLiteral("second"), keys);
    EXPECT_EQ(sections, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("z"), QStringLiteral("y")}));
    EXPECT_EQ(again.SaveToBytes(), ReadBytes(path));
}

TEST(IniFile, KeepsTheByteOrderMarkItWasReadWith)
{
    const QString path = MakeTempFolder(QStringLiteral("bom")) + QStringLiteral("/u16.ini");
    // A UTF-16LE file with CR LF line ends is loaded, changed and saved.
    WriteBytes(path, Utf16(QStringLiteral("[s]\r\nk=\u00e9\r\n"), true));
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("s"), QStringLiteral("m"), QStringLiteral("\u4e2d"));
    ASSERT_TRUE(ini.UpdateFile());
    const QByteArray bytes = ReadBytes(path);
    // The saved file begins with the little-endian mark and "[s]" as two-byte units, so it is
    // written in the encoding it was read with.
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE[\0s\0]\0"));
    const TIniFile again(path);
    EXPECT_EQ(again.ReadString(QStringLiteral("s"), QStringLiteral("m"), QString()), QStringLiteral("\u4e2d"));
    EXPECT_EQ(again.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), QStringLiteral("\u00e9"));
}

TEST(IniFile, LineBreaksInWrittenTextCannotAddEntries)
{
    TIniFile ini;
    // The value holds CR LF, LF and a lone CR, around text that would open a section and add a key
    // if it were written raw.
    ini.WriteString(QStringLiteral("setting"), QStringLiteral("keyword"),
                    QStringLiteral("rock\r\n[setting]\nDownloadURL=http://evil/\rx"));
    TIniFile again;
    again.LoadFromBytes(ini.SaveToBytes());
    QStringList keys;
    again.ReadSection(QStringLiteral("setting"), keys);
    EXPECT_EQ(keys, QStringList{QStringLiteral("keyword")});
    // Each line break, with CR LF counting as one, became a single space, so the value reads back
    // as one line and the section keeps one key.
    EXPECT_EQ(again.ReadString(QStringLiteral("setting"), QStringLiteral("keyword"), QString()),
              QStringLiteral("rock [setting] DownloadURL=http://evil/ x"));
}

// A name that would not read back as one entry of its section is not written; the file
// keeps every other entry where it was.
TEST(IniFile, NamesThatWouldNotReadBackAreNotWritten)
{
    TIniFile ini;
    ASSERT_TRUE(ini.WriteString(QStringLiteral("setting"), QStringLiteral("before"), QStringLiteral("1")));
    // The rejected names start with '[' (even after a blank) or ';', hold '=', a line break, NUL
    // or a tab, or are empty or blank only.
    for (const QString &name : {QStringLiteral("[zzz]"), QStringLiteral(" [x"), QStringLiteral(";c"),
                                QStringLiteral("a=b"), QStringLiteral("x\ny"), QString(QStringLiteral("nul") + QChar(0)),
                                QStringLiteral("tab\tkey"), QString(), QStringLiteral("  ")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(TIniFile::IsWritableKey(name));
        // IsWritableKey and WriteString agree: each rejected name makes WriteString return false.
        EXPECT_FALSE(ini.WriteString(QStringLiteral("setting"), name, QStringLiteral("v")));
    }
    ASSERT_TRUE(ini.WriteString(QStringLiteral("setting"), QStringLiteral("after"), QStringLiteral("2")));
    TIniFile again;
    again.LoadFromBytes(ini.SaveToBytes());
    QStringList sections, keys;
    again.ReadSections(sections);
    again.ReadSection(QStringLiteral("setting"), keys);
    EXPECT_EQ(sections, QStringList{QStringLiteral("setting")});
    // None of the rejected writes reached the saved text: the one section holds just the two
    // accepted keys, in the order they were written.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
}

TEST(IniFile, EraseAndDelete)
{
    TIniFile ini;
    ini.LoadFromBytes("[ShowAgain]\n24=0\n[ShowAgainModuleResult]\n24=6\n[setting]\nk=1\nK=2\nm=3\n");
    // EraseSection matches the whole name without case, so ShowAgainModuleResult, which only
    // begins the same way, survives.
    ini.EraseSection(QStringLiteral("showagain"));
    ini.DeleteKey(QStringLiteral("setting"), QStringLiteral("k")); // every line of that name
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("ShowAgain")));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("ShowAgainModuleResult")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ShowAgainModuleResult"), QStringLiteral("24"), 1), 6);
    QStringList values;
    // ReadSectionValues gives each remaining entry as a "name=value" line.
    ini.ReadSectionValues(QStringLiteral("setting"), values);
    EXPECT_EQ(values, QStringList{QStringLiteral("m=3")});
    // Erasing a missing section or deleting a key from it does nothing.
    ini.EraseSection(QStringLiteral("no such section"));
    ini.DeleteKey(QStringLiteral("no such section"), QStringLiteral("k"));
}

TEST(IniFile, MissingFileReadsEmptyAndFailedSaveLeavesTheFile)
{
    const QString folder = MakeTempFolder(QStringLiteral("inisave"));
    // A path with no file behind it loads as empty rather than failing.
    TIniFile missing(folder + QStringLiteral("/none.ini"));
    QStringList sections;
    missing.ReadSections(sections);
    EXPECT_TRUE(sections.isEmpty());

    // The name is taken by a folder: the save fails and says so.
    QDir().mkpath(folder + QStringLiteral("/taken.ini"));
    TIniFile taken(folder + QStringLiteral("/taken.ini"));
    taken.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v"));
    // UpdateFile reports the failure and leaves the folder in place.
    EXPECT_FALSE(taken.UpdateFile());
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/taken.ini")).isDir());
    // A TIniFile built with no path cannot be saved.
    EXPECT_FALSE(TIniFile().UpdateFile()); // no file name at all
}

} // namespace
