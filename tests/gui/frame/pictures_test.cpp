// The frame's optional pictures: the splash takes oem.splash.png before res/images/splash.png
// and draws the program's icon and name without either; the update dialog's logo sets its size.
#include "EventWait.h"
#include "FileFixtures.h"
#include "FrameTestEnv.h"
#include "Screenshots.h"
#include "TestEnv.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/services/CLAboutForm.h"
#include "gui/services/CLSplashForm.h"
#include "gui/services/CLUpdateForm.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace velmaro {
namespace {

// Writes a w by h picture of one half-transparent colour, creating its folder first; a failed
// ASSERT only leaves this helper, not the test.
void Picture(const QString &strFile, int w, int h)
{
    QDir().mkpath(QFileInfo(strFile).absolutePath());
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(40, 90, 160, 200));
    ASSERT_TRUE(image.save(strFile));
}

// VELMARO_PROGRAM_DIR points to a new empty temporary folder for each test, so the only pictures
// found are those the test writes; the saved value is put back in TearDown.
class PicturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::UseBuiltProgramFolder();
        // Called before VELMARO_PROGRAM_DIR is changed below, while the program folder is still
        // the built one.
        CLSettings(); // the store keeps the installation's const.dat
        FSaved = qgetenv("VELMARO_PROGRAM_DIR");
        FFolder = test::MakeTempFolder(QStringLiteral("pictures"));
        qputenv("VELMARO_PROGRAM_DIR", FFolder.toLocal8Bit());
    }
    void TearDown() override { qputenv("VELMARO_PROGRAM_DIR", FSaved); }
    QByteArray FSaved;
    QString FFolder;
};

TEST_F(PicturesTest, SplashPrefersTheOemPictureAndCentresIt)
{
    // Both pictures exist, so the OEM one wins; its odd size makes the centring check round down,
    // e.g. on a screen 1024 wide, (1024 - 301) / 2 = 361.
    Picture(FFolder + QStringLiteral("/oem.splash.png"), 301, 151);
    Picture(FFolder + QStringLiteral("/res/images/splash.png"), 200, 100);
    QPointer<TfrmCLSplashForm> splash = new TfrmCLSplashForm;
    splash->show();
    // The short wait lets the show be processed; the QPointer shows the splash has not deleted
    // itself meanwhile.
    QTest::qWait(50);
    ASSERT_FALSE(splash.isNull());
    EXPECT_TRUE(splash->PictureFile().endsWith(QStringLiteral("oem.splash.png")));
    // The splash takes the picture's exact size.
    EXPECT_EQ(splash->size(), QSize(301, 151));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(splash->pos(), QPoint((screen.width() - 301) / 2, (screen.height() - 151) / 2));
    splash->close();

    QFile::remove(FFolder + QStringLiteral("/oem.splash.png"));
    // Not shown: the picture file is already chosen once the splash is constructed, and with the
    // OEM file gone it is res/images/splash.png.
    QPointer<TfrmCLSplashForm> second = new TfrmCLSplashForm;
    EXPECT_TRUE(second->PictureFile().endsWith(QStringLiteral("res/images/splash.png")));
    second->close();
}

TEST_F(PicturesTest, SplashWithoutPictureShowsTheIconAndNameCentred)
{
    QPointer<TfrmCLSplashForm> splash = new TfrmCLSplashForm;
    splash->show();
    QTest::qWait(50);
    ASSERT_FALSE(splash.isNull()); // stays until the main window is shown
    EXPECT_TRUE(splash->PictureFile().isEmpty());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(splash->pos(), QPoint((screen.width() - splash->width()) / 2, (screen.height() - splash->height()) / 2));
    test::SaveScreenshot(splash.data(), QStringLiteral("splash_drawn"));

    // Not a blank box: the icon's colours in the upper half, the name's pixels below it, and
    // the name is drawn (another name gives another picture).
    const QImage shown = splash->grab().toImage();
    // The shown splash differs from the picture drawn with an empty name, and two names give two
    // pictures, so the name is really drawn.
    const QImage plain = TfrmCLSplashForm::DrawnPicture(QString()).toImage();
    const QImage other = TfrmCLSplashForm::DrawnPicture(QStringLiteral("Other")).toImage();
    EXPECT_NE(shown, plain);
    EXPECT_NE(TfrmCLSplashForm::DrawnPicture(QStringLiteral("Velmaro")).toImage(), other);
    QSet<QRgb> iconColours;
    // Samples the middle third across, from row 30 to half the height; more than three distinct
    // colours there rules out a flat fill.
    for (int y = 30; y < shown.height() / 2; ++y)
        for (int x = shown.width() / 3; x < 2 * shown.width() / 3; ++x)
            iconColours.insert(shown.pixel(x, y));
    EXPECT_GT(iconColours.size(), 3);
    splash->close();
    // Closing deletes the splash, so the QPointer becomes null within 5 s.
    ASSERT_TRUE(test::WaitFor([&] { return splash.isNull(); }, 5000));
}

