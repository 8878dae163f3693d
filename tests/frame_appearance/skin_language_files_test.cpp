// Skin and language files as the engine finds, checks and chooses them: the lists, the
// fall back to "Default" / "English" for every kind of file that cannot be used, and what a
// switch does to the language data and the windows registered with it.
#include "FileFixtures.h"
#include "SettingsFolders.h"
#include "TestEnv.h"
#include "core/common/NameValueList.h"
#include "core/frame/CLSettings.h"
#include "core/frame/CLSkinLanguage.h"
#include "core/lang/CLMultiLangClient.h"
#include "core/lang/CLMultiLangData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmaro {
namespace {

using test::LookupFoldersUnder;
using test::MakeTempFolder;
using test::WriteBytes;

// Wraps a UTF-8 literal as a QString, so the cases below can be written as plain byte strings.
QString S(const char *text) { return QString::fromUtf8(text); }

// Makes an empty file of the given size without writing its bytes.
void MakeSparseFile(const QString &strPath, qint64 iSize)
{
    QFile file(strPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(iSize));
}

// From the expected lists: names are sorted without regard to case ("aqua" before "Blue"). The
// built-in name comes first and is not listed again when its own file exists. A folder called
// "Folder.skn", "notes.txt" and "German.lan.bak" are left out. "Blue" appears twice, once for
// Blue.skn and once for Blue.nsf.skn.
TEST(SkinLanguageLists, NamesComeSortedAfterTheBuiltInOne)
{
    const QString root = MakeTempFolder(S("lists"));
    for (const char *name : {"Blue.skn", "Blue.nsf.skn", "Default.skn", "aqua.skn", "notes.txt",
                             "German.lan", "English.lan", "french.lan", "German.lan.bak"})
        WriteBytes(root + u'/' + S(name), "[x]\n");
    QDir(root).mkdir(S("Folder.skn"));
    EXPECT_EQ(ListSkins(root), (QStringList{S("Default"), S("aqua"), S("Blue"), S("Blue")}));
    EXPECT_EQ(ListLanguages(root), (QStringList{S("English"), S("french"), S("German")}));
    // A folder that does not exist still gives a list holding just the built-in name.
    EXPECT_EQ(ListSkins(root + S("/none")), QStringList{S("Default")});
    EXPECT_EQ(ListLanguages(root + S("/none")), QStringList{S("English")});

    bool frame = false;
    // The plain ".skn" file is preferred over ".nsf.skn" and reports that it draws a frame. Once
    // it is removed, the ".nsf.skn" file is found and reports no frame.
    EXPECT_EQ(FindSkinFile(root, S("Blue"), &frame), root + S("/Blue.skn"));
    EXPECT_TRUE(frame);
    QFile::remove(root + S("/Blue.skn"));
    EXPECT_EQ(FindSkinFile(root, S("Blue"), &frame), root + S("/Blue.nsf.skn"));
    EXPECT_FALSE(frame);
    // A name that climbs out of the folder finds nothing.
    EXPECT_TRUE(FindSkinFile(root, S("../Blue"), &frame).isEmpty());
}

// One kind of bad (or good) file, made in a folder; what reading it as a skin and as a
// language must answer. Every case must come back at once, never hang.
struct TFileCase {
    // Also used as the test's name suffix, so it must hold only letters, digits and underscores.
    const char *Name;
    // Makes the file (or link, folder or pipe) at the path it is given; "missing" makes nothing at
    // all.
    std::function<void(const QString &strPath)> Make;
    EDataFileProblem AsSkin;
    EDataFileProblem AsLanguage;
};

// Prints only the name, so failure messages do not try to print the std::function.
void PrintTo(const TFileCase &c, std::ostream *os) { *os << c.Name; }

class DataFileCheck : public ::testing::TestWithParam<TFileCase> {};

TEST_P(DataFileCheck, ReadsOrRefusesWithoutHanging)
{
    const TFileCase &c = GetParam();
    // Every case uses the same file name in a folder from MakeTempFolder.
    const QString path = MakeTempFolder(S("files")) + S("/Some.file");
    c.Make(path);
    // Preset so a refusal can be seen to leave the caller's text as it was.
    QString text = S("untouched");
    // The message reads the file a second time only to print the problem's name when the first
    // answer differs.
    EXPECT_EQ(ReadSkinFile(path, text), c.AsSkin) << DataFileProblemName(ReadSkinFile(path, text)).toStdString();
    if (c.AsSkin != EDataFileProblem::KNone) {
        EXPECT_EQ(text, S("untouched"));
    }
    text = S("untouched");
    EXPECT_EQ(ReadLanguageFile(path, text), c.AsLanguage);
    if (c.AsLanguage != EDataFileProblem::KNone) {
        EXPECT_EQ(text, S("untouched"));
    }
}

// Starts with the FF FE byte order mark, then appends each UTF-16 unit's two bytes as they are
// held in memory: text.size() units give size*2 bytes.
QByteArray Utf16Le(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return bytes;
}

using P = EDataFileProblem;
// The answers show where the two readers differ. Only skins check rule braces and comments:
// "unclosed_rule" and "unclosed_comment" are malformed as skins but good as languages. Only
// languages take UTF-16 text with a byte order mark, unless it holds a zero character. Only
// languages refuse an empty file.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DataFileCheck,
    ::testing::Values(
        TFileCase{"good", [](const QString &p) { WriteBytes(p, "[Info]\nQWidget { color: red; }\n"); },
                  P::KNone, P::KNone},
        TFileCase{"missing", [](const QString &) {}, P::KMissing, P::KMissing},
        TFileCase{"dangling_link",
                  [](const QString &p) { QFile::link(p + S(".gone"), p); }, P::KMissing, P::KMissing},
        TFileCase{"folder", [](const QString &p) { QDir().mkpath(p); }, P::KNotAFile, P::KNotAFile},
        // Opening a pipe that nobody writes to waits for ever.
        TFileCase{"pipe", [](const QString &p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
                  P::KNotAFile, P::KNotAFile},
        // A device that never ends.
        TFileCase{"link_to_dev_zero", [](const QString &p) { QFile::link(S("/dev/zero"), p); },
                  P::KNotAFile, P::KNotAFile},
        TFileCase{"huge", [](const QString &p) { MakeSparseFile(p, qint64(64) << 20); },
                  P::KTooLarge, P::KTooLarge},
        TFileCase{"skin_size_is_too_large_for_a_skin_only",
                  [](const QString &p) {
                      // 7 bytes of "[Info]\n" plus KMaxSkinFileSize spaces goes 7 bytes past the
                      // skin limit, while a language file of that size is still accepted.
                      WriteBytes(p, "[Info]\n" + QByteArray(KMaxSkinFileSize, ' '));
                  },
                  P::KTooLarge, P::KNone},
        TFileCase{"binary",
                  [](const QString &p) { WriteBytes(p, QByteArray("[Info]\n\x7f" "ELF\0\0\x01\x02", 15)); },
                  P::KBinary, P::KBinary},
        TFileCase{"unclosed_rule", [](const QString &p) { WriteBytes(p, "[x]\nQWidget { color: red;\n"); },
                  P::KMalformed, P::KNone},
        TFileCase{"stray_closing_brace", [](const QString &p) { WriteBytes(p, "QWidget } {"); },
                  P::KMalformed, P::KMalformed},
        TFileCase{"unclosed_comment", [](const QString &p) { WriteBytes(p, "[x]\n/* QWidget {}"); },
                  P::KMalformed, P::KNone},
        TFileCase{"braces_in_strings_and_comments",
                  [](const QString &p) {
                      // Braces inside the comment, the quoted attribute and the quoted font name
                      // are not counted. That leaves one real "{" and one real "}", so the file
                      // counts as well formed.
                      WriteBytes(p, "/* { */ QLabel[text=\"}\"] { font-family: '{'; }\n[y]\n");
                  },
                  P::KNone, P::KNone},
        TFileCase{"utf16_language",
                  [](const QString &p) { WriteBytes(p, Utf16Le(S("[Info]\r\nLanguage=Deutsch\r\n"))); },
                  P::KBinary, P::KNone},
        TFileCase{"utf16_with_a_zero_character",
                  [](const QString &p) { WriteBytes(p, Utf16Le(S("[Info]\r\nA=") + QChar(0))); },
                  P::KBinary, P::KBinary},
        TFileCase{"empty", [](const QString &p) { WriteBytes(p, ""); }, P::KNone, P::KMalformed}),
    [](const ::testing::TestParamInfo<TFileCase> &info) { return std::string(info.param.Name); });

// The file exists but no one has any permission on it, so both readers must answer KUnreadable
// rather than KMissing.
TEST(DataFileCheck, UnreadableFileIsRefused)
{
    const QString folder = MakeTempFolder(S("unreadable"));
    const QString path = folder + S("/Locked.lan");
    WriteBytes(path, "[Info]\n");
    // An empty permission set clears every read, write and execute bit.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    // The superuser reads every file. This thread then looks at files as an ordinary user
    // does (its file identity only), who may pass through the test's folders.
    constexpr uid_t KUser = 65534; // nobody
    bool asUser = false;
    // Only as root does the identity need to change; an ordinary user is already refused by the
    // cleared bits.
    if (::geteuid() == 0) {
        // Search permission for others on the isolated root and the test folder lets the "nobody"
        // identity reach the file. Without it, the refusal would come from the folders and not
        // from the file.
        for (const QString &dir : {test::IsolatedRoot(), folder})
            ASSERT_TRUE(QFile::setPermissions(dir, QFile::permissions(dir) | QFileDevice::ExeOther));
        ::setfsgid(KUser);
        ::setfsuid(KUser);
        // setfsuid always returns the identity in place before the call. A second call with the
        // same id therefore returns KUser only if the first call took effect.
        asUser = ::setfsuid(KUser) == int(KUser);
        if (!asUser)
            GTEST_SKIP() << "no ordinary file identity could be taken";
    }
    QString text;
    // The language reader is asked first; both readers must give the same answer.
    EXPECT_EQ(ReadLanguageFile(path, text), EDataFileProblem::KUnreadable);
    EXPECT_EQ(ReadSkinFile(path, text), EDataFileProblem::KUnreadable);
    // The thread's effective user is still root, so the file identity can be set back to 0 for the
    // tests that follow.
    if (asUser) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
}

// A window as the language data sees it: counts how often it was asked to apply.
class TCountingClient : public ICLMultiLangClient {
public:
    // Counts each time the language data asks this window to take new texts; the choice tests
    // check that count after each switch.
    void ApplyData() override { ++FApplied; }
    void UpdateData() override {}
    void ClearData() override {}
    int FApplied = 0;
};

class ChoiceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own folder tree, so files made by one test cannot show up in
        // another's lists.
        FRoot = MakeTempFolder(S("choice"));
        const TCLSettingsFolders folders = LookupFoldersUnder(FRoot);
        QDir().mkpath(folders.FProgramFolder);
        QDir().mkpath(Folder());
        // The overwrite layer points both the language path and the skin path at the one data
        // folder. Lists and lookups then read only the files a test makes there.
        FLayers.FSettingOverwrite.SetValue(S("Path.Languages"), Folder());
        FLayers.FSettingOverwrite.SetValue(S("Path.Skins"), Folder());
        FSettings = std::make_unique<TCLSettings>(folders);
        // The settings read those paths through the layers from here until TearDown detaches them.
        FSettings->SetEngineLayers(&FLayers);
        // Registers the counting window with the language data, so every apply is seen.
        FLang.AddClient(&FClient);
    }
    void TearDown() override { FSettings->SetEngineLayers(nullptr); }
    QString Folder() const { return FRoot + S("/data"); }
    void File(const char *name, const QByteArray &bytes) { WriteBytes(Folder() + u'/' + S(name), bytes); }
    QString App(const char *key)
    {
        QString value;
        // Reads a key from the "AppRes" section of the current language data into value.
        FLang.GetProp(S("AppRes"), QString(), S(key), value);
        return value;
    }

    QString FRoot;
    TSettingEngineLayers FLayers;
    std::unique_ptr<TCLSettings> FSettings;
    TCLMultiLangData FLang;
    TCountingClient FClient;
};

