// The program's own pages in the real main window: they take the skin's colours (also when the
// skin changes while a page is shown) and a song's title stays readable at the window's
// smallest size, in English and German.
#include "QtPrinters.h"

#include "MainWindowFixture.h"

#include "EventWait.h"
#include "MediaTools.h"
#include "Screenshots.h"
#include "TestEnv.h"

#include "gui/browse/PlayerFrame.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace velmaro::test {
namespace {

const QString KArtist = QStringLiteral("Vela Norin");

// Songs whose titles ("artist - title") run from short to far beyond what two lines hold;
// one is in capitals (the widest letters) and one in German.
const char *const KSongs[][2] = {
    {"pgSkinAAA01", "Morning"},
    {"pgSkinAAA02", "Lanterns Over the Quiet Harbour Town"},
    {"pgSkinAAA03", "Midnight Train to Somewhere (Official Video) II"},
    {"pgSkinAAA04", "WHEN WE WERE WILD AND WONDERFUL MMXX WORLD MIX"},
    {"pgSkinAAA05", "\xc3\x9c" "ber die Br\xc3\xbc" "cke der Tr\xc3\xa4ume im Gro\xc3\x9fstadtl\xc3\xa4rm"},
    {"pgSkinAAA06", "A Very Long Title That Goes On and On Past Any Sensible Length for a Song Name, With a Subtitle, "
                    "a Featured Guest List and Three Remixes (Extended Club Mix 2024)"},
};
// A category name of 59 characters and one far longer.
const QString KLongCategory = QStringLiteral("Rhythm and Blues, Soul and Funk of the Seventies and Eighty");
const QString KLongerCategory =
    QStringLiteral("Songs for Long Evenings, Rainy Afternoons, Night Drives, Quiet Mornings, Busy Kitchens, Slow Sundays "
                   "and Everything Else There Is");

// Colours as the page reports them.
const QString KDefaultBackground = QStringLiteral("rgb(245, 246, 250)");
const QString KDefaultText = QStringLiteral("rgb(31, 36, 48)");
const QString KMidnightBackground = QStringLiteral("rgb(27, 31, 36)");
const QString KMidnightText = QStringLiteral("rgb(215, 221, 229)");

bool CopyTree(const QString &strFrom, const QString &strTo)
{
    QDirIterator it(strFrom, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = QDir(strTo).filePath(QDir(strFrom).relativeFilePath(from));
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        if (!QFile::copy(from, to))
            return false;
    }
    return true;
}

// A check run in the page: every element of the selector whose text has up to 60 characters
// shows it whole (every line of it inside the element's box, nothing cut off); one of more
// than 120 is cut off. None takes more than iMaxLines lines, and the link around it (or in it) carries
// the whole text as its title. Returns the faults found.
QString TextFitScript(const QString &strSelector, int iMaxLines)
{
    return QStringLiteral(
               "(function () { var faults = [];"
               " document.querySelectorAll('%1').forEach(function (e) {"
               "  var text = e.textContent.trim(), box = e.getBoundingClientRect();"
               "  var range = document.createRange(); range.selectNodeContents(e);"
               "  var hidden = Array.from(range.getClientRects()).some(function (r) {"
               "   return r.width > 0 && (r.bottom > box.bottom + 1 || r.right > box.right + 1 || r.left < box.left - 1); });"
               "  var lines = Math.round(box.height / parseFloat(getComputedStyle(e).lineHeight));"
               "  if (text.length <= 60 && hidden) { faults.push('cut: ' + text); }"
               "  if (text.length > 120 && !hidden) { faults.push('not cut: ' + text); }"
               "  if (lines > %2) { faults.push(lines + ' lines: ' + text); }"
               "  var link = e.closest('a') || e.querySelector('a');"
               "  if (!link || link.getAttribute('title') !== text) { faults.push('no whole title: ' + text); }"
               " });"
               " return faults.join('\\n'); })()")
        .arg(strSelector)
        .arg(iMaxLines);
}

class PageSkin : public MainWindowTest {
protected:
    static void SetUpTestSuite()
    {
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        static int suite = 0;
        ++suite;
        const QString root = IsolatedRoot() + QStringLiteral("/pageskin%1").arg(suite);
        const QString data = root + QStringLiteral("/site-data");
        QDir().mkpath(data);
        QByteArray catalog = "# id\ttitle\tartist\tduration\tviews\tmedia\tcategory\n";
        for (const auto &song : KSongs)
            catalog += QByteArray(song[0]) + '\t' + song[1] + '\t' + KArtist.toUtf8() + "\t3:05\t120000\tc2\t1\n";
        // Two songs of the site's usual catalogue, so that other words find something too.
        catalog += "pgSkinBBB01\tOther Song\tSomeone Else\t2:00\t5000\tc2\t0\n";
        QFile catalogFile(data + QStringLiteral("/catalog.tsv")), categories(data + QStringLiteral("/categories.tsv"));
        if (!catalogFile.open(QIODevice::WriteOnly) || catalogFile.write(catalog) != catalog.size()
            || !categories.open(QIODevice::WriteOnly)
            || categories.write("# index\tname\n0\tPop\n1\tLong\n2\tLonger\n") <= 0) {
            FStartError = QStringLiteral("cannot write the site's catalogue");
            return;
        }
        catalogFile.close();
        categories.close();
        if (!StartSite({QStringLiteral("--data"), data, QStringLiteral("--per-page"), QStringLiteral("10"),
                        QStringLiteral("--log")}))
            return;
        FProgramFolder = root + QStringLiteral("/program");
        const QMap<QString, QString> extra{{QStringLiteral("c_1_name"), KLongCategory},
                                           {QStringLiteral("c_2_name"), KLongerCategory}};
        if (const ::testing::AssertionResult made = MakeSiteProgramFolder(*FSite, FProgramFolder, {}, extra); !made)
            FStartError = QString::fromUtf8(made.message());
        else if (!CopyTree(QDir(BinDir()).filePath(QStringLiteral("skins")), FProgramFolder + QStringLiteral("/skins")))
            FStartError = QStringLiteral("program folder: the skins were not copied");
        qputenv("VELMARO_PROGRAM_DIR", FProgramFolder.toLocal8Bit());
        qputenv("VELMARO_USER_DATA_DIR", (root + QStringLiteral("/user")).toLocal8Bit());
    }