TEST_F(PicturesTest, UpdateLogoSetsTheDialogSize)
{
    TCLMultiLangData lang;
    TCLEngine engine(CLSettings(), lang);
    {
        TfrmCLUpdateForm without(engine, nullptr);
        // Without update.png the dialog is 373 wide and 65 pixels shorter than 325.
        EXPECT_EQ(without.size(), QSize(373, 325 - 65));
    }
    Picture(FFolder + QStringLiteral("/res/images/update.png"), 400, 80);
    TfrmCLUpdateForm with(engine, nullptr);
    // A 400 by 80 logo sets the width to 400 and the height to 325 - 65 + 80 = 340, with an 80
    // pixel logo panel.
    EXPECT_EQ(with.size(), QSize(400, 325 - 65 + 80));
    EXPECT_EQ(with.pnLogo->height(), 80);
}

// The about dialog's logo: a picture sets the dialog's width and the logo panel's height;
// without a usable one the panel goes and the dialog is 65 pixels shorter than designed.
struct TAboutLogo {
    // Also the test name suffix and part of the screenshot's name.
    const char *Name;
    std::function<void(const QString &strFile)> Make; // writes res/images/about.png, or not
    // Expected dialog size.
    QSize Dialog;
    // Whether the logo panel is visible and its pixmap loaded.
    bool Logo;
};

class AboutLogo : public PicturesTest, public ::testing::WithParamInterface<TAboutLogo> {};

TEST_P(AboutLogo, PictureSetsTheLayout)
{
    const TAboutLogo &c = GetParam();
    const QString file = FFolder + QStringLiteral("/res/images/about.png");
    // The folder exists in every case, so only the file itself differs between cases.
    QDir().mkpath(QFileInfo(file).absolutePath());
    c.Make(file);
    TCLMultiLangData lang;
    TCLEngine engine(CLSettings(), lang);
    TfrmCLAboutForm about(engine, nullptr);
    about.show();
    // Sizes are checked once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.size(), c.Dialog);
    EXPECT_EQ(about.pnLogo->isVisible(), c.Logo);
    EXPECT_EQ(!about.imgLogo->pixmap().isNull(), c.Logo);
    if (c.Logo) {
        // The panel's height is the dialog's height less 262 - 65 = 197; for "taller", 287 - 197 =
        // 90, the picture's height.
        EXPECT_EQ(about.pnLogo->height(), c.Dialog.height() - (262 - 65));
    }
    EXPECT_FALSE(test::SaveScreenshot(&about, QStringLiteral("about_") + QString::fromLatin1(c.Name)).isEmpty());

    // Escape ends the dialog as its OK button does.
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(
    PicturesTest, AboutLogo,
    ::testing::Values(
        TAboutLogo{"shipped",
                   [](const QString &f) {
                       // Copies the shipped logo from the source tree, which gives the designed
                       // 373 by 262.
                       ASSERT_TRUE(QFile::copy(test::SourceDir() + QStringLiteral("/data/res/images/about.png"), f));
                   },
                   QSize(373, 262), true},
        TAboutLogo{"taller", [](const QString &f) { Picture(f, 420, 90); }, QSize(420, 262 - 65 + 90), true},
        TAboutLogo{"none", [](const QString &) {}, QSize(373, 262 - 65), false},
        TAboutLogo{"unreadable",
                   [](const QString &f) {
                       // A file that exists but holds text loads as no picture, so the layout is
                       // the one without a logo.
                       QFile out(f);
                       ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                       out.write("not a picture");
                   },
                   QSize(373, 262 - 65), false}),
    [](const ::testing::TestParamInfo<TAboutLogo> &info) { return std::string(info.param.Name); });

} // namespace
} // namespace velmaro
