// The English texts compiled into the program: every resource string the program reads is
// present word for word.
#include "core/common/NameValueList.h"
#include "core/lang/BuiltInLanguage.h"
#include "core/lang/CLMultiLangLan.h"
#include "QtPrinters.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using velmaro::TCLMultiLangLan;

namespace {

// Turns the UTF-8 literals of the tables below into QString; every key, section and value these
// tests compare passes through it.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// One line the built-in text must hold: the whole line Key=Value under the header [Section],
// compared as text.
struct TBuiltInEntry {
    const char *Section;
    const char *Key;
    const char *Value; // as written in the language text, markers included
};

// The LibRes and AppRes rows here are that pair's complete contents: one test finds each row,
// another expects exactly as many lines as rows. So a text added to either section needs its row
// here. SkinRes is checked by family counts instead; only three of its keys appear. The two
// backslashes of a C literal stand for one in the text, so Tpl.ResultFile must read
// res\result_en.html.
const TBuiltInEntry kEntries[] = {
    {"LibRes", "btnCancel.Caption", "&Cancel"},
    {"LibRes", "btnOk.Caption", "&Ok"},
    {"LibRes", "cbAutoCheckUpdate.Caption", "&Automatically Check Update"},
    {"LibRes", "lblSupport.Caption", "Support"},
    {"LibRes", "TfrmCLAboutForm.Caption", "About {AppName}"},
    {"LibRes", "TfrmCLAboutForm.CopyRightLine1", "{AppName}"},
    {"LibRes", "TfrmCLAboutForm.CopyRightLine2", "Version : {1}"},
    {"LibRes", "TfrmCLAboutForm.CopyRightLine3", "{1} is tranlated by {2}"},
    {"LibRes", "TfrmCLUpdateForm.Caption", "Update {AppName}"},
    {"LibRes", "Update.Connecting", "Connecting Update Server..."},
    {"LibRes", "Update.LastVersionAlready", "Your {AppName} is the latest version already."},
    {"LibRes", "Update.NetError",
     "Can't connect to {AppName} Update Server. There are several possible reasons: <BR>Your "
     "computer is not connected to the internet. <BR>{AppName} Update Server is busy now. "
     "<BR><BR>Please try again later.<BR>"},
    {"AppRes", "AppName", "Velmaro"},
    {"AppRes", "Info.MultiTask", "tasks are running."},
    {"AppRes", "Info.NoTask", "No task."},
    {"AppRes", "Info.OneTask", "1 task is running."},
    {"AppRes", "MsgBox.AVLibLoadFailed", "AVLib Load Failed."},
    {"AppRes", "MsgBox.ContinueLastTask", "Would you like to restart the incomplete task?"},
    {"AppRes", "MsgBox.DirNotExists", "Directory cannot be created."},
    {"AppRes", "MsgBox.InfoGetting", "Please wait a minute for downloading searching info."},
    {"AppRes", "MsgBox.NoEnterAdvKeywords",
     "Please enter one of Artist, Title, Album or Edition sections at least."},
    {"AppRes", "MsgBox.NoEnterKeyword", "Please enter the keyword."},
    {"AppRes", "MsgBox.RemoveAll", "Remove all tasks from download list. Are you sure?"},
    {"AppRes", "MsgBox.RemoveTask", "Are you sure to stop this running task?"},
    {"AppRes", "MsgBox.TaskExists", "This task is already in the Download List."},
    {"AppRes", "MsgBox.TerminateDown", "There are some tasks still running. Exit anyway?"},
    {"AppRes", "MsgBox.PlayerFileError", "{1} File Error!"},
    {"AppRes", "Player.CannotPlay", "This stream cannot be played here. Download it to listen."},
    {"AppRes", "Player.Connecting", "Connecting"},
    {"AppRes", "Player.Download", "Download this song"},
    {"AppRes", "Player.DownloadList", "Download list"},
    {"AppRes", "Player.LoadFailed", "The stream could not be loaded."},
    {"AppRes", "Player.Mute", "Mute"},
    {"AppRes", "Player.Next", "Next song"},
    {"AppRes", "Player.NothingPlaying", "Choose a song and click Play"},
    {"AppRes", "Player.Pause", "Pause"},
    {"AppRes", "Player.Play", "Play"},
    {"AppRes", "Player.Position", "Position"},
    {"AppRes", "Player.Previous", "Previous song"},
    {"AppRes", "Player.Region", "Player"},
    {"AppRes", "Player.RepeatAll", "Repeat all"},
    {"AppRes", "Player.RepeatOff", "Repeat off"},
    {"AppRes", "Player.RepeatOne", "Repeat one"},
    {"AppRes", "Player.ResolveFailed", "The song's stream could not be found. Try again, or another song."},
    {"AppRes", "Player.Volume", "Volume"},
    {"AppRes", "Status.Connecting", "Connecting"},
    {"AppRes", "Status.Downloading", "Downloading"},
    {"AppRes", "Status.Failed", "Failed"},
    {"AppRes", "Status.Finished", "Finished"},
    {"AppRes", "Status.Ready", "Ready"},
    // Ours: the download rows beyond the stored texts, the tray notice and the title hint.
    {"AppRes", "Notify.SongsFinished", "Downloaded: {1}"},
    {"AppRes", "Notify.SongsFinishedTitle", "Songs are ready"},
    {"AppRes", "Status.ConvertFailed", "The song could not be made: {1}"},
    {"AppRes", "Status.ConvertCancelled", "cancelled"},
    {"AppRes", "Status.Converting", "Converting"},
    {"AppRes", "Status.DownloadFailed", "The download failed."},
    {"AppRes", "Status.GainLimited", "Made as loud as its peaks allow: {1} LU quieter than the other songs."},
    {"AppRes", "Status.Progress", "{1}, {2} left"},
    {"AppRes", "Status.SongMissing", "The song is no longer in its folder."},
    {"AppRes", "Status.TagFailed", "The song was made, but its tags could not be written."},
    {"AppRes", "Status.CoverUnreachable", "Made without a cover: its picture could not be fetched ({1})."},
    {"AppRes", "Status.CoverUnreadable", "Made without a cover: its picture could not be read."},
    {"AppRes", "Text.TitleMaxLength", "No more than 30 characters."},
    {"AppRes", "Text.AdvanceSearch", "Advance Search:"},
    {"AppRes", "Text.BlankKeyWord", "Title/Artist/Album"},
    {"AppRes", "Text.ClearRecent", "- Clear -"},
    {"AppRes", "Text.FetchFailed", "The page {1} could not be loaded: {2}."},
    {"AppRes", "Text.FetchNoAddress", "there is no address for this page"},
    {"AppRes", "Text.FetchNoAnswer", "the site did not answer"},
    {"AppRes", "Text.FetchStatus", "the site answered with the error {1}"},
    {"AppRes", "Text.PageFailedTitle", "This page could not be shown"},
    // The skin and language menus and the language template export.
    {"AppRes", "MsgBox.LanguageExported", "The language template was saved as {1}."},
    {"AppRes", "MsgBox.ListInUse",
     "The download list is in use by {1} (process {2}). Songs queued in this window are not kept when it ends."},
    {"AppRes", "MsgBox.ListSaveFailed", "The download list could not be saved as {1}."},
    {"AppRes", "MsgBox.LanguageExportFailed", "The language template could not be saved as {1}."},
    {"AppRes", "Text.ExportLanguage", "&Export Language Template..."},
    {"AppRes", "Text.Languages", "&Language"},
    {"AppRes", "Text.Skins", "&Skins"},
    {"AppRes", "Tpl.CategoryFile", "res\\categories_en.html"},
    {"AppRes", "Tpl.KeywordListFile", "res\\keywordlist_en.html"},
    {"AppRes", "Tpl.ResultFile", "res\\result_en.html"},
    // The download notices: the count of finished songs, a song that failed.
    {"AppRes", "Notify.SongsFinishedCount", "{1} songs are ready"},
    {"AppRes", "Notify.SongFailed", "{1}: {2}"},
    {"AppRes", "Notify.SongFailedTitle", "A song could not be downloaded"},
    {"AppRes", "Badge.InList", "In the list"},
    {"AppRes", "Badge.Downloaded", "Downloaded"},
    {"AppRes", "Badge.MaybeDownloaded", "Maybe downloaded"},
    {"AppRes", "MsgBox.SongDownloaded",
     "\"{1}\" is already downloaded: {2}<BR>Yes opens it, No downloads it again, Cancel does nothing."},
    {"AppRes", "MsgBox.SongInList", "\"{1}\" is already in the download list. Add it once more?"},
    {"SkinRes", "MSG_BTN_OK", "OK"},
    {"SkinRes", "MSG_BTN_YESTOALL", "&YesToAll"},
    {"SkinRes", "MSG_CAP_SHOWFLAG", "Do not display this message again"},
};

// Entries of one section, as raw "key=value" lines of the built-in text.
QStringList SectionLines(const QString &strSection)
{
    QStringList out;
    // inside is set at each header line and stays true only after a header equal to [strSection].
    // The match is case-sensitive, and a section given twice contributes the lines of both parts.
    bool inside = false;
    for (const QString &line : velmaro::BuiltInLanguageLines()) {
        // Any line starting with '[' is taken as a header, even without a closing ']', unlike in
        // Sections below.
        if (line.startsWith(u'[')) {
            inside = line == u'[' + strSection + u']';
            continue;
        }
        // Lines without '=' are dropped, and lines before the first header never count. Lines are
        // kept as written, untrimmed.
        if (inside && line.contains(u'='))
            out.append(line);
    }
    return out;
}

TEST(BuiltInLanguage, HoldsEveryResourceStringWordForWord)
{
    // Each row is rebuilt as Key=Value with nothing around '=', so the text must use exactly that
    // form. For example, {"AppRes", "AppName", "Velmaro"} must appear as the line AppName=Velmaro
    // somewhere after [AppRes].
    for (const TBuiltInEntry &e : kEntries) {
        const QString line = S(e.Key) + u'=' + S(e.Value);
        // SectionLines is recomputed for each row. The message names the section and key, so a
        // failure points at its row.
        EXPECT_TRUE(SectionLines(S(e.Section)).contains(line)) << e.Section << ": " << e.Key;
    }
}

TEST(BuiltInLanguage, LibResAndAppResHoldNothingElse)
{
    int lib = 0;
    int app = 0;
    for (const TBuiltInEntry &e : kEntries) {
        // qstrcmp gives 0 for equal strings, and each comparison adds 1 or 0. So lib and app count
        // the table's rows per section, duplicates included.
        lib += qstrcmp(e.Section, "LibRes") == 0;
        app += qstrcmp(e.Section, "AppRes") == 0;
    }
    // With every row already found, equal counts mean the section holds no line beyond the table.
    // A line repeated in the text, or a row repeated in the table, upsets the count and fails
    // here.
    EXPECT_EQ(SectionLines(S("LibRes")).size(), lib);
    EXPECT_EQ(SectionLines(S("AppRes")).size(), app);
}

TEST(BuiltInLanguage, SkinResHasEveryFamily)
{
    const QStringList lines = SectionLines(S("SkinRes"));
    // 121 counts every key line of [SkinRes]. The eight families below add up to
    // 11+8+7+19+5+30+6+6 = 92, and the named keys that follow are 29. None of them matches a
    // family prefix, so 92 + 29 = 121 pins the whole section, given no duplicates.
    EXPECT_EQ(lines.size(), 121);
    velmaro::TNameValueList list(lines);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i) {
        // Every key needs a non-empty value and a name not yet seen. The duplicate check ignores
        // case, so MSG_BTN_OK and msg_btn_ok would count as the same key.
        EXPECT_FALSE(list.ValueFromIndex(i).isEmpty()) << list.Name(i).toStdString();
        EXPECT_FALSE(names.contains(list.Name(i), Qt::CaseInsensitive)) << list.Name(i).toStdString();
        names.append(list.Name(i));
    }
    const struct {
        const char *Prefix;
        int Count;
    } families[] = {{"FIND_", 11},   {"FLV_", 8},     {"FONTDLG_", 7}, {"MSG_BTN_", 19},
                    {"MSG_CAP_", 5}, {"PRNDLG_", 30}, {"EDIT_", 6},    {"MI_", 6}};
    // The pattern anchors the prefix at the start of the name and is case-sensitive. The
    // underscores keep MSG_BTN_ and MSG_CAP_ apart from names such as MSG_FILENAME, so no key
    // counts in two families.
    for (const auto &f : families)
        EXPECT_EQ(names.filter(QRegularExpression(u'^' + S(f.Prefix))).size(), f.Count) << f.Prefix;
    // These names are looked up exactly, case included, unlike the duplicate check above.
    for (const char *name :
         {"ADDCUSTOMCOLORBUTTON_CAP", "AUTOCOLOR", "CALC_CAP", "COLORGRID_CAP", "CUSTOMCOLOR",
          "CUSTOMCOLORGRID_CAP", "MORECOLORS", "DB_DELETE_QUESTION", "DB_MULTIPLEDELETE_QUESTION",
          "ERROR", "CLOSEBUTTON_HINT", "MAXBUTTON_HINT", "MENUBUTTON_HINT", "MINBUTTON_HINT",
          "RESTORE_HINT", "ROLLUPBUTTON_HINT", "TRAYBUTTON_HINT", "MSG_FILENAME", "MSG_FILETYPE",
          "MSG_LV_DETAILS", "MSG_LV_ICON", "MSG_LV_LIST", "MSG_LV_SMALLICON", "MSG_NEWFOLDER",
          "MSG_OVERWRITE", "MSG_PREVIEWBUTTON", "MSG_PREVIEWSKIN", "NODISKINDRIVE",
          "NOVALIDDRIVEID"})
        EXPECT_TRUE(names.contains(S(name))) << name;
}