    QString Colour(QWebEngineView *view, const QString &strSelector, const char *property)
    {
        return RunJs(view, QStringLiteral("(function () { var e = document.querySelector('%1');"
                                          " return e ? getComputedStyle(e)['%2'] : 'missing'; })()")
                               .arg(strSelector, QLatin1String(property)))
            .toString();
    }

    // A picture of the window once the page in view has drawn two frames and the picture of
    // view stops changing: the engine hands its frames over a little late.
    QString Screenshot(QWebEngineView *view, const QString &strName)
    {
        RunJs(view, QStringLiteral("window.drawn = false; requestAnimationFrame(function () {"
                                   " requestAnimationFrame(function () { window.drawn = true; }); }); true"));
        WaitFor([&] { return RunJs(view, QStringLiteral("window.drawn === true")).toBool(); }, 5000);
        SettledGrab(view);
        return SaveScreenshot(Window.get(), strName);
    }

    // What view shows once its picture stops changing (a skin switch repaints it a little
    // after the switch).
    static QImage SettledGrab(QWebEngineView *view)
    {
        QImage last = view->grab().toImage();
        for (int i = 0; i < 20; ++i) {
            PumpEvents(100);
            const QImage now = view->grab().toImage();
            if (now == last)
                break;
            last = now;
        }
        return last;
    }

