// The options dialog on its own: how each way of leaving it treats the log-on entry and the
// settings, a log-on entry that cannot be written, and the entry's text for programs whose
// path needs quoting.
#include "QtPrinters.h"

#include "MainWindowFixture.h"

#include "EventWait.h"
#include "TestEnv.h"

#include "core/download/MultiDownloader.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/Autostart.h"
#include "gui/main/MainWindow.h"
#include "gui/main/SettingsDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <functional>

namespace velmaro::test {
namespace {

// Turns a UTF-8 literal into a QString; used for setting names, program paths and expected entry
// text.
QString S(const char *text) { return QString::fromUtf8(text); }

class OptionsDialog : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The entry's path comes from the App.Name setting; the assertion ensures the test only
        // ever removes or creates a file under the isolated root.
        FEntry = AutostartEntryFile(Engine->Settings().GetSettingString(S("App.Name")));
        ASSERT_TRUE(FEntry.startsWith(IsolatedRoot())) << FEntry.toStdString();
        // Starts with no entry, so QFile::exists later reflects only what this test's dialog
        // wrote.
        QFile::remove(FEntry);
        // With AutoRun off, checking the box is a real change that the dialog has to save or drop.
        Engine->Settings().SetSettingBool(S("Settings.AutoRun"), false);
    }
    void TearDown() override
    {
        // Removed again so that an entry written by an OK case does not carry over into the next
        // test.
        QFile::remove(FEntry);
        MainWindowTest::TearDown();
    }
    QString FEntry;
};

// One way of leaving the dialog; Saved says whether the settings, the entry and the task limit are
// expected to change.
struct TLeave {
    const char *Name;
    std::function<void(TfrmSettings &)> Leave;
    bool Saved;
};

class OptionsDialogLeave : public OptionsDialog, public ::testing::WithParamInterface<TLeave> {};

TEST_P(OptionsDialogLeave, OnlyOkWritesTheSettingsAndTheEntry)
{
    const TLeave &c = GetParam();
    TMultiDownloader &manager = Window->Downloader();
    // The limit starts at 4 and the dialog sets 9, so afterwards 9 means the change was applied
    // and 4 means it was dropped.
    manager.SetMaxTasks(4);
    TfrmSettings dialog(*Engine, manager, Window.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.cbAutoRun->setChecked(true);
    dialog.edtMaxTasks->setValue(9);
    c.Leave(dialog);
    EXPECT_FALSE(dialog.isVisible());
    // Only the Ok case expects Accepted; Cancel, Escape and close() all expect Rejected.
    EXPECT_EQ(dialog.result(), c.Saved ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(Engine->Settings().GetSettingBool(S("Settings.AutoRun")), c.Saved);
    EXPECT_EQ(QFile::exists(FEntry), c.Saved);
    EXPECT_EQ(manager.MaxTasks(), c.Saved ? 9 : 4);
}

// The name generator uses each case's Name, giving test names such as
// OnlyOkWritesTheSettingsAndTheEntry/Escape.
INSTANTIATE_TEST_SUITE_P(
    OptionsDialog, OptionsDialogLeave,
    ::testing::Values(TLeave{"Ok", [](TfrmSettings &d) { QTest::mouseClick(d.btnOk, Qt::LeftButton); }, true},
                      TLeave{"Cancel", [](TfrmSettings &d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); }, false},
                      TLeave{"Escape", [](TfrmSettings &d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
                      TLeave{"CloseButton", [](TfrmSettings &d) { d.close(); }, false}),
    [](const ::testing::TestParamInfo<TLeave> &info) { return std::string(info.param.Name); });

TEST_F(OptionsDialog, EntryThatCannotBeWrittenIsNotReported)
{
    // A file where the autostart folder belongs: the entry cannot be made.
    const QString folder = QFileInfo(FEntry).absolutePath();
    // The folder is deleted and a plain file is created at its path, so the entry cannot be
    // written inside it.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        // The dialog is never shown and lives in its own scope, so it is destroyed before the
        // checks run.
        TfrmSettings dialog(*Engine, Window->Downloader(), Window.get());
        dialog.cbAutoRun->setChecked(true);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // An empty Prompt.Keys means no message was raised about the failed write.
    EXPECT_TRUE(Prompt.Keys.isEmpty());
    EXPECT_FALSE(QFile::exists(FEntry));
    // The choice is kept: the next OK tries again.
    EXPECT_TRUE(Engine->Settings().GetSettingBool(S("Settings.AutoRun")));
    // Once the blocking file is gone, the second OK has a place to write the entry.
    ASSERT_TRUE(QFile::remove(folder));
    {
        TfrmSettings dialog(*Engine, Window->Downloader(), Window.get());
        // The box comes back checked from the saved setting, so the retry needs no new choice from
        // the user.
        EXPECT_TRUE(dialog.cbAutoRun->isChecked());
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    }
    EXPECT_TRUE(QFile::exists(FEntry));
}

struct TExecCase {
    const char *Name;
    const char *Program;
    const char *Exec;
};

class AutostartExec : public ::testing::TestWithParam<TExecCase> {};

TEST_P(AutostartExec, StartsTheProgramWithTheTraySwitch)
{
    const QString text = DesktopEntryText(S("Velmaro"), S(GetParam().Program), S("-a"));
    // Exactly one Exec= line is expected; more or none fails the test with the whole text shown.
    QStringList exec = text.split(u'\n').filter(QRegularExpression(S("^Exec=")));
    ASSERT_EQ(exec.size(), 1) << text.toStdString();
    EXPECT_EQ(exec.first(), S("Exec=") + S(GetParam().Exec));
}

// By the literals, a path with no blank or special character stays unquoted, while in the
// Backslash case one backslash in the path appears as four in the Exec value.
INSTANTIATE_TEST_SUITE_P(
    OptionsDialog, AutostartExec,
    ::testing::Values(TExecCase{"Plain", "/opt/velmaro/velmaro", "/opt/velmaro/velmaro -a"},
                      TExecCase{"Blank", "/home/a b/velmaro", "\"/home/a b/velmaro\" -a"},
                      // Quoting escapes ($, ", `, \) are themselves escaped in the file.
                      TExecCase{"Escapes", "/srv/$HOME/\"x\"/velmaro", "\"/srv/\\\\$HOME/\\\\\"x\\\\\"/velmaro\" -a"},
                      TExecCase{"Backslash", "/srv/a\\b/velmaro", "\"/srv/a\\\\\\\\b/velmaro\" -a"}),
                    [](const ::testing::TestParamInfo<TExecCase> &info) {
                        return std::string(info.param.Name);
                    });

} // namespace
} // namespace velmaro::test
