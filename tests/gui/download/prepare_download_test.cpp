// The download dialog: the proposed names, the title hint, the folder list and its check, the
// tag fields, and the choices it remembers on every close.
#include "DownloadWindowFixture.h"
#include "EventWait.h"
#include "Screenshots.h"
#include "SettingsFolders.h"
#include "TestEnv.h"

#include "gui/download/PrepareDownloadDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

namespace velmaro::test {
namespace {

// Each test gets its own temporary folder, holding settings, an engine and a prompt that records
// messages instead of showing them.
class PrepareDownload : public ::testing::Test {
protected:
    void SetUp() override { MakeEngine(); }
    // Settings and engine read afresh, as a new start of the program would.
    void MakeEngine()
    {
        // The engine is dropped first because it was built on the settings object that is replaced
        // next.
        FEngine.reset();
        const TCLSettingsFolders folders = SettingsFoldersUnder(FDir.path());
        // The program folder has to exist, because the fresh-user test copies const.dat into it
        // before it calls MakeEngine again.
        QDir().mkpath(folders.FProgramFolder);
        FSettings = std::make_unique<TCLSettings>(folders);
        FEngine = std::make_unique<TCLEngine>(*FSettings, FLang);
        FEngine->SetPromptOverride(&FPrompt);
    }
    // Only the title is given; the dialog derives the file name, the tag fields and the hint from
    // it.
    std::unique_ptr<TfrmPrepareDownload> Open(const QString &strTitle)
    {
        auto dialog = std::make_unique<TfrmPrepareDownload>(*FEngine);
        TUrlInfo info;
        info.Title = strTitle;
        dialog->SetInfo(info);
        return dialog;
    }

    // Declared first, so the folder is destroyed after the settings and engine that use it.
    QTemporaryDir FDir;
    TCLMultiLangData FLang;
    std::unique_ptr<TCLSettings> FSettings;
    std::unique_ptr<TCLEngine> FEngine;
    TRecordingPrompt FPrompt;
};

// fileName is the proposed name. titleBox and artistBox are the tag fields. splitOn says whether
// ArtistFromTitle is left on.
struct TTitleCase {
    const char *title, *fileName, *titleBox, *artistBox;
    bool tagsShown, splitOn;
};

class PrepareDownloadTitles : public PrepareDownload, public ::testing::WithParamInterface<TTitleCase> {};

TEST_P(PrepareDownloadTitles, NameTitleArtistAndTagFields)
{
    const TTitleCase &c = GetParam();
    // Splitting is the default, so only the off case writes the setting.
    if (!c.splitOn)
        FSettings->SetSettingBool(QStringLiteral("Settings.ArtistFromTitle"), false);
    auto dialog = Open(QString::fromUtf8(c.title));
    EXPECT_EQ(dialog->edtFileName->text(), QString::fromUtf8(c.fileName));
    EXPECT_EQ(dialog->edtTitle->text(), QString::fromUtf8(c.titleBox));
    EXPECT_EQ(dialog->cbArtist->currentText(), QString::fromUtf8(c.artistBox));
    EXPECT_EQ(dialog->TagEditVisible(), c.tagsShown);
}

// Worked cases: an empty title gives "undefined.mp3". The 45-character title keeps its full file
// name, but the title box holds only its first 30 characters, "A title of forty-five characte",
// and the tag panel opens. "&amp;" is kept literally, so entities are not decoded again.
INSTANTIATE_TEST_SUITE_P(
    Titles, PrepareDownloadTitles,
    ::testing::Values(
        // The title arrives decoded (from the link, or an entry's plain text): it is not
        // decoded again, and control characters never reach the name.
        TTitleCase{"Tom & Jerry", "Tom & Jerry.mp3", "Tom & Jerry", "", false, true},
        TTitleCase{"1+1=2 100%", "1+1=2 100%.mp3", "1+1=2 100%", "", false, true},
        TTitleCase{"notes%00 x\x1b[0m\xe2\x80\xae", "notes%00 x[0m.mp3", "notes%00 x[0m", "", false, true},
        TTitleCase{"Rock &amp; Roll", "Rock &amp; Roll.mp3", "Rock &amp; Roll", "", false, true},
        TTitleCase{"", "undefined.mp3", "undefined", "", false, true},
        TTitleCase{"A title of forty-five characters, all of them", "A title of forty-five characters, all of them.mp3",
                   "A title of forty-five characte", "", true, true},
        // "Artist - Title": proposed separately, the file name stays the whole title.
        TTitleCase{"Abba - Waterloo", "Abba - Waterloo.mp3", "Waterloo", "Abba", false, true},
        TTitleCase{"Abba - Waterloo", "Abba - Waterloo.mp3", "Abba - Waterloo", "", false, false}));

TEST_F(PrepareDownload, AFreshUserIsOfferedTheMusicFolderAt192Kbit)
{
    // The shipped installation data and a home without a music folder.
    ASSERT_TRUE(QFile::copy(QDir(BinDir()).filePath(QStringLiteral("const.dat")),
                            FDir.filePath(QStringLiteral("program/const.dat"))));
    // Reads settings again so that the copied installation data is used.
    MakeEngine();
    const QString home = FDir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const QByteArray oldHome = qgetenv("HOME");
    // HOME is swapped only while the dialog is built, because that is when the proposed folder is
    // chosen. It is restored at once afterwards.
    qputenv("HOME", home.toUtf8());
    auto dialog = Open(QStringLiteral("Song"));
    qputenv("HOME", oldHome);

    EXPECT_EQ(dialog->cbSaveto->currentText(), home + QStringLiteral("/Music"));
    // The home was created empty, so this folder exists only because opening the dialog made it.
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/Music")).isDir());
    EXPECT_EQ(dialog->cbbRate->currentText(), QStringLiteral("192kps"));
}

TEST_F(PrepareDownload, LongTitleShowsTheHintOnceAfterHalfASecond)
{
    const QString title = QStringLiteral("A title of forty-five characters, all of them");
    auto dialog = Open(title);
    dialog->show();
    EXPECT_FALSE(dialog->HintShown());
    // 800 ms covers the half-second delay with some margin.
    QTest::qWait(800);
    EXPECT_TRUE(dialog->HintShown());
    // The timer is no longer running after it has fired, so the hint appears once.
    EXPECT_FALSE(dialog->tmHint->isActive());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("No more than 30 characters."));
    SaveScreenshot(dialog.get(), QStringLiteral("download_dialog_long_title"));