    // Waits for the page's colours (its skin style sheet arrives after the page itself).
    bool WaitForColours(QWebEngineView *view, const QString &strBackground, const QString &strText)
    {
        const bool ok = WaitFor([&] {
            return Colour(view, QStringLiteral("body"), "backgroundColor") == strBackground
                && Colour(view, QStringLiteral("body"), "color") == strText;
        }, 10000);
        if (!ok)
            ADD_FAILURE() << Colour(view, QStringLiteral("body"), "backgroundColor").toStdString() << " "
                          << Colour(view, QStringLiteral("body"), "color").toStdString() << " "
                          << RunJs(view, QStringLiteral("Array.from(document.styleSheets).map(function (s) {"
                                                        " return s.href + ' ' + (s.cssRules[0] ? s.cssRules[0].cssText.substr(0, 60) : ''); }).join(' | ')"))
                                 .toString().toStdString();
        return ok;
    }
};

TEST_F(PageSkin, PagesTakeTheSkinAndTitlesStayWholeAtTheSmallestWindow)
{
    ShowWindow();
    TfrmCenterView *center = Window->frmCenterView;
    const struct {
        const char *language, *skin;
        QString background, text;
    } cases[] = {
        {"English", "Default", KDefaultBackground, KDefaultText},
        {"German", "Default", KDefaultBackground, KDefaultText},
        {"English", "Midnight", KMidnightBackground, KMidnightText},
        {"German", "Midnight", KMidnightBackground, KMidnightText},
    };
    for (const auto &c : cases) {
        const QString name = QStringLiteral("%1_%2").arg(QLatin1String(c.skin), QLatin1String(c.language)).toLower();
        SCOPED_TRACE(name.toStdString());
        Engine->SetSkin(QLatin1String(c.skin));
        Engine->SetLanguage(QLatin1String(c.language));
        ASSERT_EQ(Engine->Skin(), QLatin1String(c.skin));
        ASSERT_EQ(Engine->Language(), QLatin1String(c.language));
        Window->resize(Window->minimumSize());
        ASSERT_EQ(Window->size(), QSize(890, 600));

        center->ShowWelcome();
        ASSERT_TRUE(WaitForPage(center->wbMain, TfrmCenterView::KWelcomePage));
        EXPECT_TRUE(WaitForColours(center->wbMain, c.background, c.text));
        EXPECT_FALSE(Screenshot(center->wbMain, QStringLiteral("pages_welcome_") + name).isEmpty());

        TypeKeywordAndEnter(KArtist);
        ASSERT_TRUE(WaitForPage(center->wbMain, TfrmCenterView::KContentPage));
        EXPECT_TRUE(WaitForColours(center->wbMain, c.background, c.text));
        ASSERT_EQ(RunJs(center->wbMain, QStringLiteral("document.querySelectorAll('.entry').length")).toInt(),
                  int(std::size(KSongs)));
        // The minimum size, the default one (taller, as wide) and a wide window, where the
        // row is one line and the buttons show their labels.
        for (const QSize size : {QSize(890, 600), QSize(890, 760), QSize(1300, 760)}) {
            Window->resize(size);
            EXPECT_TRUE(WaitFor([&] {
                return RunJs(center->wbMain, QStringLiteral("window.innerWidth")).toInt() == center->wbMain->width();
            }, 5000));
            EXPECT_EQ(RunJs(center->wbMain, TextFitScript(QStringLiteral(".entry .title"), 2)).toString(),
                      QString())
                << size.height();
            // Every button keeps its label, or shows its picture alone with the label as its
            // tooltip and accessible name; nothing of it is cut off.
            EXPECT_EQ(RunJs(center->wbMain, QStringLiteral(
                "(function () { var faults = [];"
                " document.querySelectorAll('.entry .btn').forEach(function (b) {"
                "  var label = b.querySelector('.label'), shown = label && label.getClientRects().length > 0;"
                "  var name = b.getAttribute('aria-label') || '';"
                "  if (!name || b.title !== name || (label && label.textContent !== name)) faults.push('name: ' + b.id);"
                "  if (b.scrollWidth > b.clientWidth + 1) faults.push('cut: ' + b.id);"
                "  if (!shown && b.getBoundingClientRect().width > 40) faults.push('wide without label: ' + b.id);"
                " });"
                " return faults.join('\\n'); })()")).toString(),
                      QString());
            if (size.width() > 1000) {
                EXPECT_TRUE(RunJs(center->wbMain, QStringLiteral("document.querySelector('#download0 .label').getClientRects().length > 0")).toBool());
                if (QLatin1String(c.skin) == QLatin1String("Default")) {
                    EXPECT_FALSE(Screenshot(center->wbMain, QStringLiteral("pages_result_wide_") + name).isEmpty());
                }
            }
        }
        Window->resize(890, 600);
        EXPECT_FALSE(Screenshot(center->wbMain, QStringLiteral("pages_result_") + name).isEmpty());

        center->ShowCategory();
        ASSERT_TRUE(WaitForPage(center->wbCategory, TfrmCenterView::KContentPage));
        EXPECT_TRUE(WaitForColours(center->wbCategory, c.background, c.text));
        EXPECT_EQ(RunJs(center->wbCategory, TextFitScript(QStringLiteral(".cat .name"), 3)).toString(),
                  QString());
        EXPECT_FALSE(Screenshot(center->wbCategory, QStringLiteral("pages_category_") + name).isEmpty());

        ASSERT_TRUE(ClickElement(center->wbCategory, QStringLiteral("a.cat[href*=\"CATEGORYID=1&\"]")));
        ASSERT_TRUE(WaitFor([&] {
            return center->ShownKind(center->wbCategory) == TfrmCenterView::KContentPage
                && RunJs(center->wbCategory, QStringLiteral("document.querySelectorAll('ol.keywords a').length")).toInt() > 0;
        }, 30000));
        EXPECT_TRUE(WaitForColours(center->wbCategory, c.background, c.text));
        EXPECT_EQ(RunJs(center->wbCategory, TextFitScript(QStringLiteral("ol.keywords .name"), 2)).toString(),
                  QString());
        EXPECT_FALSE(Screenshot(center->wbCategory, QStringLiteral("pages_keywords_") + name).isEmpty());
        center->SetActivePage(center->tsResult);
    }
}

TEST_F(PageSkin, LiveSkinSwitchRecoloursTheShownPageWithoutANewFetch)
{
    ShowWindow();
    TfrmCenterView *center = Window->frmCenterView;
    QWebEngineView *view = center->wbMain;
    TypeKeywordAndEnter(KArtist);
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    ASSERT_TRUE(WaitForColours(view, KDefaultBackground, KDefaultText));
    // The song playing stays marked: the page is the same one, not a new one.
    RunJs(view, QStringLiteral("ShowIcon(1)"));

    // The player page comes a little after the window's first page.
    ASSERT_TRUE(WaitFor([&] { return Window->frmPlayerFrame->IsPageReady(); }, 15000));
    QWebEngineView *player = Window->frmPlayerFrame->findChild<QWebEngineView *>(QStringLiteral("FlashPlayer"));
    ASSERT_NE(player, nullptr);

    QWebEngineView *cover = center->findChild<QWebEngineView *>(QStringLiteral("wbMainLoading"));
    ASSERT_NE(cover, nullptr);

    QSignalSpy loads(view->page(), &QWebEnginePage::loadStarted);
    QSignalSpy coverLoads(cover->page(), &QWebEnginePage::loadStarted);
    QSignalSpy playerLoads(player->page(), &QWebEnginePage::loadStarted);
    const int siteRequests = FSite->ErrorOutput().count(u'\n');
    for (const auto &[skin, background, text, muted, playerBackground] :
         {std::tuple{"Midnight", KMidnightBackground, KMidnightText, QStringLiteral("rgb(139, 148, 158)"), "#14171b"},
          std::tuple{"Default", KDefaultBackground, KDefaultText, QStringLiteral("rgb(108, 115, 132)"), "#1f2430"}}) {
        SCOPED_TRACE(skin);
        Engine->SetSkin(QLatin1String(skin));
        EXPECT_TRUE(WaitForColours(view, background, text));
        EXPECT_EQ(Colour(view, QStringLiteral(".entry .title a"), "color"), text);
        EXPECT_TRUE(RunJs(view, QStringLiteral("document.getElementById('entry1').classList.contains('playing')")).toBool());
        // So does the loading page, which stays loaded under the result page.
        EXPECT_TRUE(WaitForColours(cover, background, muted));
        // The player's page follows too.
        EXPECT_TRUE(WaitFor([&] {
            return RunJs(player, QStringLiteral("getComputedStyle(document.body).getPropertyValue('--player-bg').trim()"))
                       .toString()
                == QLatin1String(playerBackground);
        }, 10000));
    }
    EXPECT_EQ(loads.size(), 0);
    EXPECT_EQ(playerLoads.size(), 0);
    EXPECT_EQ(coverLoads.size(), 0);
    EXPECT_EQ(FSite->ErrorOutput().count(u'\n'), siteRequests);

    // A page shown after the switch has the skin's colours from the start.
    Engine->SetSkin(QStringLiteral("Midnight"));
    TypeKeywordAndEnter(QStringLiteral("Other Song"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    EXPECT_TRUE(WaitForColours(view, KMidnightBackground, KMidnightText));

    // The site's own page keeps the site's look.
    center->ShowHotSongs();
    ASSERT_TRUE(WaitForPage(center->wbHome, TfrmCenterView::KWebPage));
    const QString background = Colour(center->wbHome, QStringLiteral("body"), "backgroundColor");
    EXPECT_NE(background, KMidnightBackground);
    EXPECT_NE(Colour(center->wbHome, QStringLiteral("body"), "color"), KMidnightText);
    EXPECT_EQ(center->wbHome->page()->backgroundColor(), QColor(Qt::white));
}

} // namespace
} // namespace velmaro::test