TEST_F(ChoiceFixture, LanguageSwitchesAndFallsBackToTheBuiltInTexts)
{
    File("German.lan", "[AppRes]\nStatus.Ready=Bereit\n");
    // The file starts with three zero bytes, which makes it binary.
    File("Broken.lan", QByteArray("\0\0\0[AppRes]", 11));
    TCLLanguageChoice choice(FLang, *FSettings);

    EXPECT_TRUE(choice.SetLanguage(S("German")));
    EXPECT_EQ(choice.Language(), S("German"));
    EXPECT_EQ(App("Status.Ready"), S("Bereit"));
    // Keys missing from the chosen file come from the built-in English texts.
    EXPECT_EQ(App("Status.Failed"), S("Failed")); // a key the file lacks: English
    EXPECT_EQ(FSettings->GetSettingString(S("Language")), S("German"));
    // One switch means one apply on the registered window.
    EXPECT_EQ(FClient.FApplied, 1);

    // The same name again does nothing at all.
    EXPECT_FALSE(choice.SetLanguage(S("German")));
    EXPECT_EQ(FClient.FApplied, 1);

    // A broken file: English, and the windows show English again rather than keeping German.
    EXPECT_TRUE(choice.SetLanguage(S("Broken")));
    EXPECT_EQ(choice.LastProblem(), EDataFileProblem::KBinary);
    EXPECT_EQ(choice.Language(), S("English"));
    EXPECT_EQ(App("Status.Ready"), S("Ready"));
    EXPECT_EQ(FSettings->GetSettingString(S("Language")), S("English"));
    EXPECT_EQ(FClient.FApplied, 2);

    // Names never reach outside the folder; the empty name is the built-in language.
    EXPECT_FALSE(choice.SetLanguage(S("../data/German")));
    EXPECT_EQ(choice.Language(), S("English"));
    EXPECT_TRUE(choice.SetLanguage(S("German")));
    // German is chosen first, so that the switch to the empty name is a real change back to
    // English.
    EXPECT_TRUE(choice.SetLanguage(QString()));
    EXPECT_EQ(choice.Language(), S("English"));
    EXPECT_EQ(App("Status.Ready"), S("Ready"));
    // English first, then the file names in sorted order.
    EXPECT_EQ(choice.LanguageList(), (QStringList{S("English"), S("Broken"), S("German")}));
}

