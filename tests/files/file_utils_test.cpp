/*
 * Google Test cases pin down the common file routines: joining and splitting paths, finding the
 * program and temporary folders, making unique names, searching and clearing folders, atomic and
 * text writes, creation times and access checks. Most tests build their own tree under a fresh
 * folder from MakeTempFolder and read results back through ReadBytes or QDir, so no test depends
 * on another. FolderFixture sets up one folder that mixes files, a hidden file, a subfolder and
 * three kinds of symbolic link, and each FindFiles and ClearFolder test starts from a fresh copy
 * of it. Tests that set VELMARO_PROGRAM_DIR or change permissions undo the change within the test.
 */
#include "core/common/FileUtils.h"

#include "FileFixtures.h"
#include "QtPrinters.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmaro;
using velmaro::test::MakeTempFolder;
using velmaro::test::ReadBytes;
using velmaro::test::WriteBytes;

namespace {

// One row of the JoinPath table: the folder, the name appended to it and the exact string
// expected.
struct JoinCase {
    const char *folder;
    const char *name;
    const char *expected;
};

class JoinPathTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathTest, Joins)
{
    const JoinCase &c = GetParam();
    EXPECT_EQ(JoinPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)),
              QString::fromUtf8(c.expected));
}

// The rows fix JoinPath's rules: a backslash in either part becomes a slash, and a trailing slash
// on the folder is not doubled. A name that starts with a separator replaces the folder entirely
// ("/tmp/" plus "\x.txt" gives "/x.txt"). An empty folder yields the name unchanged, and an empty
// name yields the folder with one slash added.
INSTANTIATE_TEST_SUITE_P(
    Cases, JoinPathTest,
    ::testing::Values(JoinCase{"/tmp", "a/b.txt", "/tmp/a/b.txt"},
                      JoinCase{"/tmp/", "x.txt", "/tmp/x.txt"},
                      JoinCase{"/tmp", "res\\result_en.html", "/tmp/res/result_en.html"},
                      JoinCase{"/opt\\velmaro", "lang", "/opt/velmaro/lang"},
                      JoinCase{"/tmp", "/etc/x.txt", "/etc/x.txt"},
                      JoinCase{"/tmp/", "\\x.txt", "/x.txt"},
                      JoinCase{"", "x.txt", "x.txt"},
                      JoinCase{"skins", "Blue.skn", "skins/Blue.skn"},
                      JoinCase{"/tmp", "", "/tmp/"}));

// Only the part after the last dot of the final component is dropped, and either a slash or a
// backslash ends the folder part; a dot inside a folder name, as in "/a.dir/name", is not taken as
// an extension.
TEST(FileNameNoExt, DropsOnlyTheLastExtension)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/usr/share/skins/Blue.nsf.skn", "Blue.nsf"},
        {"C:\\skins\\Blue.nsf.skn", "Blue.nsf"},
        {"skins/plain", "plain"},
        {"/a.dir/name", "name"},
        {"French.lan", "French"},
        {"", ""},
    };
    // Streaming the path into each failure names the row that failed, since this loop has no
    // parameter names of its own.
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(FileNameNoExt(QString::fromUtf8(path)), QString::fromUtf8(expected)) << path;
}

TEST(ProgramFolder, IsTheExecutablesFolderUnlessOverridden)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // The checks below assume the variable is unset when the test starts; otherwise the first
    // three expectations would compare against the override.
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("VELMARO_PROGRAM_DIR"));
    EXPECT_EQ(GetModuleFile(), QCoreApplication::applicationFilePath());
    // The folder is compared in canonical form, so GetProgramFolder must resolve links in the
    // executable's folder; the NoSlash variant is the same text without the trailing slash.
    EXPECT_EQ(GetProgramFolder(), QFileInfo(appDir).canonicalFilePath() + QLatin1Char('/'));
    EXPECT_EQ(GetProgramFolderNoSlash(), QFileInfo(appDir).canonicalFilePath());

    const QString other = MakeTempFolder(QStringLiteral("progdir"));
    qputenv("VELMARO_PROGRAM_DIR", other.toUtf8());
    // The result is captured and the variable removed before comparing, so a failed expectation
    // cannot leave the override set for later tests.
    const QString overridden = GetProgramFolder();
    qunsetenv("VELMARO_PROGRAM_DIR");
    // The calls above ran without the variable and this one ran with it, so the override is read
    // on each call rather than cached.
    EXPECT_EQ(overridden, QFileInfo(other).canonicalFilePath() + QLatin1Char('/'));
}

