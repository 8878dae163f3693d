// Skins and languages through the engine, on the main window and a dialog that is open at
// the moment of the switch, with the shipped German language and the shipped dark skin;
// files that cannot be used fall back to "Default" / "English" without a hang. Saves
// pictures of the windows in the dark skin, in German.
#include "FileFixtures.h"
#include "LangProbes.h"
#include "Screenshots.h"
#include "QtPrinters.h"
#include "SettingsFolders.h"
#include "TestEnv.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "gui/frame/CLSkin.h"
#include "gui/frame/CLLanguage.h"
#include "gui/lang/CLMultiLang.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace velmaro {
namespace {

using test::TfrmProbeDialog;

QString S(const char *text) { return QString::fromUtf8(text); }

QByteArray Shipped(const char *relative)
{
    QFile file(test::BinDir() + u'/' + S(relative));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative;
    return file.readAll();
}

QAction *MenuItem(QMenu *menu, const char *name)
{
    for (QAction *a : menu->actions()) {
        if (a->data().toString() == S(name))
            return a;
    }
    return nullptr;
}

class AppearanceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FRoot = test::MakeTempFolder(S("appearance"));
        // The installation's pages, so the windows show what they show a person.
        qputenv("VELMARO_PROGRAM_DIR", QFile::encodeName(test::BinDir()));
        const TCLSettingsFolders folders = test::LookupFoldersUnder(FRoot);
        QDir().mkpath(folders.FProgramFolder);
        // The shipped files; the German one also carries the probe dialog's texts.
        test::WriteBytes(Lang("German.lan"), Shipped("lang/German.lan") + test::kProbeGerman);
        test::WriteBytes(Skin("Midnight.skn"), Shipped("skins/Midnight.skn"));
        for (const QString &picture : QDir(test::BinDir() + S("/skins/Midnight")).entryList(QDir::Files))
            test::WriteBytes(Skin("Midnight/") + picture, Shipped(("skins/Midnight/" + picture.toStdString()).c_str()));
        FSettings = std::make_unique<TCLSettings>(folders);
        FSettings->SetSettingstring(S("Path.Languages"), FRoot + S("/lang"));
        FSettings->SetSettingstring(S("Path.Skins"), FRoot + S("/skins"));
        FEngine = std::make_unique<TCLEngine>(*FSettings, FLang);
    }
    void TearDown() override
    {
        FEngine->SetSkin(S("Default")); // the application's look is shared by every test
        FEngine.reset();
        qunsetenv("VELMARO_PROGRAM_DIR");
    }
    QString Lang(const char *name) const { return FRoot + S("/lang/") + S(name); }
    QString Skin(const char *name) const { return FRoot + S("/skins/") + S(name); }

    // The main window as the program builds it, translated by an applier of its own.
    std::unique_ptr<TfrmMain> MainWindow()
    {
        auto window = std::make_unique<TfrmMain>(*FEngine);
        if (!window->findChild<TCLMultiLang *>(QString(), Qt::FindDirectChildrenOnly))
            new TCLMultiLang(window.get(), &FLang);
        window->mnuView->insertMenu(window->actSkin, FEngine->SkinMenu(window.get()));
        window->mnuView->insertMenu(window->actSkin, FEngine->LanguageMenu(window.get(), true));
        return window;
    }

    QString FRoot;
    std::unique_ptr<TCLSettings> FSettings;
    TCLMultiLangData FLang;
    std::unique_ptr<TCLEngine> FEngine;
};