TEST_F(ChoiceFixture, FirstLanguageThatCannotBeUsedLeavesTheBuiltInTexts)
{
    TCLLanguageChoice choice(FLang, *FSettings);
    // True even though Klingon's file is missing; the reason is kept in LastProblem.
    EXPECT_TRUE(choice.SetLanguage(S("Klingon")));
    EXPECT_EQ(choice.LastProblem(), EDataFileProblem::KMissing);
    EXPECT_EQ(choice.Language(), S("English"));
    EXPECT_EQ(App("AppName"), S("Velmaro"));
    EXPECT_EQ(FClient.FApplied, 0); // nothing changed on the windows
}

TEST_F(ChoiceFixture, SkinSwitchesAndFallsBackToDefault)
{
    File("Midnight.skn", "QWidget { background: #101418; }");
    File("Paper.nsf.skn", "QWidget { background: white; }");
    File("Broken.skn", "QWidget { background: white;");
    TCLSkinChoice choice(*FSettings);

    // The empty name is the built-in skin, which has no style sheet of its own.
    EXPECT_TRUE(choice.SetSkin(QString()));
    EXPECT_EQ(choice.Skin(), S("Default"));
    EXPECT_TRUE(choice.StyleSheet().isEmpty());

    EXPECT_TRUE(choice.SetSkin(S("Midnight")));
    EXPECT_EQ(choice.StyleSheet(), S("QWidget { background: #101418; }"));
    // Midnight.skn is a plain ".skn" file, so the skin draws its own frame.
    EXPECT_TRUE(choice.DrawsFrame());
    EXPECT_EQ(FSettings->GetSettingString(S("Skin")), S("Midnight"));
    // Choosing the skin already in use changes nothing and returns false.
    EXPECT_FALSE(choice.SetSkin(S("Midnight")));

    EXPECT_TRUE(choice.SetSkin(S("Paper")));
    // Paper exists only as Paper.nsf.skn, so the frame is left to the system.
    EXPECT_FALSE(choice.DrawsFrame());

    // A skin's pictures are found beside it, wherever the program runs from.
    File("Pictures.skn", "QCheckBox::indicator:checked { image: url(\"%SkinPath%/Pictures/check.png\"); }");
    EXPECT_TRUE(choice.SetSkin(S("Pictures")));
    // %SkinPath% is replaced by the folder the skin file lies in.
    EXPECT_EQ(choice.StyleSheet(),
              S("QCheckBox::indicator:checked { image: url(\"") + Folder() + S("/Pictures/check.png\"); }"));

    // Midnight is chosen before each bad name, so the fall back to Default is a real change each
    // time. The three bad names are unbalanced braces, a file that does not exist, and a name that
    // climbs out of the folder.
    for (const char *bad : {"Broken", "Missing", "../data/Paper"}) {
        EXPECT_TRUE(choice.SetSkin(S("Midnight")));
        EXPECT_TRUE(choice.SetSkin(S(bad))) << bad;
        EXPECT_EQ(choice.Skin(), S("Default")) << bad;
        EXPECT_TRUE(choice.StyleSheet().isEmpty()) << bad;
        EXPECT_EQ(FSettings->GetSettingString(S("Skin")), S("Default"));
    }
    // Paper is listed by its base name, without ".nsf".
    EXPECT_EQ(choice.SkinList(),
              (QStringList{S("Default"), S("Broken"), S("Midnight"), S("Paper"), S("Pictures")}));
}