TEST(BuiltInLanguage, ParsesAsALanguage)
{
    TCLMultiLangLan lan;
    // The same lines go through the language parser, so the built-in text must also read as a
    // language file and not only match line by line.
    lan.SetData(velmaro::BuiltInLanguageLines());
    QString value;
    // The call succeeding shows the lookup takes the section regardless of case ("libres" finds
    // [LibRes]) and the key in two parts, Update and NetError.
    ASSERT_TRUE(lan.GetProp(S("libres"), S("Update"), S("NetError"), value));
    // NetError is written with five <BR> markers: one after "reasons:", one after "internet.", two
    // after "busy now." and one at the end. Five markers in must give five \r\n out of the parser.
    EXPECT_EQ(value.count(S("\r\n")), 5);
    // An empty middle part reads a key that has no dotted prefix, here AppName itself.
    ASSERT_TRUE(lan.GetProp(S("AppRes"), QString(), S("AppName"), value));
    EXPECT_EQ(value, S("Velmaro"));
}

// The windows' sections: every key a window is documented to read, under its documented name
// (component name + property), with the English text where one is given; then the keys that
// are ours (labels and menus whose names are not given, accessible names, options of our
// own). A value of nullptr: the text differs on purpose (see the comment) or is not given.
struct TWindowKey {
    const char *Section;
    const char *Key;
    const char *Value;
    // Only chooses the failure message. Keys of either kind must be present, and both kinds count
    // as expected keys.
    bool Documented;
};

