// A language file that uses only the keys the windows document translates every window: the
// main window and its frames, the status line, the options and download dialogs, the
// download list and the frame's own dialogs. A key a file does not have leaves the text a
// window shows; a file from before the welcome label had its own name still reaches it.
#include "QtPrinters.h"

#include "MainWindowFixture.h"

#include "EventWait.h"
#include "Screenshots.h"
#include "TestEnv.h"

#include "gui/browse/CenterView.h"
#include "gui/download/DownloadListView.h"
#include "gui/download/DownloadRelay.h"
#include "gui/download/PrepareDownloadDialog.h"
#include "gui/frame/CLEngine.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"
#include "gui/main/SettingsDialog.h"
#include "gui/main/StatusFrame.h"
#include "gui/main/TrayIcon.h"
#include "gui/services/CLAboutForm.h"
#include "gui/services/CLUpdateForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <functional>

namespace velmaro::test {
namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Section by section, only keys under the names the windows document.
const char kDocumentedGerman[] = R"LAN([Info]
Language=Deutsch
Translator=Prüfer
[LibRes]
TfrmCLAboutForm.Caption=Über {AppName}
btnOk.Caption=&Fertig
lblSupport.Caption=Hilfe und Kontakt
TfrmCLUpdateForm.Caption={AppName} aktualisieren
cbAutoCheckUpdate.Caption=&Automatisch nach Updates suchen
[AppRes]
Info.NoTask=Keine Aufgabe.
[TfrmMain]
spskntxtlblInfo.Lines=Zeile eins<BR><BR>Zeile zwei
spTrayIcon.Hint=Velmaro im Hintergrund
actExit.Caption=&Beenden
btnSearchNow.Caption=MP3 jetzt suchen!
lblDownloadList.Caption=Downloadliste
cbbEdition.Items=alle Versionen<BR>Live-Version<BR>
[TfrmCenterView]
tsHome.Caption=Top-Hits
tsCategory.Caption=Kategorien
[TfrmStatus]
lblStatus.Caption=Statuszeile
lblStatus.Hint=Was gerade geschieht
[TfrmSettings]
frmSettings.Caption=Optionen
cbAutoRun.Caption=Beim Anmelden starten
btnCancel.Caption=Abbrechen
[TfrmPrepareDownload]
frmPrepareDownload.Caption=MP3 herunterladen
btnDownload.Caption=&Herunterladen
btnShowTagEdit.Caption=Tags bearbeiten
cbbRate.Items=64 kbit/s<BR>128 kbit/s<BR>192 kbit/s<BR>320 kbit/s
[TfrmDownloadList]
lvDL.Columns[3].Caption=Zustand
)LAN";