// Without the engine's setting layers the folders are still "skins" and "lang" beside the
// program.
TEST_F(ChoiceFixture, FoldersDefaultBesideTheProgram)
{
    // Without layers, the folders come from the program folder, which is taken from
    // VELMARO_PROGRAM_DIR.
    FSettings->SetEngineLayers(nullptr);
    // The current value is kept so it can be put back, and unset again if it was not set at all.
    const QByteArray before = qgetenv("VELMARO_PROGRAM_DIR");
    qputenv("VELMARO_PROGRAM_DIR", QFile::encodeName(FRoot + S("/program")));
    WriteBytes(FRoot + S("/program/skins/Midnight.skn"), "QWidget {}");
    WriteBytes(FRoot + S("/program/lang/German.lan"), "[AppRes]\nStatus.Ready=Bereit\n");
    TCLSkinChoice skin(*FSettings);
    TCLLanguageChoice language(FLang, *FSettings);
    EXPECT_TRUE(skin.SetSkin(S("Midnight")));
    EXPECT_EQ(skin.Skin(), S("Midnight"));
    EXPECT_TRUE(language.SetLanguage(S("German")));
    EXPECT_EQ(language.Language(), S("German"));
    if (before.isNull())
        qunsetenv("VELMARO_PROGRAM_DIR");
    else
        qputenv("VELMARO_PROGRAM_DIR", before);
    // Reattached so that TearDown and the fixture's other users find the layers in place.
    FSettings->SetEngineLayers(&FLayers);
}

} // namespace
} // namespace velmaro