TEST(GetLongPath, ResolvesExistingPathsAndKeepsOthers)
{
    const QString root = MakeTempFolder(QStringLiteral("long"));
    QDir().mkpath(root + QStringLiteral("/real"));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/link")));
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // An existing path is resolved through the symbolic link to its canonical target, and a
    // trailing slash in the input stays on the output; "real/../real" collapses to "real" with no
    // slash added.
    EXPECT_EQ(GetLongPath(root + QStringLiteral("/link/")), canonicalRoot + QStringLiteral("/real/"));
    EXPECT_EQ(GetLongPath(root + QStringLiteral("/real/../real")), canonicalRoot + QStringLiteral("/real"));
    // A path that does not exist comes back unchanged, trailing slash included, and an empty
    // string stays empty.
    EXPECT_EQ(GetLongPath(QStringLiteral("/no/such/place/")), QStringLiteral("/no/such/place/"));
    EXPECT_EQ(GetLongPath(QString()), QString());
}

TEST(GetTempFolder, FollowsTmpdirWithTrailingSlash)
{
    const QString temp = GetTempFolder();
    EXPECT_TRUE(temp.endsWith(QLatin1Char('/')));
    // The folder must end in a slash and lie under IsolatedRoot rather than a system-wide
    // location.
    EXPECT_TRUE(temp.startsWith(velmaro::test::IsolatedRoot())) << temp.toStdString();
}

TEST(MakeUniqueFileName, GivesAFreeNameOfTheStatedShapeAndCreatesNothing)
{
    const QString folder = MakeTempFolder(QStringLiteral("unique"));
    // The folder is regex-escaped and the pattern anchored, so a path matches only if it is
    // exactly the folder, a slash, the prefix "sg", one to five lowercase hex digits and ".tmp".
    // The extension is passed without its dot.
    const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(folder)
                                            + QStringLiteral("/sg[0-9a-f]{1,5}\\.tmp")));
    // Each name is occupied right after it is drawn, so over two hundred draws a repeated name
    // would fail the exists check. A name that MakeUniqueFileName had created itself would fail
    // that check as well.
    for (int i = 0; i < 200; ++i) {
        const QString path = MakeUniqueFileName(folder, QStringLiteral("sg"), QStringLiteral("tmp"));
        ASSERT_TRUE(shape.match(path).hasMatch()) << path.toStdString();
        ASSERT_FALSE(QFileInfo::exists(path));
        // Occupy the name: the next draws must avoid it.
        WriteBytes(path, QByteArray());
    }
    // Exactly 200 files remain, one per draw, so no name was handed out twice.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 200);
}

// A folder holding every kind of entry the file routines must tell apart.
class FolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FRoot = MakeTempFolder(QStringLiteral("folder"));
        FDir = FRoot + QStringLiteral("/dir");
        // The tree holds two spellings of the .lan extension, a hidden file, a file with no
        // extension, one with another extension, a folder whose name ends in .lan with nested
        // content, and a file outside FDir.
        WriteBytes(FDir + QStringLiteral("/a.lan"), "a");
        WriteBytes(FDir + QStringLiteral("/B.LAN"), "b");
        WriteBytes(FDir + QStringLiteral("/.hidden.lan"), "h");
        WriteBytes(FDir + QStringLiteral("/noext"), "n");
        WriteBytes(FDir + QStringLiteral("/notes.txt"), "t");
        WriteBytes(FDir + QStringLiteral("/sub.lan/inner.lan"), "i");
        WriteBytes(FDir + QStringLiteral("/sub.lan/deeper/x.bin"), "x");
        WriteBytes(FRoot + QStringLiteral("/outside/keep.txt"), "outside");
        // Three links follow: to the outside folder, to a regular file, and to a path that does
        // not exist. ASSERT in SetUp stops the test if a link cannot be made, instead of running
        // checks against an incomplete tree.
        ASSERT_TRUE(QFile::link(FRoot + QStringLiteral("/outside"), FDir + QStringLiteral("/linkdir")));
        ASSERT_TRUE(QFile::link(FDir + QStringLiteral("/a.lan"), FDir + QStringLiteral("/link.lan")));
        ASSERT_TRUE(QFile::link(FRoot + QStringLiteral("/missing"), FDir + QStringLiteral("/broken.lan")));
    }
    // FRoot is the fresh temporary folder; FDir is the folder under test inside it, with
    // FRoot/outside as a sibling reachable from FDir only through the linkdir link.
    QString FRoot;
    QString FDir;
};