class MainWindowLanguage : public MainWindowTest {
protected:
    // Loads a language text as the current language (every applier takes it at once).
    void LoadLanguage(const char *text)
    {
        const QString file = FDir.filePath(QStringLiteral("Test.lan"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("\xEF\xBB\xBF");
        out.write(text);
        out.close();
        ASSERT_TRUE(Lang->LoadCurrentFromFile(file));
    }
    QTemporaryDir FDir{IsolatedRoot() + QStringLiteral("/lang-XXXXXX")};
};

struct TShown {
    const char *What;
    std::function<QString()> Actual;
    const char *German;
};

TEST_F(MainWindowLanguage, DocumentedKeysTranslateEveryWindow)
{
    ShowWindow();
    LoadLanguage(kDocumentedGerman);
    TfrmMain &w = *Window;
    TfrmSettings options(*Engine, w.Downloader(), &w);
    TfrmPrepareDownload download(*Engine, &w);
    TfrmCLAboutForm about(*Engine, &w);
    TfrmCLUpdateForm update(*Engine, &w);
    const auto header = [&w](int column) {
        return w.Downloads()->View()->lvDL->model()->headerData(column, Qt::Horizontal).toString();
    };
    const TShown shown[] = {
        {"welcome label", [&] { return w.spskntxtlblInfo->text(); }, "Zeile eins\n\nZeile zwei"},
        {"exit action", [&] { return w.actExit->text(); }, "&Beenden"},
        {"search button", [&] { return w.btnSearchNow->text(); }, "MP3 jetzt suchen!"},
        {"editions", [&] { return w.cbbEdition->itemText(1) + u'|' + QString::number(w.cbbEdition->count()); },
         "Live-Version|2"},
        {"list link's name", [&] { return w.lblDownloadList->accessibleName(); }, "Downloadliste"},
        {"tray hint", [&] { return w.FTray->spTrayIcon->toolTip(); }, "Velmaro im Hintergrund\nKeine Aufgabe."},
        {"hot songs tab",
         [&] { return w.frmCenterView->pcMain->tabText(w.frmCenterView->pcMain->indexOf(w.frmCenterView->tsHome)); },
         "Top-Hits"},
        // The result tab's button is hidden: no caption of it is left on the bar.
        {"hidden result tab",
         [&] { return w.frmCenterView->pcMain->tabText(w.frmCenterView->pcMain->indexOf(w.frmCenterView->tsResult)); },
         ""},
        // The status line keeps the program's line, in the new language; the hint is the file's.
        {"status line", [&] { return w.frmStatus->lblStatus->text(); }, "Keine Aufgabe."},
        {"status hint", [&] { return w.frmStatus->lblStatus->toolTip(); }, "Was gerade geschieht"},
        {"options caption", [&] { return options.windowTitle(); }, "Optionen"},
        {"log-on option", [&] { return options.cbAutoRun->text(); }, "Beim Anmelden starten"},
        {"options cancel", [&] { return options.btnCancel->text(); }, "Abbrechen"},
        {"download caption", [&] { return download.windowTitle(); }, "MP3 herunterladen"},
        {"download button", [&] { return download.btnDownload->text(); }, "&Herunterladen"},
        {"tag edit link", [&] { return download.btnShowTagEdit->accessibleName(); }, "Tags bearbeiten"},
        {"bit rates", [&] { return download.cbbRate->itemText(2); }, "192 kbit/s"},
        {"list column", [&] { return header(3); }, "Zustand"},
        {"about caption", [&] { return about.windowTitle(); }, "Über Velmaro"},
        {"about button", [&] { return about.btnOK->text(); }, "&Fertig"},
        {"support link", [&] { return about.lblSupport->accessibleName(); }, "Hilfe und Kontakt"},
        {"update caption", [&] { return update.windowTitle(); }, "Velmaro aktualisieren"},
        {"update option", [&] { return update.cbAutoCheckUpdate->text(); }, "&Automatisch nach Updates suchen"},
    };
    for (const TShown &s : shown) {
        SCOPED_TRACE(s.What);
        EXPECT_EQ(s.Actual(), S(s.German));
    }

    PumpEvents(50);
    EXPECT_FALSE(SaveScreenshot(&w, QStringLiteral("letter_main_german")).isEmpty());
    for (QDialog *dialog : std::initializer_list<QDialog *>{&options, &download, &about}) {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    }
    EXPECT_FALSE(SaveScreenshot(&options, QStringLiteral("letter_options_german")).isEmpty());
    EXPECT_FALSE(SaveScreenshot(&download, QStringLiteral("letter_download_german")).isEmpty());
    EXPECT_FALSE(SaveScreenshot(&about, QStringLiteral("letter_about_german")).isEmpty());
}

TEST_F(MainWindowLanguage, MissingKeysKeepTheTextAndTheOldWelcomeKeyStillCounts)
{
    ShowWindow();
    LoadLanguage(kDocumentedGerman);
    ASSERT_EQ(Window->frmStatus->lblStatus->toolTip(), S("Was gerade geschieht"));
    // A file of an older release: the welcome label under its former name, no status hint.
    LoadLanguage("[TfrmMain]\nlblHint.Lines=Alte Zeile<BR><BR>Noch eine\nactExit.Caption=Schl&ießen\n");
    EXPECT_EQ(Window->spskntxtlblInfo->text(), S("Alte Zeile\n\nNoch eine"));
    EXPECT_EQ(Window->actExit->text(), S("Schl&ießen"));
    // Neither language nor the English texts have a status hint: the one shown stays.
    EXPECT_EQ(Window->frmStatus->lblStatus->toolTip(), S("Was gerade geschieht"));
    // Keys the English texts have come back in English.
    EXPECT_EQ(Window->btnSearchNow->text(), S("Search MP3 Now!"));
    EXPECT_EQ(Window->FTray->spTrayIcon->toolTip(), S("Velmaro\nNo task."));
    // The documented name wins over the former one.
    LoadLanguage("[TfrmMain]\nlblHint.Lines=Alt\nspskntxtlblInfo.Lines=Neu\n");
    EXPECT_EQ(Window->spskntxtlblInfo->text(), S("Neu"));
}

} // namespace
} // namespace velmaro::test