TEST_F(AppearanceFixture, LanguageSwitchReappliesEveryOpenWindow)
{
    FEngine->LoadSkinAndLanguage();
    EXPECT_EQ(FEngine->Language(), S("English"));
    auto window = MainWindow();
    FEngine->Loaded(window.get());
    window->show();
    TfrmProbeDialog dialog(&FLang, window.get());
    dialog.open(); // modal, and open while the language changes
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy changed(FEngine.get(), &TCLEngine::OnLanguageChanged);

    // A real pick from the language menu.
    QMenu *languages = FEngine->LanguageMenu(window.get());
    ASSERT_NE(MenuItem(languages, "German"), nullptr);
    MenuItem(languages, "German")->trigger();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(FEngine->Language(), S("German"));
    EXPECT_EQ(FSettings->GetSettingString(S("Language")), S("German"));
    EXPECT_TRUE(MenuItem(languages, "German")->isChecked());
    EXPECT_FALSE(MenuItem(languages, "English")->isChecked());
    EXPECT_EQ(window->actExit->text(), S("&Beenden"));
    EXPECT_EQ(window->mnuFile->title(), S("&Datei"));
    EXPECT_EQ(languages->title(), S("&Sprache"));
    // The caption the language gave the window makes way for the program's title again.
    EXPECT_TRUE(FEngine->AppTitle().startsWith(S("Velmaro")));
    EXPECT_EQ(window->windowTitle(), FEngine->AppTitle());
    EXPECT_EQ(FEngine->SkinMenu(window.get())->title(), S("&Oberfläche"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.lblTitle->text(), S("Titel:"));
    EXPECT_EQ(dialog.frmFrame->lblFrame->text(), S("Rahmenbeschriftung"));
    EXPECT_EQ(FEngine->GetAppString(S("Status.Ready")), S("Bereit"));
    EXPECT_EQ(FEngine->GetLibString(S("TfrmCLUpdateForm.Caption")), S("Velmaro aktualisieren"));
    EXPECT_EQ(FEngine->GetSkinString(S("MSG_BTN_YES")), S("&Ja"));

    // A dialog opened now is German from the start.
    TfrmProbeDialog later(&FLang, window.get());
    EXPECT_EQ(later.btnCancel->text(), S("&Abbrechen"));

    FEngine->SetLanguage(S("English"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(window->actExit->text(), S("&Exit"));
    EXPECT_EQ(window->mnuFile->title(), S("&File"));
    // The probe's texts are German only: without an English entry they stay as they are.
    EXPECT_EQ(dialog.lblTitle->text(), S("Titel:"));
    EXPECT_EQ(later.btnCancel->text(), S("&Abbrechen"));
    EXPECT_EQ(FEngine->GetSkinString(S("MSG_BTN_YES")), S("&Yes"));
    EXPECT_EQ(languages->title(), S("&Language"));

    FEngine->SetLanguage(S("English")); // the current one again: nothing happens
    EXPECT_EQ(changed.count(), 2);
    dialog.reject();
}

TEST_F(AppearanceFixture, DarkSkinAndGermanOnTheMainWindow)
{
    FEngine->LoadSkinAndLanguage();
    auto window = MainWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // One of every widget kind the windows use, as a dialog of its own.
    TfrmProbeDialog probe(&FLang, window.get());
    probe.resize(560, 560);
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    EXPECT_FALSE(test::SaveScreenshot(window.get(), S("lang_main_default_english")).isEmpty());
    EXPECT_FALSE(test::SaveScreenshot(&probe, S("lang_widgets_default_english")).isEmpty());

    QSignalSpy skinChanged(FEngine.get(), &TCLEngine::OnSkinChanged);
    QMenu *skins = FEngine->SkinMenu(window.get());
    ASSERT_NE(MenuItem(skins, "Midnight"), nullptr);
    EXPECT_TRUE(MenuItem(skins, "Default")->isChecked());
    MenuItem(skins, "Midnight")->trigger();
    EXPECT_EQ(skinChanged.count(), 1);
    EXPECT_EQ(FEngine->Skin(), S("Midnight"));
    EXPECT_EQ(FSettings->GetSettingString(S("Skin")), S("Midnight"));
    EXPECT_TRUE(MenuItem(skins, "Midnight")->isChecked());
    EXPECT_TRUE(qApp->styleSheet().contains(S("QHeaderView::section")));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x1b, 0x1f, 0x24));
    EXPECT_EQ(QApplication::palette().color(QPalette::Link), QColor(0x6c, 0xb6, 0xff));

    FEngine->SetLanguage(S("German"));
    QTest::qWait(50);
    EXPECT_FALSE(test::SaveScreenshot(window.get(), S("lang_main_midnight_german")).isEmpty());
    EXPECT_FALSE(test::SaveScreenshot(&probe, S("lang_widgets_midnight_german")).isEmpty());
    probe.hide();

    window->mnuView->popup(window->mapToGlobal(QPoint(60, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->mnuView));
    EXPECT_FALSE(test::SaveScreenshot(window->mnuView, S("lang_menu_view_midnight_german")).isEmpty());
    window->mnuView->hide();

    // The frame's own message box takes the language's [SkinRes] texts.
    QMessageBox box(QMessageBox::Question, FEngine->GetAppString(S("AppName")),
                    FEngine->GetAppString(S("MsgBox.TerminateDown")), QMessageBox::Yes | QMessageBox::No,
                    window.get());
    box.setCheckBox(new QCheckBox(&box));
    ApplySkinStrings(box, FEngine->Languages().SkinStrings());
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), S("&Ja"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), S("&Nein"));
    EXPECT_EQ(box.checkBox()->text(), S("Diese Meldung nicht mehr anzeigen"));
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_FALSE(test::SaveScreenshot(&box, S("lang_messagebox_midnight_german")).isEmpty());
    box.hide();

    // Back to the platform's own look.
    FEngine->SetSkin(S("Default"));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_NE(QApplication::palette().color(QPalette::Window), QColor(0x1b, 0x1f, 0x24));
}