// The rows of a section are its complete set of keys. The parameterised test fails on a row the
// text lacks and on a text key no row names. Rows with a value also pin the English text, <BR>
// markers included. For example, cbbRate.Items must be the four bitrates joined by three <BR>.
const TWindowKey kWindowKeys[] = {
    // The main window.
    {"TfrmMain", "frmMain.Caption", nullptr, true}, // the program's name until the title replaces it
    {"TfrmMain", "spskntxtlblInfo.Lines", nullptr, true},
    {"TfrmMain", "spTrayIcon.Hint", nullptr, true}, // the program's name, not a fixed one
    {"TfrmMain", "cbbEdition.Items",
     "search all editions<BR>live edtion<BR>unplugged edtion<BR>remix edition<BR>cover edition<BR>"
     "piano edition<BR>guitar edition<BR>", true},
    {"TfrmMain", "cbAdvanceOptions.Caption", "Advanced", true},
    {"TfrmMain", "btnSearchNow.Caption", "Search MP3 Now!", true},
    {"TfrmMain", "cbAdv.Caption", "Advanced", true},
    {"TfrmMain", "btnAdvSearch.Caption", "Search MP3 Now!", true},
    {"TfrmMain", "lblDownloadList.Caption", "Download List", true},
    {"TfrmMain", "actOpen.Caption", "Open...", true},
    {"TfrmMain", "actOption.Caption", "&Options...", true},
    {"TfrmMain", "actExit.Caption", "&Exit", true},
    {"TfrmMain", "actAlwaysOnTop.Caption", "&Always On Top", true},
    {"TfrmMain", "actDownloadList.Caption", "Download List", true},
    {"TfrmMain", "actHotSongs.Caption", "&Hot Songs", true},
    {"TfrmMain", "actCategory.Caption", "&Categories", true},
    {"TfrmMain", "actClearFinishedTask.Caption", "Clear &Completed", true},
    {"TfrmMain", "actClearAll.Caption", "&Remove All", true},
    {"TfrmMain", "actOpenFile.Caption", "&Open Destination File", true},
    {"TfrmMain", "actOpenContainingFolder.Caption", "Open Destination &Folder", true},
    {"TfrmMain", "actRemoveTask.Caption", "&Remove Task", true},
    {"TfrmMain", "actMoveUp.Caption", "Move &Up", true},
    {"TfrmMain", "actMoveDown.Caption", "Move &Down", true},
    {"TfrmMain", "actRestart.Caption", "&Download again", true},
    {"TfrmMain", "actHelp.Caption", "&Help Center...", true},
    {"TfrmMain", "actHome.Caption", "Home &Page...", true},
    {"TfrmMain", "actUpdate.Caption", "&Update...", true},
    {"TfrmMain", "actAbout.Caption", "&About...", true},
    {"TfrmMain", "actRepeatOff.Caption", "Repeat Off", true},
    {"TfrmMain", "actRepeatOne.Caption", "Repeat One", true},
    {"TfrmMain", "actRepeatAll.Caption", "Repeat All", true},
    {"TfrmMain", "actSkin.Caption", "Change &Skin", true},
    {"TfrmMain", "actLanguage.Caption", "Change &Language", true},
    {"TfrmMain", "actGetMoreLanguage.Caption", "&More Languages...", true},
    {"TfrmMain", "miFile.Caption", "&File", false},
    {"TfrmMain", "miView.Caption", "&View", false},
    {"TfrmMain", "miTools.Caption", "&Tools", false},
    {"TfrmMain", "miHelp.Caption", "&Help", false},
    {"TfrmMain", "miRepeatMode.Caption", "&Repeat Mode", false},
    {"TfrmMain", "lblSearchTitle.Caption", "Search Keywords", false},
    {"TfrmMain", "lblAdvTitle.Caption", "Advanced Search", false},
    // The edit boxes' labels carry a keyboard accelerator.
    {"TfrmMain", "lblArtist.Caption", "&Artist:", false},
    {"TfrmMain", "lblTitle.Caption", "T&itle:", false},
    {"TfrmMain", "lblAlbum.Caption", "Al&bum:", false},
    {"TfrmMain", "lblEdition.Caption", "&Edition:", false},
    // The centre view.
    {"TfrmCenterView", "tsResult.Caption", "Result", true},
    {"TfrmCenterView", "tsHome.Caption", "Hot Songs", true},
    {"TfrmCenterView", "tsCategory.Caption", "Categories", true},
    {"TfrmCenterView", "pcMain.AccessibleName", "Pages", false},
    // The keyword box: only its name for screen readers.
    {"TfrmSearchFrame", "cbKeyword.AccessibleName", "Search keywords", false},
    // The options dialog.
    {"TfrmSettings", "frmSettings.Caption", "Options", true},
    {"TfrmSettings", "tsGeneral.Caption", "General", false},
    {"TfrmSettings", "cbAutoRun.Caption", "Automatically run when I log on", true}, // no "to Windows" here
    {"TfrmSettings", "cbAutoUpdate.Caption", "Automatically check for updates when starts", true},
    {"TfrmSettings", "cbRestart.Caption", "Restart incomplete task when starts", true},
    {"TfrmSettings", "cbShowAddTask.Caption", "Show Download List when a new task is added.", true},
    {"TfrmSettings", "btnClearShowAgainFlag.Caption", "Clear Show Again Flag", true},
    {"TfrmSettings", "btnOk.Caption", "&OK", true},
    {"TfrmSettings", "btnCancel.Caption", "Cancel", true},
    {"TfrmSettings", "lblMaxTasks.Caption", "Max simultaneous &jobs", false},
    {"TfrmSettings", "cbArtistFromTitle.Caption", nullptr, false},
    {"TfrmSettings", "cbReplayGain.Caption", nullptr, false},
    {"TfrmSettings", "cbNormalise.Caption", nullptr, false},
    {"TfrmSettings", "lblLimitRate.Caption", nullptr, false},
    {"TfrmSettings", "edtLimitRate.AccessibleName", nullptr, false},
    // The download dialog.
    {"TfrmPrepareDownload", "frmPrepareDownload.Caption", "Download MP3", true},
    {"TfrmPrepareDownload", "btnBrowse.Caption", "...", true},
    {"TfrmPrepareDownload", "cbbRate.Items", "64kps<BR>128kps<BR>192kps<BR>320kps", true},
    {"TfrmPrepareDownload", "cbAutoRename.Caption", "Auto modify filename.", true},
    {"TfrmPrepareDownload", "btnShowTagEdit.Caption", "Show tag edit", true},
    {"TfrmPrepareDownload", "btnHideTagEdit.Caption", "Hide tag edit", true},
    {"TfrmPrepareDownload", "btnDownload.Caption", "&OK", true},
    {"TfrmPrepareDownload", "btnCancel.Caption", "&Cancel", true},
    {"TfrmPrepareDownload", "lblFileName.Caption", "File Name", false},
    {"TfrmPrepareDownload", "lblSaveto.Caption", "Save Location", false},
    {"TfrmPrepareDownload", "lblRate.Caption", "Bitrate", false},
    {"TfrmPrepareDownload", "lblTitle.Caption", "Title", false},
    {"TfrmPrepareDownload", "lblArtist.Caption", "Artist", false},
    {"TfrmPrepareDownload", "lblAlbum.Caption", "Album", false},
    {"TfrmPrepareDownload", "btnBrowse.Hint", "Save to", false}, // also the folder browser's title
    {"TfrmPrepareDownload", "lblCover.Caption", nullptr, false},
    {"TfrmPrepareDownload", "cbbCover.Items", nullptr, false},
    {"TfrmPrepareDownload", "cbNormalise.Caption", nullptr, false},
    // The download list.
    {"TfrmDownloadList", "lvDL.Columns[0].Caption", "Title", true},
    {"TfrmDownloadList", "lvDL.Columns[1].Caption", "Save Location", true},
    {"TfrmDownloadList", "lvDL.Columns[2].Caption", "Length", true},
    {"TfrmDownloadList", "lvDL.Columns[3].Caption", "Status", true},
    {"TfrmDownloadList", "lvDL.AccessibleName", "Download List", false},
};