    // A title of 30 characters or fewer starts no hint.
    auto shortDialog = Open(QStringLiteral("Short"));
    shortDialog->show();
    QTest::qWait(800);
    EXPECT_FALSE(shortDialog->HintShown());
}

TEST_F(PrepareDownload, TypedFileNameIsKeptAndArtistJoinsTheName)
{
    auto dialog = Open(QStringLiteral("Song"));
    dialog->cbArtist->setEditText(QStringLiteral("Abba"));
    // The artist and title are joined with a hyphen: "Abba" and "Song" give "Abba-Song.mp3".
    EXPECT_EQ(dialog->edtFileName->text(), QStringLiteral("Abba-Song.mp3"));
    dialog->show();
    // The dialog must be shown and focused for the key events to reach the edit.
    dialog->edtFileName->setFocus();
    QTest::keyClick(dialog->edtFileName, Qt::Key_End);
    QTest::keyClicks(dialog->edtFileName, QStringLiteral("x"));
    dialog->edtTitle->setText(QStringLiteral("Other"));
    dialog->cbArtist->setEditText(QStringLiteral("Queen"));
    // Once the user has typed in the name, later title and artist changes no longer rewrite it.
    EXPECT_EQ(dialog->edtFileName->text(), QStringLiteral("Abba-Song.mp3x"));
}

TEST_F(PrepareDownload, FullSavePath)
{
    auto dialog = Open(QStringLiteral("x"));
    dialog->cbSaveto->setEditText(QStringLiteral("/music"));
    // ':' and '?' are removed. An extension already given, even in capitals, is kept as it is; a
    // name without one gets the ".mp3" passed in.
    const std::pair<const char *, const char *> cases[] = {{"a:b?.MP3", "/music/ab.MP3"}, {"Song", "/music/Song.mp3"}};
    for (const auto &[name, path] : cases) {
        dialog->edtFileName->setText(QString::fromUtf8(name));
        EXPECT_EQ(dialog->GetSaveToFullPath(QStringLiteral(".mp3")), QString::fromUtf8(path));
    }
}

TEST_F(PrepareDownload, BrowsingElevenFoldersKeepsTheTenNewest)
{
    auto dialog = Open(QStringLiteral("x"));
    int n = 0;
    // Replaces the folder picker; each click returns the next name, /f0 through /f10.
    dialog->BrowseForFolder = [&](const QString &) { return QStringLiteral("/f%1").arg(n++); };
    for (int i = 0; i < 11; ++i)
        dialog->btnBrowse->click();
    // With a limit of ten and the newest first, the eleventh click pushes /f0 out.
    ASSERT_EQ(dialog->cbSaveto->count(), 10);
    EXPECT_EQ(dialog->cbSaveto->itemText(0), QStringLiteral("/f10"));
    EXPECT_EQ(dialog->cbSaveto->currentText(), QStringLiteral("/f10"));
    // The same folder again (letter case counts) changes nothing.
    dialog->BrowseForFolder = [](const QString &) { return QStringLiteral("/f10"); };
    dialog->btnBrowse->click();
    EXPECT_EQ(dialog->cbSaveto->count(), 10);
}

TEST_F(PrepareDownload, CancelStillSavesTheChoicesAndTheNextDialogOffersThem)
{
    {
        auto dialog = Open(QStringLiteral("x"));
        dialog->BrowseForFolder = [](const QString &) { return QStringLiteral("/songs"); };
        dialog->btnBrowse->click();
        dialog->cbbRate->setCurrentIndex(3);
        dialog->cbArtist->setEditText(QStringLiteral("Abba"));
        dialog->cbAlbum->setEditText(QStringLiteral("Gold"));
        dialog->btnCancel->click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
    // The choices are written even though the dialog was cancelled.
    EXPECT_EQ(FSettings->GetSettingString(QStringLiteral("MusicSaveTo")), QStringLiteral("/songs"));
    EXPECT_EQ(FSettings->GetSettingInteger(QStringLiteral("MusicBitrate")), 3);
    auto dialog = Open(QStringLiteral("x"));
    EXPECT_EQ(dialog->cbSaveto->currentText(), QStringLiteral("/songs"));
    EXPECT_EQ(dialog->cbbRate->currentIndex(), 3);
    // Remembered entries are offered at the top of their lists.
    EXPECT_EQ(dialog->cbArtist->findText(QStringLiteral("Abba")), 0);
    EXPECT_EQ(dialog->cbAlbum->findText(QStringLiteral("Gold")), 0);

    // "- Clear -" is offered when the list opens, and choosing it empties box and list.
    dialog->show();
    // Opening the list is what adds "- Clear -" as its last item.
    dialog->cbArtist->showPopup();
    ASSERT_EQ(dialog->cbArtist->itemText(dialog->cbArtist->count() - 1), QStringLiteral("- Clear -"));
    dialog->cbArtist->hidePopup();
    dialog->cbArtist->setCurrentIndex(dialog->cbArtist->count() - 1);
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // test emits it itself.
    emit dialog->cbArtist->activated(dialog->cbArtist->count() - 1);
    // The short wait lets any deferred clearing run before the check.
    QTest::qWait(20);
    EXPECT_EQ(dialog->cbArtist->count(), 0);
    EXPECT_TRUE(dialog->cbArtist->currentText().isEmpty());
}

TEST_F(PrepareDownload, TagFieldsToggleByTheirPanelAndAreRemembered)
{
    auto dialog = Open(QStringLiteral("x"));
    dialog->show();
    ASSERT_FALSE(dialog->TagEditVisible());
    const int hidden = dialog->height();
    EXPECT_FALSE(dialog->edtTitle->isVisible());
    EXPECT_TRUE(dialog->btnShowTagEdit->isVisible());
    // Emits the link signal directly instead of clicking the link text.
    emit dialog->btnShowTagEdit->linkActivated(QStringLiteral("show"));
    EXPECT_EQ(dialog->height(), hidden + 150);
    EXPECT_TRUE(dialog->edtTitle->isVisible());
    EXPECT_TRUE(dialog->btnHideTagEdit->isVisible());
    EXPECT_FALSE(dialog->btnShowTagEdit->isVisible());
    // Written as soon as the panel opens, before the dialog closes.
    EXPECT_TRUE(FSettings->GetSettingBool(QStringLiteral("ShowMp3TagEdit")));
    dialog->cbArtist->setEditText(QStringLiteral("Abba"));
    dialog->cbAlbum->setEditText(QStringLiteral("Arrival"));
    SaveScreenshot(dialog.get(), QStringLiteral("download_dialog"));
    auto next = Open(QStringLiteral("y"));
    EXPECT_TRUE(next->TagEditVisible());
    // The next dialog opens with the panel expanded and with the same 150-pixel larger height.
    EXPECT_EQ(next->height(), hidden + 150);
}

// The tag panel's cover choice and "Make songs equally loud": reached with Tab after the album,
// named for screen readers, and kept as the settings the songs are made with; a dialog closed
// without touching them writes neither.
TEST_F(PrepareDownload, CoverAndLoudnessChoicesAreReachableAndRemembered)
{
    {
        auto untouched = Open(QStringLiteral("x"));
        untouched->reject();
    }
    {
        // Reads the settings file itself, so that a key stored with its default value still counts
        // as written.
        QFile stored(FDir.filePath(QStringLiteral("userdata/setting.dat")));
        const QByteArray text = stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
        EXPECT_FALSE(text.contains("Settings.Cover")) << text.toStdString();
        EXPECT_FALSE(text.contains("Settings.Normalise")) << text.toStdString();
    }

    auto dialog = Open(QStringLiteral("x"));
    dialog->show();
    emit dialog->btnShowTagEdit->linkActivated(QStringLiteral("show"));
    // Focus checks need the window shown and exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_EQ(dialog->cbbCover->currentIndex(), 0) << "square covers at first";
    EXPECT_FALSE(dialog->cbNormalise->isChecked());
    EXPECT_EQ(dialog->cbbCover->count(), 3);
    EXPECT_EQ(dialog->cbbCover->accessibleName(), QStringLiteral("Cover"));
    EXPECT_EQ(dialog->cbNormalise->text(), QStringLiteral("Make songs equally loud"));
    dialog->activateWindow();
    dialog->cbAlbum->setFocus();
    // Focus arrives asynchronously, so the test waits for it for up to 5 seconds.
    ASSERT_TRUE(WaitFor([&] { return dialog->cbAlbum->hasFocus(); }, 5000));
    // The key goes to whichever widget holds focus, so the tab order is tested the way a user
    // meets it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(dialog->cbbCover->hasFocus());
    // Down moves the cover choice from 0 to 1.
    QTest::keyClick(dialog->cbbCover, Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(dialog->cbNormalise->hasFocus());
    QTest::keyClick(dialog->cbNormalise, Qt::Key_Space);
    EXPECT_EQ(dialog->cbbCover->currentIndex(), 1);
    EXPECT_TRUE(dialog->cbNormalise->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The full order is album, cover, loudness, then Download.
    EXPECT_TRUE(dialog->btnDownload->hasFocus());
    SaveScreenshot(dialog.get(), QStringLiteral("download_dialog_cover"));
    dialog->reject();

    // Rejecting the dialog still stores both choices.
    EXPECT_EQ(FSettings->GetSettingInteger(QStringLiteral("Settings.Cover")), 1);
    EXPECT_TRUE(FSettings->GetSettingBool(QStringLiteral("Settings.Normalise")));
    // A new engine reads the settings from disk, so the choices have to survive a restart.
    MakeEngine();
    auto next = Open(QStringLiteral("y"));
    EXPECT_EQ(next->cbbCover->currentIndex(), 1);
    EXPECT_TRUE(next->cbNormalise->isChecked());
}

struct TFolderCase {
    const char *folder;   // "@" stands for the test's own folder
    // accepted says whether the dialog closes as accepted; message says whether the DirNotExists
    // prompt is recorded.
    const char *fileName;
    bool accepted;
    bool message;
};

class PrepareDownloadFolders : public PrepareDownload, public ::testing::WithParamInterface<TFolderCase> {};

TEST_P(PrepareDownloadFolders, OkChecksNameAndFolder)
{
    const TFolderCase &c = GetParam();
    // A plain file named "file", so that no folder can be made below it in the "@/file/below"
    // case.
    QFile blocker(FDir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto dialog = Open(QStringLiteral("Song"));
    QString folder = QString::fromUtf8(c.folder);
    folder.replace(u'@', FDir.path());
    dialog->cbSaveto->setEditText(folder);
    dialog->edtFileName->setText(QString::fromUtf8(c.fileName));
    dialog->show();
    // Download runs the name and folder checks.
    dialog->btnDownload->click();
    EXPECT_EQ(dialog->result() == QDialog::Accepted, c.accepted) << c.folder;
    EXPECT_EQ(FPrompt.Keys.contains(QStringLiteral("MsgBox.DirNotExists")), c.message) << c.folder;
    if (c.accepted) {
        // An accepted folder exists afterwards, so "@/new/deeper" was made together with its
        // parent.
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
}

// A relative folder, or one below a file, is refused with the message. An empty name or an empty
// folder is refused without it.
INSTANTIATE_TEST_SUITE_P(
    Folders, PrepareDownloadFolders,
    ::testing::Values(TFolderCase{"@", "Song.mp3", true, false},
                      TFolderCase{"@/new/deeper", "Song.mp3", true, false},   // absolute: made
                      TFolderCase{"relative-folder", "Song.mp3", false, true},
                      TFolderCase{"@/file/below", "Song.mp3", false, true},
                      TFolderCase{"@", "", false, false},
                      TFolderCase{"", "Song.mp3", false, false}));

} // namespace
} // namespace velmaro::test
