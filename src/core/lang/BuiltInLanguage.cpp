/*
 * Holds the program's English interface texts as one raw string literal in the ".lan" layout and
 * hands them out either whole or split into lines. Each "[Section]" header opens a group of
 * Name=Value entries: [SkinRes], [LibRes] and [AppRes] hold shared captions and messages, and each
 * later section is named after a window, with keys of the form "component.property".
 * TCLMultiLangData loads these lines as both its current and its default language, so a key that a
 * loaded language file lacks falls back to the text here. The lookup fills "{AppName}" but leaves
 * numbered placeholders such as "{1}" and "{2}" as they are.
 */
#include "core/lang/BuiltInLanguage.h"

#include "core/common/TextLines.h"

namespace velmaro {

namespace {

// [SkinRes]: captions of the skin layer's own buttons, menus and dialogs.
// [LibRes]: the application frame's dialogs. [AppRes]: the program's messages and texts.
// The main window's section follows [AppRes] once that window exists.
const char kBuiltInEnglish[] = R"LAN([SkinRes]
ADDCUSTOMCOLORBUTTON_CAP=Add to Custom Colors
AUTOCOLOR=Automatic
CALC_CAP=Calculator
COLORGRID_CAP=Basic colors
CUSTOMCOLOR=Custom...
CUSTOMCOLORGRID_CAP=Custom colors
MORECOLORS=More Colors...
DB_DELETE_QUESTION=Delete record?
DB_MULTIPLEDELETE_QUESTION=Delete all selected records?
EDIT_COPY=&Copy
EDIT_CUT=Cu&t
EDIT_DELETE=&Delete
EDIT_PASTE=&Paste
EDIT_SELECTALL=Select &All
EDIT_UNDO=&Undo
ERROR=Error
FIND_CAP=Find
FIND_REPLACE_CAP=Replace
FIND_WHAT=Fi&nd what:
FIND_REPLACEWITH=Re&place with:
FIND_DIRECTION=Direction
FIND_DIRECTIONUP=&Up
FIND_DIRECTIONDOWN=&Down
FIND_MATCHCASE=Match &case
FIND_MATCHWHOLEWORD=Match &whole word only
FIND_NEXT=&Find Next
FIND_REPLACEALL=Replace &All
FLV_NAME=Name
FLV_SIZE=Size
FLV_TYPE=Type
FLV_MODIFIED=Modified
FLV_ATTRIBUTES=Attributes
FLV_LOOKIN=Look in:
FLV_DISK=Disk
FLV_FOLDER=Folder
FONTDLG_CAP=Font
FONTDLG_NAME=&Name:
FONTDLG_STYLE=St&yle:
FONTDLG_SIZE=&Size:
FONTDLG_COLOR=&Color:
FONTDLG_EFFECTS=Effects
FONTDLG_SAMPLE=Sample
CLOSEBUTTON_HINT=Close
MAXBUTTON_HINT=Maximize
MENUBUTTON_HINT=Menu
MINBUTTON_HINT=Minimize
RESTORE_HINT=Restore
ROLLUPBUTTON_HINT=Roll Up
TRAYBUTTON_HINT=Minimize to Tray
MI_CLOSECAPTION=&Close
MI_MAXCAPTION=Ma&ximize
MI_MINCAPTION=Mi&nimize
MI_MINTOTRAYCAPTION=Minimize to &Tray
MI_RESTORECAPTION=&Restore
MI_ROLLUPCAPTION=Roll &Up
MSG_BTN_OK=OK
MSG_BTN_CANCEL=Cancel
MSG_BTN_YES=&Yes
MSG_BTN_NO=&No
MSG_BTN_ABORT=&Abort
MSG_BTN_RETRY=&Retry
MSG_BTN_IGNORE=&Ignore
MSG_BTN_ALL=&All
MSG_BTN_NOTOALL=N&oToAll
MSG_BTN_YESTOALL=&YesToAll
MSG_BTN_HELP=&Help
MSG_BTN_CLOSE=&Close
MSG_BTN_OPEN=&Open
MSG_BTN_SAVE=&Save
MSG_BTN_BACK=Back
MSG_BTN_UP=Up One Level
MSG_BTN_NEWFOLDER=Create New Folder
MSG_BTN_VIEWMENU=View Menu
MSG_BTN_DELETE=Delete
MSG_CAP_WARNING=Warning
MSG_CAP_ERROR=Error
MSG_CAP_INFORMATION=Information
MSG_CAP_CONFIRM=Confirm
MSG_CAP_SHOWFLAG=Do not display this message again
MSG_FILENAME=File name:
MSG_FILETYPE=Files of type:
MSG_LV_DETAILS=Details
MSG_LV_ICON=Large Icons
MSG_LV_LIST=List
MSG_LV_SMALLICON=Small Icons
MSG_NEWFOLDER=New Folder
MSG_OVERWRITE=The file already exists. Do you want to replace it?
MSG_PREVIEWBUTTON=Preview
MSG_PREVIEWSKIN=Skin Preview
NODISKINDRIVE=There is no disk in the drive or the drive is not ready.
NOVALIDDRIVEID=Not a valid drive.
PRNDLG_CAP=Print
PRNDLG_SETUPCAP=Print Setup
PRNDLG_PRINTER=Printer
PRNDLG_NAME=&Name:
PRNDLG_PROPERTIES=&Properties...
PRNDLG_STATUS=Status:
PRNDLG_TYPE=Type:
PRNDLG_WHERE=Where:
PRNDLG_COMMENT=Comment:
PRNDLG_READY=Ready
PRNDLG_DEFAULTPRINTER=Default printer
PRNDLG_NETWORK=Net&work...
PRNDLG_PRINTTOFILE=Print to fi&le
PRNDLG_PRINTRANGE=Print range
PRNDLG_ALL=&All
PRNDLG_PAGES=Pa&ges
PRNDLG_FROM=&from:
PRNDLG_TO=&to:
PRNDLG_SELECTION=&Selection
PRNDLG_COPIES=Copies
PRNDLG_NUMCOPIES=Number of &copies:
PRNDLG_COLLATE=C&ollate
PRNDLG_PAPER=Paper
PRNDLG_SIZE=Si&ze:
PRNDLG_SOURCE=&Source:
PRNDLG_ORIENTATION=Orientation
PRNDLG_PORTRAIT=P&ortrait
PRNDLG_LANDSCAPE=L&andscape
PRNDLG_OK=OK
PRNDLG_CANCEL=Cancel

[LibRes]
btnCancel.Caption=&Cancel
btnOk.Caption=&Ok
cbAutoCheckUpdate.Caption=&Automatically Check Update
lblSupport.Caption=Support
TfrmCLAboutForm.Caption=About {AppName}
TfrmCLAboutForm.CopyRightLine1={AppName}
TfrmCLAboutForm.CopyRightLine2=Version : {1}
TfrmCLAboutForm.CopyRightLine3={1} is tranlated by {2}
TfrmCLUpdateForm.Caption=Update {AppName}
Update.Connecting=Connecting Update Server...
Update.LastVersionAlready=Your {AppName} is the latest version already.
Update.NetError=Can't connect to {AppName} Update Server. There are several possible reasons: <BR>Your computer is not connected to the internet. <BR>{AppName} Update Server is busy now. <BR><BR>Please try again later.<BR>

[AppRes]
AppName=Velmaro
Info.MultiTask=tasks are running.
Info.NoTask=No task.
Info.OneTask=1 task is running.
MsgBox.AVLibLoadFailed=AVLib Load Failed.
MsgBox.ContinueLastTask=Would you like to restart the incomplete task?
MsgBox.DirNotExists=Directory cannot be created.
MsgBox.LanguageExported=The language template was saved as {1}.
MsgBox.ListInUse=The download list is in use by {1} (process {2}). Songs queued in this window are not kept when it ends.
MsgBox.ListSaveFailed=The download list could not be saved as {1}.
MsgBox.LanguageExportFailed=The language template could not be saved as {1}.
MsgBox.InfoGetting=Please wait a minute for downloading searching info.
MsgBox.NoEnterAdvKeywords=Please enter one of Artist, Title, Album or Edition sections at least.
MsgBox.NoEnterKeyword=Please enter the keyword.
MsgBox.PlayerFileError={1} File Error!
MsgBox.RemoveAll=Remove all tasks from download list. Are you sure?
MsgBox.RemoveTask=Are you sure to stop this running task?
MsgBox.TaskExists=This task is already in the Download List.
MsgBox.TerminateDown=There are some tasks still running. Exit anyway?
Notify.SongsFinished=Downloaded: {1}
Notify.SongsFinishedTitle=Songs are ready
Player.CannotPlay=This stream cannot be played here. Download it to listen.
Player.Connecting=Connecting
Player.Download=Download this song
Player.DownloadList=Download list
Player.LoadFailed=The stream could not be loaded.
Player.Mute=Mute
Player.Next=Next song
Player.NothingPlaying=Choose a song and click Play
Player.Pause=Pause
Player.Play=Play
Player.Position=Position
Player.Previous=Previous song
Player.Region=Player
Player.RepeatAll=Repeat all
Player.RepeatOff=Repeat off
Player.RepeatOne=Repeat one
Player.ResolveFailed=The song's stream could not be found. Try again, or another song.
Player.Volume=Volume
Status.Connecting=Connecting
Status.ConvertCancelled=cancelled
Status.ConvertFailed=The song could not be made: {1}
Status.Converting=Converting
Status.DownloadFailed=The download failed.
Status.Downloading=Downloading
Status.Failed=Failed
Status.Finished=Finished
Status.GainLimited=Made as loud as its peaks allow: {1} LU quieter than the other songs.
Status.Progress={1}, {2} left
Status.Ready=Ready
Status.SongMissing=The song is no longer in its folder.
Status.TagFailed=The song was made, but its tags could not be written.
Text.AdvanceSearch=Advance Search:
Text.BlankKeyWord=Title/Artist/Album
Text.ClearRecent=- Clear -
Text.ExportLanguage=&Export Language Template...
Text.FetchFailed=The page {1} could not be loaded: {2}.
Text.FetchNoAddress=there is no address for this page
Text.FetchNoAnswer=the site did not answer
Text.FetchStatus=the site answered with the error {1}
Text.Languages=&Language
Text.PageFailedTitle=This page could not be shown
Text.Skins=&Skins
Text.TitleMaxLength=No more than 30 characters.
Tpl.CategoryFile=res\categories_en.html
Tpl.KeywordListFile=res\keywordlist_en.html
Tpl.ResultFile=res\result_en.html
Notify.SongsFinishedCount={1} songs are ready
Notify.SongFailed={1}: {2}
Notify.SongFailedTitle=A song could not be downloaded
Badge.InList=In the list
Badge.Downloaded=Downloaded
Badge.MaybeDownloaded=Maybe downloaded
MsgBox.SongDownloaded="{1}" is already downloaded: {2}<BR>Yes opens it, No downloads it again, Cancel does nothing.
MsgBox.SongInList="{1}" is already in the download list. Add it once more?
Status.CoverUnreachable=Made without a cover: its picture could not be fetched ({1}).
Status.CoverUnreadable=Made without a cover: its picture could not be read.

[TfrmMain]
frmMain.Caption={AppName}
miFile.Caption=&File
miView.Caption=&View
miTools.Caption=&Tools
miHelp.Caption=&Help
miRepeatMode.Caption=&Repeat Mode
actOpen.Caption=Open...
actOption.Caption=&Options...
actExit.Caption=&Exit
actAlwaysOnTop.Caption=&Always On Top
actDownloadList.Caption=Download List
actHotSongs.Caption=&Hot Songs
actCategory.Caption=&Categories
actClearFinishedTask.Caption=Clear &Completed
actClearAll.Caption=&Remove All
actOpenFile.Caption=&Open Destination File
actOpenContainingFolder.Caption=Open Destination &Folder
actRemoveTask.Caption=&Remove Task
actMoveUp.Caption=Move &Up
actMoveDown.Caption=Move &Down
actRestart.Caption=&Download again
actHelp.Caption=&Help Center...
actHome.Caption=Home &Page...
actUpdate.Caption=&Update...
actAbout.Caption=&About...
actRepeatOff.Caption=Repeat Off
actRepeatOne.Caption=Repeat One
actRepeatAll.Caption=Repeat All
actSkin.Caption=Change &Skin
actLanguage.Caption=Change &Language
actGetMoreLanguage.Caption=&More Languages...
lblSearchTitle.Caption=Search Keywords
cbAdvanceOptions.Caption=Advanced
btnSearchNow.Caption=Search MP3 Now!
spskntxtlblInfo.Lines=Don't know what to look for?<BR><BR>Hot Songs recommends a weekly chart of the 100 hottest songs.<BR><BR>Categories lists the hottest songs of 14 categories.
lblAdvTitle.Caption=Advanced Search
lblArtist.Caption=&Artist:
lblTitle.Caption=T&itle:
lblAlbum.Caption=Al&bum:
lblEdition.Caption=&Edition:
cbbEdition.Items=search all editions<BR>live edtion<BR>unplugged edtion<BR>remix edition<BR>cover edition<BR>piano edition<BR>guitar edition<BR>
cbAdv.Caption=Advanced
btnAdvSearch.Caption=Search MP3 Now!
lblDownloadList.Caption=Download List
spTrayIcon.Hint={AppName}

[TfrmCenterView]
pcMain.AccessibleName=Pages
tsResult.Caption=Result
tsHome.Caption=Hot Songs
tsCategory.Caption=Categories

[TfrmSearchFrame]
cbKeyword.AccessibleName=Search keywords

[TfrmSettings]
frmSettings.Caption=Options
tsGeneral.Caption=General
cbAutoRun.Caption=Automatically run when I log on
cbAutoUpdate.Caption=Automatically check for updates when starts
cbRestart.Caption=Restart incomplete task when starts
cbShowAddTask.Caption=Show Download List when a new task is added.
cbArtistFromTitle.Caption=Propose artist and title from titles like "Artist - Title"
cbReplayGain.Caption=Write loudness tags (ReplayGain) into songs
cbNormalise.Caption=Make songs equally loud
lblMaxTasks.Caption=Max simultaneous &jobs
btnClearShowAgainFlag.Caption=Clear Show Again Flag
btnOk.Caption=&OK
btnCancel.Caption=Cancel
lblLimitRate.Caption=Bandwidth &limit of all downloads together (KiB/s, 0 = none)
edtLimitRate.AccessibleName=Bandwidth limit of all downloads together in KiB per second, 0 for none

[TfrmPrepareDownload]
frmPrepareDownload.Caption=Download MP3
lblFileName.Caption=File Name
lblSaveto.Caption=Save Location
btnBrowse.Caption=...
btnBrowse.Hint=Save to
lblRate.Caption=Bitrate
cbbRate.Items=64kps<BR>128kps<BR>192kps<BR>320kps
lblTitle.Caption=Title
lblArtist.Caption=Artist
lblAlbum.Caption=Album
cbAutoRename.Caption=Auto modify filename.
btnShowTagEdit.Caption=Show tag edit
btnHideTagEdit.Caption=Hide tag edit
btnDownload.Caption=&OK
btnCancel.Caption=&Cancel
lblCover.Caption=Cover
cbbCover.Items=Square picture<BR>Whole picture<BR>No picture
cbNormalise.Caption=Make songs equally loud

[TfrmDownloadList]
lvDL.AccessibleName=Download List
lvDL.Columns[0].Caption=Title
lvDL.Columns[1].Caption=Save Location
lvDL.Columns[2].Caption=Length
lvDL.Columns[3].Caption=Status

)LAN";

} // namespace

// Builds a new QString from the literal on every call; nothing is cached. When the text is parsed,
// blank lines are skipped and a key repeated within one section keeps its first value. The same
// key may appear in different sections without clashing: btnOk.Caption sits in both [LibRes] and
// [TfrmSettings]. A "<BR>" in a value, as in Update.NetError or the cbbEdition.Items list, becomes
// a line break when the value is read, so each list item reaches the window on its own line.
QString BuiltInLanguageText()
{
    // Every character of the literal is ASCII, so UTF-8 decoding gives the same characters one for
    // one. The conversion stops at the literal's terminating NUL.
    return QString::fromUtf8(kBuiltInEnglish);
}

// Returns the same text as lines, the form that the language store's SetData takes. The blank
// lines between sections and the empty line after [TfrmDownloadList] add no entries, because the
// parse drops empty lines.
QStringList BuiltInLanguageLines()
{
    // The Tpl.*File values keep their backslashes. The parse only trims blanks, and the lookup
    // only replaces "<BR>" and "<SP>".
    return SplitTextLines(BuiltInLanguageText());
}

} // namespace velmaro
