// The options dialog's bandwidth cap: reached and set from the keyboard, named for a screen
// reader in the language shown, and handed on OK to the cap the running fetches draw from.
#include "QtPrinters.h"

#include "MainWindowFixture.h"

#include "Screenshots.h"
#include "TestEnv.h"

#include "core/net/RateLimit.h"
#include "core/download/DownloadSession.h"
#include "core/download/MultiDownloader.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"
#include "gui/main/SettingsDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace velmaro::test {
namespace {

class OptionsBandwidth : public MainWindowTest {};

TEST_F(OptionsBandwidth, TheCapIsTypedInAndReachesTheRunningFetchesOnOk)
{
    ShowWindow();
    TCLSettings &settings = Engine->Settings();
    TRateLimit &cap = Window->Downloader().RateLimit();
    // The window's fetches draw from the session's one cap.
    EXPECT_EQ(&cap, &Window->Session().Manager().RateLimit());
    {
        TfrmSettings dialog(*Engine, Window->Downloader(), Window.get());
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // First run: no cap.
        EXPECT_EQ(dialog.edtLimitRate->value(), 0);
        const auto *label = dialog.findChild<QLabel *>(QStringLiteral("lblLimitRate"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->buddy(), dialog.edtLimitRate);
        EXPECT_TRUE(label->text().contains(QStringLiteral("KiB/s"))) << label->text().toStdString();
        EXPECT_TRUE(dialog.edtLimitRate->accessibleName().startsWith(QStringLiteral("Bandwidth limit")))
            << dialog.edtLimitRate->accessibleName().toStdString();

        // Alt+L (the label's mnemonic) leads to the box; the value is typed, Enter is OK.
        QTest::keyClick(&dialog, Qt::Key_L, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.edtLimitRate->hasFocus(); }, 5000));
        QTest::keyClick(dialog.edtLimitRate, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog.edtLimitRate, QStringLiteral("48"));
        EXPECT_FALSE(SaveScreenshot(&dialog, QStringLiteral("options-bandwidth")).isEmpty());
        EXPECT_EQ(cap.BytesPerSecond(), 0) << "nothing changes before OK";
        QTest::keyClick(dialog.edtLimitRate, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(cap.BytesPerSecond(), 48 * 1024);
    EXPECT_EQ(settings.GetSettingInteger(QString::fromLatin1(TDownloadSession::KLimitRateSetting)), 48);

    {
        // Shown again as it is; Cancel keeps it.
        TfrmSettings dialog(*Engine, Window->Downloader(), Window.get());
        EXPECT_EQ(dialog.edtLimitRate->value(), 48);
        dialog.edtLimitRate->setValue(0);
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    }
    EXPECT_EQ(cap.BytesPerSecond(), 48 * 1024);
    {
        // 0 takes the cap away.
        TfrmSettings dialog(*Engine, Window->Downloader(), Window.get());
        dialog.edtLimitRate->setValue(0);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    }
    EXPECT_EQ(cap.BytesPerSecond(), 0);
    EXPECT_EQ(settings.GetSettingInteger(QString::fromLatin1(TDownloadSession::KLimitRateSetting)), 0);
}

TEST_F(OptionsBandwidth, TheBoxSpeaksTheLanguageShown)
{
    const QString folder = QDir(IsolatedRoot()).filePath(QStringLiteral("options-lang"));
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(QDir(BinDir()).filePath(QStringLiteral("lang/German.lan")),
                            QDir(folder).filePath(QStringLiteral("German.lan"))));
    TCLSettings &settings = Engine->Settings();
    settings.SetSettingstring(QStringLiteral("Path.Languages"), folder);
    const QString before = Engine->Language();
    TfrmSettings dialog(*Engine, Window->Downloader(), Window.get());
    const auto *label = dialog.findChild<QLabel *>(QStringLiteral("lblLimitRate"));
    ASSERT_NE(label, nullptr);
    Engine->SetLanguage(QStringLiteral("German"));
    EXPECT_EQ(label->text(), QStringLiteral("Band&breite aller Downloads zusammen (KiB/s, 0 = unbegrenzt)"));
    EXPECT_TRUE(dialog.edtLimitRate->accessibleName().startsWith(QStringLiteral("Bandbreite aller Downloads")))
        << dialog.edtLimitRate->accessibleName().toStdString();
    // The next test of the suite starts in the language it had.
    Engine->SetLanguage(before);
    settings.SetSettingstring(QStringLiteral("Path.Languages"), QString());
}

} // namespace
} // namespace velmaro::test
