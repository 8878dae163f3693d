// A language change reaches the download dialog while it is open and the download list while
// it shows tasks: captions, column headers, row states and failure reasons, without losing
// what the user typed or the bit rate chosen.
#include "DownloadWindowFixture.h"
#include "QtPrinters.h"
#include "Screenshots.h"
#include "TestEnv.h"

#include "core/download/DownloadList.h"
#include "gui/download/DownloadListModel.h"
#include "core/download/MultiDownloader.h"
#include "gui/download/PrepareDownloadDialog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace velmaro::test {
namespace {

// Reads the literals as UTF-8, so non-ASCII letters in the table, as in "Länge", compare equal to
// the translated texts.
QString S(const char *text) { return QString::fromUtf8(text); }

// What each language shows; the German texts are those of the shipped file.
struct TLanguageTexts {
    // The name given to SetLanguage and used as the trace label. For German it also matches the
    // German.lan file that SetUp copies.
    const char *language;
    // caption is the dialog title. fileName is both the label's text and the edit's accessible
    // name. rate is the text of rate index 2.
    const char *caption, *fileName, *cancel, *showTags, *rate;
    QStringList headers;
    // The states of rows 0 to 2 in order, then the reason shown for row 2 (download failed) and
    // for row 1 (conversion failed, with the converter's text appended).
    const char *ready, *finished, *failed, *downloadFailed, *convertFailed;
    const char *listName;
};

// Screenshots are taken only on the first entry, so German has to stay first. English comes after
// it, which shows the texts switching again while the same dialog stays open.
const TLanguageTexts kSteps[] = {
    {"German", "MP3 herunterladen", "Dateiname", "&Abbrechen", "Tags bearbeiten", "192 kbit/s",
     {S("Titel"), S("Speicherort"), S("Länge"), S("Status")}, "Bereit", "Fertig", "Fehlgeschlagen",
     "Der Download ist fehlgeschlagen.", "Der Song konnte nicht erstellt werden: bad frame", "Downloadliste"},
    {"English", "Download MP3", "File Name", "&Cancel", "Show tag edit", "192kps",
     {S("Title"), S("Save Location"), S("Length"), S("Status")}, "Ready", "Finished", "Failed",
     "The download failed.", "The song could not be made: bad frame", "Download List"},
};

class LiveLanguage : public DownloadWindow {
protected:
    void SetUp() override
    {
        DownloadWindow::SetUp();
        FRelay->Manager().SetMaxTasks(0); // the tasks keep the states the test gives them
        const QString folder = FDir.filePath(QStringLiteral("lang"));
        QDir().mkpath(folder);
        // Asserting here stops the test when the shipped language file is missing from the build
        // output, instead of failing every text check later.
        ASSERT_TRUE(QFile::copy(QDir(BinDir()).filePath(QStringLiteral("lang/German.lan")),
                                QDir(folder).filePath(QStringLiteral("German.lan"))));
        // Points the settings at the copy, so that SetLanguage("German") finds German.lan there.
        FSettings->SetSettingstring(QStringLiteral("Path.Languages"), folder);
    }
};

TEST_F(LiveLanguage, OpenDialogAndListFollowEachSwitch)
{
    // Row i gets states[i]: 0 is Ready, 1 is Finished and 2 is Failed, which the Status checks in
    // the loop rely on.
    const QList<EDownloadState> states = {KReady, KFinished, KFailed};
    for (int i = 0; i < states.size(); ++i) {
        ASSERT_TRUE(Queue(i, QStringLiteral("Song %1").arg(i)));
        FRelay->Manager().DownloadList().Items(i)->SetDownloadState(states.at(i));
    }
    // Refreshes the list so the model shows the states that were set directly on the items.
    FRelay->RefreshList();
    TDownloadListModel &model = FRelay->Model();
    // The reasons as the events write them: a fixed one and one with the converter's words.
    FRelay->Events().mdDownloaderStateChanged(2, KFailed);
    // Row 1 is Finished but is given a ConvertFailed reason. Its shown text is the translated
    // sentence followed by ": bad frame".
    model.SetRowReason(1, ETaskReason::ConvertFailed, S("bad frame"));
    FRelay->View()->SelectRow(2);
    // Checked once before any switch, so the same check inside the loop shows that a switch leaves
    // the restart action enabled.
    ASSERT_TRUE(FHost->Actions.actRestart->isEnabled());
    // The spy is cleared before each switch, so each step has to produce its own header change.
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);