// Every section of the built-in text in file order.
QStringList Sections()
{
    QStringList sections;
    for (const QString &line : velmaro::BuiltInLanguageLines()) {
        // Only lines both starting with '[' and ending with ']' count. mid drops the two brackets,
        // so "[AppRes]" gives "AppRes". A repeated header is listed each time.
        if (line.startsWith(u'[') && line.endsWith(u']'))
            sections.append(line.mid(1, line.size() - 2));
    }
    return sections;
}

// The parameter is a section name as a C string, one test instance per window section.
class WindowSection : public ::testing::TestWithParam<const char *> {};

TEST_P(WindowSection, HoldsTheDocumentedKeysAndOursOnly)
{
    const QString section = S(GetParam());
    velmaro::TNameValueList built(SectionLines(section));
    QStringList expected;
    for (const TWindowKey &k : kWindowKeys) {
        if (section != S(k.Section))
            continue;
        SCOPED_TRACE(k.Key);
        expected.append(S(k.Key));
        // A negative index means the key is absent; the value check is then skipped so that only
        // the presence failure is reported.
        const int index = built.IndexOfName(S(k.Key));
        EXPECT_GE(index, 0) << (k.Documented ? "documented key missing" : "key of ours missing");
        // A nullptr value checks presence only, as for frmMain.Caption, which shows the program's
        // name.
        if (index >= 0 && k.Value) {
            EXPECT_EQ(built.ValueFromIndex(index), S(k.Value));
        }
    }
    QStringList unexpected;
    // Names are compared without regard to case, so a key that differs from its row only in case
    // is not listed as unexpected.
    for (int i = 0; i < built.Count(); ++i) {
        if (!expected.contains(built.Name(i), Qt::CaseInsensitive))
            unexpected.append(built.Name(i));
    }
    EXPECT_EQ(unexpected, QStringList()) << "a key under a name no window reads";
    // Once no name is unexpected, a count above expected.size() can only come from a repeated
    // line. For example, three lines for two listed keys means one key is given twice.
    EXPECT_EQ(built.Count(), expected.size()) << "a key given twice";
}

// The last argument names each instance after its section, so a failure reads, for example,
// BuiltInLanguage/WindowSection.HoldsTheDocumentedKeysAndOursOnly/TfrmMain. These six values are
// the window sections the order test below expects.
INSTANTIATE_TEST_SUITE_P(BuiltInLanguage, WindowSection,
                         ::testing::Values("TfrmMain", "TfrmCenterView", "TfrmSearchFrame", "TfrmSettings",
                                           "TfrmPrepareDownload", "TfrmDownloadList"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// The whole list is compared, so an extra, missing, repeated or reordered section fails. The three
// resource sections must come first, then the six window sections that WindowSection checks one by
// one.
TEST(BuiltInLanguage, HasTheReservedSectionsThenOneSectionPerWindow)
{
    // The status frame reads [TfrmStatus], which a language file may bring: its one line is
    // the program's own, so the English texts have no section for it.
    EXPECT_EQ(Sections(), (QStringList{S("SkinRes"), S("LibRes"), S("AppRes"), S("TfrmMain"), S("TfrmCenterView"),
                                       S("TfrmSearchFrame"), S("TfrmSettings"), S("TfrmPrepareDownload"),
                                       S("TfrmDownloadList")}));
}

} // namespace