TEST_F(FolderFixture, FindFilesMatchesFilesOnlyWithoutCaseAndAppends)
{
    // The list starts non-empty to show that FindFiles appends to it rather than replacing it.
    QStringList found{QStringLiteral("kept")};
    FindFiles(FDir + QStringLiteral("/*.lan"), found, false);
    ASSERT_EQ(found.takeFirst(), QStringLiteral("kept"));
    found.sort();
    // The mask matches without case (B.LAN) and includes the hidden file and the link to a file.
    // It leaves out the dangling link broken.lan and the folder sub.lan.
    EXPECT_EQ(found, (QStringList{QStringLiteral(".hidden.lan"), QStringLiteral("B.LAN"),
                                  QStringLiteral("a.lan"), QStringLiteral("link.lan")}));

    QStringList withPath;
    // A backslash before the mask is accepted, and with the third argument true each hit carries
    // its folder, written with a forward slash.
    FindFiles(FDir + QStringLiteral("\\a.*"), withPath, true);
    EXPECT_EQ(withPath, QStringList{FDir + QStringLiteral("/a.lan")});

    QStringList all;
    // As with DOS masks, "*.*" also matches a name with no dot; folders and links to folders stay
    // excluded.
    FindFiles(FDir + QStringLiteral("/*.*"), all, false);
    EXPECT_TRUE(all.contains(QStringLiteral("noext")));
    EXPECT_FALSE(all.contains(QStringLiteral("sub.lan")));
    EXPECT_FALSE(all.contains(QStringLiteral("linkdir")));

    // No match, a missing folder and a pattern with nothing after the slash all leave the list
    // untouched.
    QStringList none;
    FindFiles(FDir + QStringLiteral("/*.skn"), none, true);
    FindFiles(FRoot + QStringLiteral("/no-such-folder/*.lan"), none, true);
    FindFiles(FDir + QLatin1Char('/'), none, true);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(FolderFixture, ClearFolderKeepsReadOnlyFilesAndNeverFollowsLinks)
{
    const QString readOnly = FDir + QStringLiteral("/sub.lan/locked.dat");
    WriteBytes(readOnly, "locked");
    // Mode 0444 makes the file read-only. POSIX would still let it be unlinked because its folder
    // stays writable, so keeping it is ClearFolder's own choice.
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);

    // The call reports success even though one file is kept.
    EXPECT_TRUE(ClearFolder(FDir, true));

    // The listing includes hidden and system entries, so a leftover dot file or link would show
    // up.
    QStringList left = QDir(FDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                            | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{QStringLiteral("sub.lan")}); // holds the read-only file
    EXPECT_EQ(QDir(FDir + QStringLiteral("/sub.lan")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("locked.dat")});
    EXPECT_EQ(ReadBytes(readOnly), QByteArray("locked"));
    // The linkdir link is gone but its target was never entered, so the file outside FDir is
    // intact.
    EXPECT_EQ(ReadBytes(FRoot + QStringLiteral("/outside/keep.txt")), QByteArray("outside"));
    // FDir itself stays in place; only its contents are cleared.
    EXPECT_TRUE(QFileInfo(FDir).isDir());
}

TEST_F(FolderFixture, ClearFolderWithoutRecursionLeavesSubfolders)
{
    // A trailing slash on the folder is accepted. Without recursion every file and link is
    // removed, but sub.lan and everything beneath it stays.
    EXPECT_TRUE(ClearFolder(FDir + QLatin1Char('/'), false));
    const QStringList left = QDir(FDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                  | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{QStringLiteral("sub.lan")});
    EXPECT_TRUE(QFileInfo::exists(FDir + QStringLiteral("/sub.lan/deeper/x.bin")));
    // Clearing a folder that does not exist counts as success.
    EXPECT_TRUE(ClearFolder(FRoot + QStringLiteral("/no-such-folder"), true));
}