    const QString folder = MusicDir();
    // Replaces the dialog's run: it opens the dialog, makes every language switch while it is
    // open, and returns the result to Download.
    FRelay->RunDialog = [&](TfrmPrepareDownload &dialog) -> int {
        dialog.open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.cbSaveto->setEditText(folder);
        // Selecting all first makes the typed keys replace the proposed name instead of adding to
        // it.
        dialog.edtFileName->selectAll();
        QTest::keyClicks(dialog.edtFileName, QStringLiteral("My Edit.mp3"));
        // Index 2 is the entry whose text the table lists as rate, in both languages.
        dialog.cbbRate->setCurrentIndex(2);
        for (const TLanguageTexts &step : kSteps) {
            SCOPED_TRACE(step.language);
            headers.clear();
            FEngine->SetLanguage(S(step.language));
            EXPECT_EQ(FEngine->Language(), S(step.language));

            EXPECT_EQ(dialog.windowTitle(), S(step.caption));
            // Looked up by object name. A missing label gives an empty string, so the check fails
            // instead of crashing.
            const auto *label = dialog.findChild<QLabel *>(QStringLiteral("lblFileName"));
            EXPECT_EQ(label ? label->text() : QString(), S(step.fileName));
            EXPECT_EQ(dialog.edtFileName->accessibleName(), S(step.fileName));
            EXPECT_EQ(dialog.btnCancel->text(), S(step.cancel));
            EXPECT_EQ(dialog.btnShowTagEdit->accessibleName(), S(step.showTags));
            // The rate text follows the language, but its index and the folder and name the user
            // entered must stay as they were.
            EXPECT_EQ(dialog.cbbRate->currentText(), S(step.rate));
            EXPECT_EQ(dialog.cbbRate->currentIndex(), 2);
            EXPECT_EQ(dialog.edtFileName->text(), QStringLiteral("My Edit.mp3"));
            EXPECT_EQ(dialog.cbSaveto->currentText(), folder);

            EXPECT_FALSE(headers.isEmpty());
            QStringList shown;
            // Reads the headers through the view's own header model, so the check covers what the
            // view shows.
            for (int column = 0; column < TDownloadListModel::ColCount; ++column)
                shown << FRelay->View()->lvDL->header()->model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_EQ(shown, step.headers);
            EXPECT_EQ(FRelay->View()->lvDL->accessibleName(), S(step.listName));
            EXPECT_EQ(Status(0), S(step.ready));
            EXPECT_EQ(Status(1), S(step.finished));
            EXPECT_EQ(Status(2), S(step.failed));
            EXPECT_EQ(model.RowReason(2), S(step.downloadFailed));
            EXPECT_EQ(model.RowReason(1), S(step.convertFailed));
            // A failed task can still be downloaded again.
            EXPECT_TRUE(FHost->Actions.actRestart->isEnabled());
            if (&step == &kSteps[0]) {
                EXPECT_FALSE(SaveScreenshot(&dialog, QStringLiteral("download_dialog_german_live")).isEmpty());
                EXPECT_FALSE(SaveScreenshot(FHost->Window.get(), QStringLiteral("download_list_german_live")).isEmpty());
            }
        }
        // Download accepts the dialog, and its result becomes the return value of
        // FRelay->Download.
        dialog.btnDownload->click();
        return dialog.result();
    };
    // The three queued songs hold rows 0 to 2, so this song becomes task 3.
    ASSERT_TRUE(FRelay->Download(SongInfo(3)));
    // The rate chosen before the switches is the one the task gets.
    const TDownloadList &list = std::as_const(FRelay->Manager()).DownloadList();
    ASSERT_EQ(list.ItemCount(), 4);
    EXPECT_EQ(list.Items(3)->Comment.Value(QStringLiteral("Bitrate")), QStringLiteral("192"));
    EXPECT_EQ(list.Items(3)->Comment.Value(QStringLiteral("SavePath")),
              QDir(folder).filePath(QStringLiteral("My Edit.mp3")));
}

} // namespace
} // namespace velmaro::test