// Files that must not be used, and never block the program while it looks at them.
TEST_F(AppearanceFixture, UnusableFilesFallBackWithoutHanging)
{
    test::WriteBytes(Skin("Broken.skn"), "QWidget { color: red;");
    test::WriteBytes(Skin("Binary.nsf.skn"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    {
        QFile huge(Skin("Huge.skn"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64(1) << 30));
    }
    ASSERT_EQ(::mkfifo(QFile::encodeName(Skin("Pipe.skn")).constData(), 0600), 0);
    QDir().mkpath(Skin("Folder.skn"));
    test::WriteBytes(Lang("Broken.lan"), "no section here\nkey=value\n");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Lang("Pipe.lan")).constData(), 0600), 0);
    QFile::link(S("/dev/zero"), Lang("Zero.lan"));

    FEngine->LoadSkinAndLanguage();
    auto window = MainWindow();
    window->show();
    for (const char *name : {"Broken", "Binary", "Huge", "Pipe", "Folder"}) {
        FEngine->SetSkin(S("Midnight"));
        ASSERT_FALSE(qApp->styleSheet().isEmpty());
        FEngine->SetSkin(S(name));
        EXPECT_EQ(FEngine->Skin(), S("Default")) << name;
        EXPECT_TRUE(qApp->styleSheet().isEmpty()) << name;
    }
    for (const char *name : {"Broken", "Pipe", "Zero", "Missing"}) {
        FEngine->SetLanguage(S("German"));
        ASSERT_EQ(window->actExit->text(), S("&Beenden"));
        FEngine->SetLanguage(S(name));
        EXPECT_EQ(FEngine->Language(), S("English")) << name;
        EXPECT_EQ(window->actExit->text(), S("&Exit")) << name;
        EXPECT_EQ(FEngine->GetAppString(S("Status.Ready")), S("Ready")) << name;
    }
    // The lists show files only, not the pipes and folders.
    EXPECT_EQ(FEngine->SkinList(), (QStringList{S("Default"), S("Binary"), S("Broken"), S("Huge"), S("Midnight")}));
    EXPECT_EQ(FEngine->LanguageList(), (QStringList{S("English"), S("Broken"), S("German")}));
}

} // namespace
} // namespace velmaro