TEST(WriteFileAtomic, ReplacesWholeOrNotAtAll)
{
    const QString folder = MakeTempFolder(QStringLiteral("atomic"));
    const QString file = folder + QStringLiteral("/setting.dat");
    // The first content is longer than the second, so the later read shows the file was replaced
    // whole and not overwritten in place with a tail left over.
    ASSERT_TRUE(WriteFileAtomic(file, "first version, rather long"));
    ASSERT_TRUE(WriteFileAtomic(file, "second"));
    EXPECT_EQ(ReadBytes(file), QByteArray("second"));
    // Hidden entries are counted too, so a leftover temporary with a dot name would also be
    // caught.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporaries left

    // A target that cannot be replaced: a folder of that name, a folder that is missing.
    QDir().mkpath(folder + QStringLiteral("/taken"));
    // Each failure case returns false, and a folder with the target's name is left as it was.
    EXPECT_FALSE(WriteFileAtomic(folder + QStringLiteral("/taken"), "x"));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/taken")).isDir());
    EXPECT_FALSE(WriteFileAtomic(folder + QStringLiteral("/missing/file"), "x"));
    // A path below an existing regular file fails as well. After all three failures the earlier
    // file still holds its last good content.
    EXPECT_FALSE(WriteFileAtomic(file + QStringLiteral("/below-a-file"), "x"));
    EXPECT_EQ(ReadBytes(file), QByteArray("second"));
}

TEST(WriteTextToFile, WritesUtf8WithoutBomOrLineEnd)
{
    const QString folder = MakeTempFolder(QStringLiteral("text"));
    // A single space is written as exactly one byte, which rules out both a byte order mark and an
    // added line end.
    ASSERT_TRUE(WriteTextToFile(QStringLiteral(" "), folder + QStringLiteral("/one")));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/one")), QByteArray(" "));
    ASSERT_TRUE(WriteTextToFile(QStringLiteral("Beyonc\u00e9"), folder + QStringLiteral("/two")));
    // The accented letter becomes its two-byte UTF-8 form.
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/two")), QByteArray("Beyonc\xc3\xa9"));
}

TEST(FileCreationTime, ReadsFilesAndFoldersInUtc)
{
    const QString folder = MakeTempFolder(QStringLiteral("ctime"));
    WriteBytes(folder + QStringLiteral("/f"), "x");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Creation times are checked for both a folder and a file inside it.
    for (const QString &path : {folder, folder + QStringLiteral("/f")}) {
        TFileTime when = 0;
        ASSERT_TRUE(GetFileCreationTime(path, when)) << path.toStdString();
        // FileTimeToDate must produce a UTC date within two minutes of now, which allows for slow
        // runs and coarse file system timestamps.
        const QDateTime date = FileTimeToDate(when);
        EXPECT_EQ(date.timeSpec(), Qt::UTC);
        EXPECT_LT(std::abs(date.secsTo(now)), 120);
    }
    TFileTime unused = 0;
    // A missing path and an empty path both fail.
    EXPECT_FALSE(GetFileCreationTime(folder + QStringLiteral("/missing"), unused));
    EXPECT_FALSE(GetFileCreationTime(QString(), unused));
}

TEST(CheckFileAccess, WriteAccessOfFolders)
{
    const QString folder = MakeTempFolder(QStringLiteral("access"));
    WriteBytes(folder + QStringLiteral("/plain"), "x");
    EXPECT_TRUE(CheckFileAccess(KAccessWrite, folder));
    // The access flags are bit masks and may be combined; a file that is both readable and
    // writable passes.
    EXPECT_TRUE(CheckFileAccess(KAccessRead | KAccessWrite, folder + QStringLiteral("/plain")));
    EXPECT_FALSE(CheckFileAccess(KAccessWrite, folder + QStringLiteral("/missing")));
    // A path below a regular file fails, and so does an empty path.
    EXPECT_FALSE(CheckFileAccess(KAccessWrite, folder + QStringLiteral("/plain/below")));
    EXPECT_FALSE(CheckFileAccess(KAccessWrite, QString()));
    // The probe file is gone again.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plain")});

    if (::geteuid() != 0) { // the superuser may write anywhere
        const QString locked = folder + QStringLiteral("/locked");
        // A folder of mode 0555 denies writing to its owner. Its mode is set back to 0755
        // afterwards so the temporary tree can be removed.
        QDir().mkpath(locked);
        ::chmod(QFile::encodeName(locked).constData(), 0555);
        EXPECT_FALSE(CheckFileAccess(KAccessWrite, locked));
        ::chmod(QFile::encodeName(locked).constData(), 0755);
    }
}

} // namespace
