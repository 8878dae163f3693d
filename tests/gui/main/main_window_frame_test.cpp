// The window around the search: the close question while tasks run, the list file of a
// window never shown, the close button, the options dialog and its log-on entry, the
// parameter handed to the program, and the status line.
#include "QtPrinters.h"

#include "MainWindowFixture.h"

#include "EventWait.h"
#include "Screenshots.h"
#include "SiteProcess.h"
#include "TestEnv.h"
#include "VelmaroProcess.h"

#include "gui/browse/SearchFrame.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskIntake.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/Autostart.h"
#include "gui/main/MainWindow.h"
#include "gui/main/SettingsDialog.h"
#include "gui/main/StatusFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineView>

namespace velmaro::test {
namespace {

// A missing or unreadable file gives an empty array, so the comparisons below fail instead of
// stopping the test.
QByteArray ReadAll(const QString &strFile)
{
    QFile f(strFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MainWindowFrame : public MainWindowTest {
protected:
    QString ListFile() const
    {
        // Under the engine's user data folder, which SetUpTestSuite pointed at this suite's own
        // folder.
        return QDir(Engine->Settings().UserDataPath()).filePath(QStringLiteral("downloadlist.sav"));
    }
};

TEST_F(MainWindowFrame, ExitWhileTasksRunAsksAndOnlyOkCloses)
{
    ShowWindow();
    // A server that takes the connection and never answers keeps the task running.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    TMultiDownloader &manager = Window->Downloader();
    // Room for two tasks, so the one appended starts at once; the value is also checked as saved
    // in the settings after the exit.
    manager.SetMaxTasks(2);
    // A file in the intake's temporary folder; the exit must leave it removed.
    const QString temp = Window->TaskIntake().GetTemporaryDir() + QStringLiteral("song.mp3.mtd");
    ASSERT_TRUE(manager.Append(QStringLiteral("http://127.0.0.1:%1/media").arg(silent.serverPort()), temp,
                               false, KDirect, QString()));
    // Resume starts the queued task; its connection is taken but never answered, so it stays in
    // progress.
    manager.Resume();
    ASSERT_TRUE(WaitFor([&] { return manager.IsDownloading(); }, 5000));
    Window->UpdateStatusInfo();
    // With exactly one running task the status line uses the singular.
    EXPECT_EQ(Window->frmStatus->StatusInfo(), QStringLiteral("1 task is running."));
    QSignalSpy exited(Window.get(), &TfrmMain::OnExitApplication);

    // Cancel refuses the exit: exactly one question, and the window, the task and the signal spy
    // are all unchanged.
    Prompt.Answer = PromptAnswer::Cancel;
    Window->actExit->trigger();
    EXPECT_EQ(Prompt.Keys, QStringList{QStringLiteral("MsgBox.TerminateDown")});
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(manager.IsDownloading());
    EXPECT_TRUE(exited.isEmpty());

    // Ok on the second trigger: two questions in all, the window hidden, OnExitApplication emitted
    // once, and the task stopped.
    Prompt.Answer = PromptAnswer::Ok;
    Window->actExit->trigger();
    EXPECT_EQ(Prompt.Keys.size(), 2);
    EXPECT_FALSE(Window->isVisible());
    EXPECT_EQ(exited.size(), 1);
    EXPECT_FALSE(manager.IsDownloading());
    // The list is saved with its task; the temporary folder holds no file of ours.
    EXPECT_TRUE(ReadAll(ListFile()).contains(QStringLiteral("%1").arg(silent.serverPort()).toUtf8()));
    EXPECT_FALSE(QFile::exists(temp));
    EXPECT_EQ(Engine->Settings().GetSettingInteger(QStringLiteral("Settings.MaxTasks")), 2);
}

TEST_F(MainWindowFrame, WindowNeverShownLeavesTheListFileUntouched)
{
    // Text that is not a list the program wrote, so a read and rewrite would change the bytes.
    const QByteArray stored = "[Tasks]\nCount=1\nthis file is not ours to rewrite\n";
    QFile file(ListFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(stored);
    file.close();
    // The time is compared as well, so rewriting the same bytes would also be caught.
    const QDateTime modified = QFileInfo(ListFile()).lastModified();

    QSignalSpy exited(Window.get(), &TfrmMain::OnExitApplication);
    EXPECT_TRUE(Window->Exit());
    EXPECT_EQ(exited.size(), 1);
    EXPECT_EQ(ReadAll(ListFile()), stored);
    EXPECT_EQ(QFileInfo(ListFile()).lastModified(), modified);
    // Nothing ran, so there was nothing to ask about.
    EXPECT_TRUE(Prompt.Keys.isEmpty());
}

TEST_F(MainWindowFrame, CloseButtonKeepsTheProgramRunning)
{
    ShowWindow();
    QSignalSpy exited(Window.get(), &TfrmMain::OnExitApplication);
    Window->close();
    // Lets the close event and what follows from it be handled before checking.
    PumpEvents(50);
    EXPECT_TRUE(exited.isEmpty());
    // Offscreen there is no tray: the window is minimised so it can be found again.
    EXPECT_TRUE(Window->isMinimized() || !Window->isVisible());
    // The open action must bring the window back, visible and not minimised.
    Window->actOpenExecute();
    EXPECT_TRUE(Window->isVisible());
    EXPECT_FALSE(Window->isMinimized());
}

TEST_F(MainWindowFrame, OptionsDialogSavesOnOkAndWritesTheLogOnEntry)
{
    ShowWindow();
    TCLSettings &settings = Engine->Settings();
    // The entry must lie under the isolated root, so the test never writes a log-on entry of the
    // real user.
    const QString entry = AutostartEntryFile(settings.GetSettingString(QStringLiteral("App.Name")));
    EXPECT_TRUE(entry.startsWith(IsolatedRoot())) << entry.toStdString();
    {
        TfrmSettings dialog(*Engine, Window->Downloader(), Window.get());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_FALSE(SaveScreenshot(&dialog, QStringLiteral("options-dialog")).isEmpty());
        // Loudness tags from the first run on, equal loudness only when asked for.
        EXPECT_TRUE(dialog.cbReplayGain->isChecked());
        EXPECT_FALSE(dialog.cbNormalise->isChecked());
        // Clicked near the left edge at mid height, where the box is drawn, as a person would tick
        // it.
        QTest::mouseClick(dialog.cbNormalise, Qt::LeftButton, {}, QPoint(8, dialog.cbNormalise->height() / 2));
        dialog.cbAutoRun->setChecked(true);
        // Unticking the restart option shows up below as the stored answer 2 for the continue
        // question.
        dialog.cbRestart->setChecked(false);
        dialog.edtMaxTasks->setValue(7);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    const QByteArray text = ReadAll(entry);
    // The entry starts the running executable with -a, the option the log-on test uses.
    EXPECT_TRUE(text.contains("Exec=" + QCoreApplication::applicationFilePath().toUtf8() + " -a")) << text.constData();
    // The desktop's own checker finds nothing to say about it, nor about the installed entry.
    for (const QString &file : {entry, SourceDir() + QStringLiteral("/packaging/velmaro.desktop")}) {
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(QStringLiteral("desktop-file-validate"), {file});
        // waitForFinished is false when the checker could not be started, hence the message naming
        // the tool.
        ASSERT_TRUE(check.waitForFinished(30000)) << "desktop-file-validate (desktop-file-utils) is needed";
        EXPECT_EQ(check.exitCode(), 0) << file.toStdString();
        // Channels are merged, so a warning on either stream makes the output non-empty.
        EXPECT_EQ(check.readAll(), QByteArray()) << file.toStdString();
    }
    EXPECT_TRUE(settings.GetSettingBool(QStringLiteral("Settings.AutoRun")));
    EXPECT_TRUE(settings.GetSettingBool(QStringLiteral("Settings.Normalise")));
    EXPECT_TRUE(settings.GetSettingBool(QStringLiteral("Settings.ReplayGain")));
    EXPECT_EQ(Window->Downloader().MaxTasks(), 7);
    EXPECT_EQ(settings.GetSettingInteger(QStringLiteral("Settings.MaxTasks")), 7);
    EXPECT_EQ(settings.GetMessageShowAgainResult(TTaskIntake::KContinueLastTaskId), 2);

    {
        // Cancel changes nothing.
        TfrmSettings dialog(*Engine, Window->Downloader(), Window.get());
        // A new dialog reads the saved values back: log-on ticked, restart unticked.
        EXPECT_TRUE(dialog.cbAutoRun->isChecked());
        EXPECT_FALSE(dialog.cbRestart->isChecked());
        dialog.cbAutoRun->setChecked(false);
        dialog.edtMaxTasks->setValue(3);
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    }
    // After Cancel the entry is still there and the task limit is still 7.
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_EQ(Window->Downloader().MaxTasks(), 7);

    {
        // "Clear Show Again Flag" acts at once; unticking log-on removes the entry.
        settings.SetMessageShowAgainFlag(TTaskIntake::KContinueLastTaskId, true);
        TfrmSettings dialog(*Engine, Window->Downloader(), Window.get());
        QTest::mouseClick(dialog.btnClearShowAgainFlag, Qt::LeftButton);
        EXPECT_EQ(settings.GetMessageShowAgainResult(TTaskIntake::KContinueLastTaskId), 1);
        dialog.cbAutoRun->setChecked(false);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    }
    // Ok with log-on unticked removes the entry file and stores the option as false.
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(settings.GetSettingBool(QStringLiteral("Settings.AutoRun")));
}

TEST_F(MainWindowFrame, ParameterIsSearchedOrRoutedAsALink)
{
    ShowWindow();
    QWebEngineView *view = Window->frmCenterView->wbMain;
    // Plain words are taken as a keyword: the search box shows them, and the site's three results
    // a page fill the first page.
    Window->OnCmdFile(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    EXPECT_EQ(Window->frmSearchFrame->Keyword(), QStringLiteral("Mira Lane"));
    EXPECT_EQ(RunJs(view, QStringLiteral("document.querySelectorAll('.entry').length")).toInt(), 3);

    // A zoz: link is taken as a click on it: here, page 2 of the current search.
    Window->OnCmdFile(QStringLiteral("zoz:ACTION=FlipPage&PAGE=2"));
    // The current page changes before the new page loads, so the two are waited for one after the
    // other.
    ASSERT_TRUE(WaitFor([&] { return Window->CurrentInfo().Page == 2; }, 5000));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    // The page navigation's only non-empty span marks the current page.
    EXPECT_EQ(RunJs(view, QStringLiteral("document.querySelector('nav.pages span:not(:empty)').textContent")).toString(),
              QStringLiteral("2"));
}

TEST_F(MainWindowFrame, SecondProgramWithAKeywordBringsItsResultsIntoTheFirst)
{
    // Two real programs on this suite's program folder and data folders.
    VelmaroProcess first;
    first.Start();
    ASSERT_TRUE(first.WaitForLine(QStringLiteral("velmaro: first page loaded"))) << first.Output().toStdString();

    VelmaroProcess second({QStringLiteral("Mira Lane")});
    second.Start();
    // The second program hands its keyword to the first and exits with 0, never showing results
    // itself.
    ASSERT_TRUE(second.WaitForExit());
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_TRUE(second.HasLine(QStringLiteral("velmaro: handed over")));
    EXPECT_FALSE(second.HasLine(QStringLiteral("results shown")));
    EXPECT_TRUE(first.WaitForLine(QStringLiteral("velmaro: results shown for Mira Lane"))) << first.Output().toStdString();

    // The start's own parameter is searched for the same way.
    VelmaroProcess stop({QStringLiteral("-s")});
    // Stopping the first program makes the next start a first one again, which searches its own
    // parameter.
    stop.Start();
    ASSERT_TRUE(stop.WaitForExit());
    ASSERT_TRUE(first.WaitForExit());
    VelmaroProcess own({QStringLiteral("Glass Harbor")});
    own.Start();
    EXPECT_TRUE(own.WaitForLine(QStringLiteral("velmaro: results shown for Glass Harbor"))) << own.Output().toStdString();
}

TEST_F(MainWindowFrame, StartParameterIsSearchedOnce)
{
    const auto resultRequests = [] {
        // The site was started with --log and writes each request to its error output; the log
        // runs for the whole suite.
        return FSite->ErrorOutput().count(QStringLiteral("GET /results?search_query=Mira"));
    };
    // Counted before the start, so requests of earlier tests are left out.
    const qsizetype before = resultRequests();
    VelmaroProcess own({QStringLiteral("Mira Lane")});
    own.Start();
    ASSERT_TRUE(own.WaitForLine(QStringLiteral("velmaro: results shown for Mira Lane"))) << own.Output().toStdString();
    // Ended before counting: whatever the program asked for is in the site's log by then.
    VelmaroProcess stop({QStringLiteral("-s")});
    stop.Start();
    ASSERT_TRUE(stop.WaitForExit());
    ASSERT_TRUE(own.WaitForExit());
    // Exactly one results request: the parameter was searched once, not once more on any later
    // event.
    EXPECT_EQ(resultRequests() - before, 1) << FSite->ErrorOutput().toStdString();
    EXPECT_EQ(own.Output().count(QStringLiteral("velmaro: command parameter Mira Lane")), 1);
}

TEST_F(MainWindowFrame, KeywordBoxHintAndClearEntry)
{
    ShowWindow();
    TfrmSearchFrame *box = Window->frmSearchFrame;
    // Leaving the empty box shows the grey hint; coming back takes it away.
    QApplication::setActiveWindow(Window.get());
    // Moving the focus to a button leaves the empty keyword box.
    Window->btnSearchNow->setFocus();
    PumpEvents(20);
    // While the hint is shown, Keyword gives the hint's text, drawn in grey.
    EXPECT_EQ(box->Keyword(), QStringLiteral("Title/Artist/Album"));
    EXPECT_EQ(box->cbKeyword->lineEdit()->palette().color(QPalette::Text), QColor(128, 128, 128));
    box->cbKeyword->setFocus();
    PumpEvents(20);
    EXPECT_EQ(box->Keyword(), QString());

    // Starts from no saved keywords; LoadKeywords then lists the last saved one first.
    box->ClearKeyword();
    box->SaveKeyword(QStringLiteral("one"));
    box->SaveKeyword(QStringLiteral("two"));
    box->LoadKeywords();
    EXPECT_EQ(box->cbKeyword->itemText(0), QStringLiteral("two"));
    // Opening the list twice must still give two keywords and one clear entry, so opening adds no
    // second clear entry.
    box->cbKeyword->showPopup();
    box->cbKeyword->hidePopup();
    box->cbKeyword->showPopup();
    box->cbKeyword->hidePopup();
    ASSERT_EQ(box->cbKeyword->count(), 3);
    EXPECT_EQ(box->cbKeyword->itemText(2), QStringLiteral("- Clear -"));
    // Choosing the clear entry empties the list and the stored keyword count.
    emit box->cbKeyword->activated(2);
    EXPECT_EQ(box->cbKeyword->count(), 0);
    EXPECT_EQ(Engine->Settings().GetSettingInteger(QStringLiteral("keywordCount")), 0);
    EXPECT_TRUE(box->Keyword().isEmpty() || box->IsShowingHint());
}

TEST_F(MainWindowFrame, StatusLineTakesBackATemporaryLine)
{
    TfrmStatus *status = Window->frmStatus;
    status->SetStatusInfo(QStringLiteral("A"));
    status->SetStatusInfo(QStringLiteral("B"));
    // Taking back once returns to A; taking back again leaves A in place.
    status->SetBackInfo();
    EXPECT_EQ(status->lblStatus->text(), QStringLiteral("A"));
    status->SetBackInfo();
    EXPECT_EQ(status->lblStatus->text(), QStringLiteral("A"));
}

TEST_F(MainWindowFrame, EveryControlHasANameForScreenReaders)
{
    ShowWindow();
    QStringList unnamed;
    for (QWidget *w : Window->findChildren<QWidget *>()) {
        // Hidden widgets and those that cannot take the focus are skipped.
        if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus)
            continue;
        // The engine's own child widgets are named through the page's accessibility tree.
        if (qobject_cast<QWebEngineView *>(w->parentWidget()))
            continue;
        QString name = w->accessibleName();
        if (name.isEmpty()) {
            // Without an accessible name, a widget's own text, as on buttons and labels, is taken
            // as its name.
            const QVariant text = w->property("text");
            name = text.toString();
        }
        // Each control without a name is listed as object name and class name, so the failure
        // shows which.
        if (name.isEmpty())
            unnamed.append(w->objectName() + u':' + QString::fromLatin1(w->metaObject()->className()));
    }
    EXPECT_EQ(unnamed, QStringList());
}

} // namespace
} // namespace velmaro::test
