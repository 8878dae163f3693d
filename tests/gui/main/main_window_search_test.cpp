// Searching and browsing in the real main window, offscreen, with the real web engine against
// the stand-in site: keywords typed and Entered, real clicks and key presses on real links.
#include "QtPrinters.h"

#include "MainWindowFixture.h"

#include "EventWait.h"
#include "Screenshots.h"
#include "SiteProcess.h"

#include "gui/browse/SearchFrame.h"
#include "gui/download/DownloadRelay.h"
#include "gui/download/PrepareDownloadDialog.h"
#include "core/song/CurrentInfo.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace velmaro::test {
namespace {

QStringList SongsOf(const QString &strArtist)
{
    QStringList titles;
    for (const SiteSong &song : ReadSiteCatalog()) {
        if (song.FArtist == strArtist)
            titles.append(song.VideoTitle());
    }
    return titles;
}

QStringList EntryTitles(QWebEngineView *view)
{
    return MainWindowTest::RunJs(view, QStringLiteral(
        "Array.from(document.querySelectorAll('.entry .title a')).map(function(a){return a.textContent;})"))
        .toStringList();
}

class MainWindowSearch : public MainWindowTest {};

TEST_F(MainWindowSearch, TypedKeywordAndEnterShowsTheSitesSongs)
{
    ShowWindow();
    QWebEngineView *view = Window->frmCenterView->wbMain;
    // The news of the information address (the welcome page's query) come in after the page.
    const QString info = FSite->Url(QStringLiteral("/info"));
    EXPECT_TRUE(WaitFor([&] {
        return RunJs(view, QStringLiteral("(function () { var f = document.querySelector('.news iframe');"
                                          " return f && !document.getElementById('offline') ? f.src : ''; })()"))
            .toString().startsWith(info);
    }, 10000)) << info.toStdString();
    EXPECT_FALSE(SaveScreenshot(Window.get(), QStringLiteral("main-welcome")).isEmpty());
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));

    const QStringList shown = EntryTitles(view);
    const QStringList songs = SongsOf(QStringLiteral("Mira Lane"));
    ASSERT_EQ(shown.size(), 3);  // the site's page size
    for (const QString &title : shown)
        EXPECT_TRUE(songs.contains(title)) << title.toStdString();
    EXPECT_EQ(RunJs(view, QStringLiteral("document.querySelector('.key').textContent")).toString(),
              QStringLiteral("Mira Lane"));
    EXPECT_EQ(Window->CurrentInfo().Keyword, QStringLiteral("Mira Lane"));
    EXPECT_EQ(Window->frmSearchFrame->cbKeyword->itemText(0), QStringLiteral("Mira Lane"));
    EXPECT_TRUE(Prompt.Keys.isEmpty()) << Prompt.Keys.join(u',').toStdString();
    EXPECT_FALSE(SaveScreenshot(Window.get(), QStringLiteral("main-results")).isEmpty());
}

// Each song of the result page shows its video's picture, loaded from the site the page allows
// pictures from.
TEST_F(MainWindowSearch, ResultRowsShowTheSitesThumbnails)
{
    ShowWindow();
    QWebEngineView *view = Window->frmCenterView->wbMain;
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    const QString loaded = QStringLiteral(
        "Array.from(document.querySelectorAll('.entry')).map(function(e){ var i = e.querySelector('img.thumb');"
        " return i && i.complete && i.naturalWidth > 0 ? i.naturalWidth + 'x' + i.naturalHeight + ' ' + i.src : ''; })");
    QStringList pictures;
    EXPECT_TRUE(WaitFor([&] {
        pictures = RunJs(view, loaded).toStringList();
        return pictures.size() == 3 && !pictures.contains(QString());
    }, 10000)) << pictures.join(u'|').toStdString();
    for (const QString &picture : std::as_const(pictures)) {
        EXPECT_TRUE(picture.contains(u' ' + FSite->Url(QStringLiteral("/thumbs/")))) << picture.toStdString();
        // The site's pictures are 16:9.
        const QStringList size = picture.section(u' ', 0, 0).split(u'x');
        ASSERT_EQ(size.size(), 2);
        EXPECT_EQ(size.at(0).toInt() * 9, size.at(1).toInt() * 16) << picture.toStdString();
    }
    // The pictures reach the widget a little after they loaded: wait (bounded) for a frame of
    // the view that shows them (the site's pictures are far more colourful than the page).
    const auto colourful = [view] {
        const QImage image = view->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.hsvSaturation() > 160 && c.value() > 80;
            }
        return count;
    };
    WaitFor([&] {
        view->update();
        return colourful() > 4000;
    }, 10000);
    EXPECT_FALSE(SaveScreenshot(view, QStringLiteral("main-results-thumbnails")).isEmpty());
}

TEST_F(MainWindowSearch, EmptyKeywordAndTheHintAreRefused)
{
    ShowWindow();
    // The box shows its grey hint until it gets the focus; searching for it is refused.
    Window->btnSearchNow->click();
    EXPECT_EQ(Prompt.Keys.size(), 1);
    TypeKeywordAndEnter(QString());
    EXPECT_EQ(Prompt.Keys, QStringList({QStringLiteral("MsgBox.NoEnterKeyword"), QStringLiteral("MsgBox.NoEnterKeyword")}));
    EXPECT_EQ(Window->frmCenterView->PageKind(Window->frmCenterView->wbMain), TfrmCenterView::KWelcomePage);
}

TEST_F(MainWindowSearch, PageLinkAndCategoryKeywordListSearchRoundTrip)
{
    ShowWindow();
    TfrmCenterView *center = Window->frmCenterView;
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(center->wbMain, TfrmCenterView::KContentPage));
    const QStringList first = EntryTitles(center->wbMain);

    // Page 2 by a click on its link.
    ASSERT_TRUE(ClickElement(center->wbMain, QStringLiteral("nav.pages a[href$=\"PAGE=2\"]")));
    ASSERT_TRUE(WaitFor([&] { return Window->CurrentInfo().Page == 2; }, 10000));
    ASSERT_TRUE(WaitForPage(center->wbMain, TfrmCenterView::KContentPage));
    const QStringList second = EntryTitles(center->wbMain);
    ASSERT_FALSE(second.isEmpty());
    for (const QString &title : second)
        EXPECT_FALSE(first.contains(title)) << title.toStdString();
    EXPECT_EQ(RunJs(center->wbMain, QStringLiteral("document.querySelector('nav.pages span:not(:empty)').textContent")).toString(),
              QStringLiteral("2"));

    // Categories → one category's chart → a keyword of it → its search.
    Window->actCategory->trigger();
    ASSERT_TRUE(WaitForPage(center->wbCategory, TfrmCenterView::KContentPage));
    EXPECT_EQ(center->pcMain->currentWidget(), center->tsCategory);
    EXPECT_FALSE(SaveScreenshot(Window.get(), QStringLiteral("main-categories")).isEmpty());
    ASSERT_TRUE(ClickElement(center->wbCategory, QStringLiteral("a.cat")));
    ASSERT_TRUE(WaitFor([&] { return RunJs(center->wbCategory, QStringLiteral("document.querySelectorAll('ol.keywords a').length")).toInt() > 0; }, 20000));
    // The engine paints the new page a moment after its script sees it.
    PumpEvents(500);
    EXPECT_FALSE(SaveScreenshot(Window.get(), QStringLiteral("main-keyword-list")).isEmpty());
    const QString keyword = RunJs(center->wbCategory, QStringLiteral("document.querySelector('ol.keywords a').textContent")).toString();
    ASSERT_FALSE(keyword.isEmpty());
    ASSERT_TRUE(ClickElement(center->wbCategory, QStringLiteral("ol.keywords a")));
    ASSERT_TRUE(WaitFor([&] { return Window->CurrentInfo().Keyword == keyword; }, 10000));
    ASSERT_TRUE(WaitForPage(center->wbMain, TfrmCenterView::KContentPage));
    EXPECT_EQ(center->pcMain->currentWidget(), center->tsResult);
    EXPECT_EQ(Window->frmSearchFrame->Keyword(), keyword);
    EXPECT_EQ(RunJs(center->wbMain, QStringLiteral("document.querySelector('.key').textContent")).toString(), keyword);
    EXPECT_FALSE(EntryTitles(center->wbMain).isEmpty());
}

TEST_F(MainWindowSearch, HotSongsPageLinksSearchAndDownload)
{
    ShowWindow();
    TfrmCenterView *center = Window->frmCenterView;
    Window->actHotSongs->trigger();
    EXPECT_EQ(center->pcMain->currentWidget(), center->tsHome);
    ASSERT_TRUE(WaitForPage(center->wbHome, TfrmCenterView::KWebPage))
        << "loading " << center->wbHome->page()->isLoading() << " at "
        << center->wbHome->url().toString().toStdString() << " asked " << int(center->PageKind(center->wbHome));
    EXPECT_TRUE(center->wbHome->url().toString().startsWith(FSite->Url(QStringLiteral("/hot"))))
        << center->wbHome->url().toString().toStdString();
    QSignalSpy actions(Window.get(), &TfrmMain::OnUrlAction);
    QSignalSpy links(center, &TfrmCenterView::OnActionLink);
    // The download dialog that the link opens is cancelled at once: this test is about links.
    ASSERT_NE(Window->Downloads(), nullptr);
    Window->Downloads()->RunDialog = [](TfrmPrepareDownload &) { return int(QDialog::Rejected); };

    // A song's download link of the site's own page reaches the window with its song. The
    // view has just come to the front: let it take its size and paint before clicking.
    ASSERT_TRUE(WaitFor([&] { return RunJs(center->wbHome, QStringLiteral("document.querySelectorAll('a[href^=\"zoz:ACTION=Download\"]').length")).toInt() > 0; }, 10000));
    SaveScreenshot(Window.get(), QStringLiteral("main-hot-songs"));
    const QString id = RunJs(center->wbHome, QStringLiteral("document.querySelector('a[href^=\"zoz:ACTION=Download\"]').getAttribute('href').match(/ID=([^&]*)/)[1]")).toString();
    ASSERT_TRUE(ClickElement(center->wbHome, QStringLiteral("a[href^=\"zoz:ACTION=Download\"]")));
    ASSERT_TRUE(WaitFor([&] { return actions.size() == 1; }, 10000))
        << links.size() << " links; focus on "
        << RunJs(center->wbHome, QStringLiteral("document.activeElement ? document.activeElement.outerHTML : ''")).toString().toStdString()
        << " at " << center->wbHome->url().toString().toStdString();
    EXPECT_EQ(actions.first().first().value<TUrlInfo>().Action, UA_DOWNLOAD);
    EXPECT_EQ(actions.first().first().value<TUrlInfo>().Id, id);

    // Its search link searches, in the result tab.
    ASSERT_TRUE(ClickElement(center->wbHome, QStringLiteral("a[href^=\"zoz:ACTION=Search\"]")));
    ASSERT_TRUE(WaitFor([&] { return actions.size() == 2; }, 10000));
    EXPECT_EQ(actions.last().first().value<TUrlInfo>().Action, UA_SEARCH);
    ASSERT_TRUE(WaitForPage(center->wbMain, TfrmCenterView::KContentPage));
    EXPECT_EQ(center->pcMain->currentWidget(), center->tsResult);
    EXPECT_FALSE(EntryTitles(center->wbMain).isEmpty());
    EXPECT_EQ(Window->frmSearchFrame->Keyword(), Window->CurrentInfo().Keyword);
}

TEST_F(MainWindowSearch, ClickedLinksRouteOrNavigate)
{
    ShowWindow();
    QWebEngineView *view = Window->frmCenterView->wbMain;
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    QSignalSpy actions(Window.get(), &TfrmMain::OnUrlAction);
    QSignalSpy links(Window->frmCenterView, &TfrmCenterView::OnActionLink);

    // A song's Play link reaches the routing with its song.
    const QString id = RunJs(view, QStringLiteral("document.querySelector('#entry1 a.btn').href.match(/ID=([^&]*)/)[1]")).toString();
    ASSERT_TRUE(ClickElement(view, QStringLiteral("#entry1 a.btn")));
    ASSERT_TRUE(WaitFor([&] { return actions.size() == 1; }, 10000));
    const auto info = actions.first().first().value<TUrlInfo>();
    EXPECT_EQ(info.Action, UA_PLAY);
    EXPECT_EQ(info.Id, id);
    EXPECT_EQ(info.PId, 1);
    EXPECT_EQ(Window->CurrentInfo().PID, 1);
    EXPECT_EQ(EntryTitles(view).value(1), info.Title);
    // The page marks the entry being played.
    EXPECT_TRUE(WaitFor([&] { return RunJs(view, QStringLiteral("document.getElementById('entry1').classList.contains('playing')")).toBool(); }, 5000));

    // An action this program does not know is left to the engine, which shows nothing new.
    RunJs(view, QStringLiteral("var a=document.createElement('a'); a.id='unknown'; a.href='zoz:ACTION=Nothing';"
                               "a.textContent='unknown'; document.body.prepend(a); true"));
    ASSERT_TRUE(ClickElement(view, QStringLiteral("#unknown")));
    ASSERT_TRUE(WaitFor([&] { return links.size() == 2; }, 10000));
    EXPECT_FALSE(links.last().at(1).toBool());
    PumpEvents(300);
    EXPECT_EQ(actions.size(), 1);
    EXPECT_EQ(Window->frmCenterView->PageKind(view), TfrmCenterView::KContentPage);

    // An ordinary address in a page navigates as usual.
    const QString hot = FSite->Url(QStringLiteral("/hot"));
    RunJs(view, QStringLiteral("var a=document.createElement('a'); a.id='plain'; a.href='%1';"
                               "a.textContent='plain'; document.body.prepend(a); true").arg(hot));
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    ASSERT_TRUE(ClickElement(view, QStringLiteral("#plain")));
    ASSERT_TRUE(WaitFor([&] { return view->url().toString() == hot && !loaded.isEmpty(); }, 15000));
    EXPECT_EQ(links.size(), 2);
}

TEST_F(MainWindowSearch, BrowserIsNoGeneralWebBrowser)
{
    ShowWindow();
    QWebEngineView *view = Window->frmCenterView->wbMain;
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    QWidget *target = view->focusProxy();
    ASSERT_NE(target, nullptr);
    QSignalSpy started(view, &QWebEngineView::loadStarted);
    const QUrl shown = view->url();

    // F5 (reload) and Backspace (back) do nothing; the right button opens no menu.
    target->setFocus();
    QTest::keyClick(target, Qt::Key_F5);
    QTest::keyClick(target, Qt::Key_Backspace);
    QTest::mouseClick(target, Qt::RightButton, {}, QPoint(300, 100));
    PumpEvents(500);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(view->url(), shown);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(Window->frmCenterView->ShownKind(view), TfrmCenterView::KContentPage);
}

TEST_F(MainWindowSearch, KeyboardAloneTypeEnterTabToPlayEnter)
{
    ShowWindow();
    QWebEngineView *view = Window->frmCenterView->wbMain;
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    QSignalSpy actions(Window.get(), &TfrmMain::OnUrlAction);

    // Tab from the keyword box through the window's controls into the page, then through
    // its links up to the first Play button.
    QWidget *focused = nullptr;
    bool reached = false;
    for (int i = 0; i < 40 && !reached; ++i) {
        focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Tab);
        PumpEvents(30);
        reached = view->hasFocus() || (view->focusProxy() && view->focusProxy()->hasFocus())
            ? RunJs(view, QStringLiteral("(document.activeElement && document.activeElement.classList.contains('btn')"
                                         " && !document.activeElement.classList.contains('dl')) === true")).toBool()
            : false;
    }
    ASSERT_TRUE(reached) << "the Tab key never reached a Play link";
    const QString href = RunJs(view, QStringLiteral("document.activeElement.getAttribute('href')")).toString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return actions.size() == 1; }, 10000));
    const auto info = actions.first().first().value<TUrlInfo>();
    EXPECT_EQ(info.Action, UA_PLAY);
    EXPECT_TRUE(href.contains(QStringLiteral("ID=") + info.Id)) << href.toStdString();
}

TEST_F(MainWindowSearch, AdvancedPanelSearchesForTheEditionAlone)
{
    ShowWindow();
    // From the keyboard, as a person without a mouse would.
    Window->cbAdvanceOptions->setFocus();
    QTest::keyClick(Window->cbAdvanceOptions, Qt::Key_Space);
    // The panel slides in on its timer and ends at the top of its container.
    ASSERT_TRUE(WaitFor([&] { return Window->pnlAdv->isVisible() && Window->pnlAdv->y() == 0; }, 5000));
    EXPECT_FALSE(Window->cbAdvanceOptions->isChecked());
    EXPECT_FALSE(Window->tmrAdv->isActive());

    // Nothing filled in: refused.
    EXPECT_TRUE(Window->edtArtist->hasFocus());
    QTest::keyClick(Window->edtArtist, Qt::Key_Return);
    EXPECT_EQ(Prompt.Keys, QStringList{QStringLiteral("MsgBox.NoEnterAdvKeywords")});

    Window->cbbEdition->setFocus();
    QTest::keyClick(Window->cbbEdition, Qt::Key_Down);
    EXPECT_EQ(Window->cbbEdition->currentIndex(), 1);
    Window->btnAdvSearch->setFocus();
    QTest::keyClick(Window->btnAdvSearch, Qt::Key_Space);
    ASSERT_TRUE(WaitForPage(Window->frmCenterView->wbMain, TfrmCenterView::KContentPage));
    EXPECT_EQ(Window->frmSearchFrame->Keyword(), QStringLiteral("Advance Search:live edtion "));
    EXPECT_EQ(Window->CurrentInfo().Keyword, QStringLiteral("live edtion "));
    EXPECT_EQ(Window->frmSearchFrame->cbKeyword->itemText(0), QStringLiteral("Advance Search:live edtion "));

    // Unticking "Advanced" slides the panel away again.
    Window->cbAdv->setFocus();
    QTest::keyClick(Window->cbAdv, Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return !Window->pnlAdv->isVisible(); }, 5000));
    EXPECT_TRUE(Window->cbAdv->isChecked());
}

TEST_F(MainWindowSearch, FailedFetchSaysWhatFailedAndTheNextSearchWorks)
{
    ShowWindow();
    QWebEngineView *view = Window->frmCenterView->wbMain;
    TCLSettings &settings = Engine->Settings();
    const QString good = settings.GetSettingString(QStringLiteral("SearchKeyURL"));
    // Port 9 of the loopback: nothing listens there.
    const QString bad = QStringLiteral("http://127.0.0.1:9/results?search_query=");
    settings.SetSettingstring(QStringLiteral("SearchKeyURL"), bad);
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KMessagePage));
    const QString text = RunJs(view, QStringLiteral("document.body.innerText")).toString();
    EXPECT_TRUE(text.contains(bad + QStringLiteral("Mira+Lane&page=1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("did not answer"))) << text.toStdString();

    // An error status of the site is named too.
    settings.SetSettingstring(QStringLiteral("SearchKeyURL"), FSite->Url(QStringLiteral("/no-such-page?q=")));
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitFor([&] { return RunJs(view, QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("404")); }, 20000));

    settings.SetSettingstring(QStringLiteral("SearchKeyURL"), good);
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    EXPECT_EQ(EntryTitles(view).size(), 3);
}

TEST_F(MainWindowSearch, LoadingPageCoversASlowFetchAndTheFocusComesBack)
{
    ShowWindow();
    TfrmCenterView *center = Window->frmCenterView;
    QWebEngineView *view = center->wbMain;
    // Placing the tabs at the start makes another tab current for a moment: that must not
    // fetch the hot songs page, which nobody asked for.
    EXPECT_EQ(center->PageKind(center->wbHome), TfrmCenterView::KNoPage);
    EXPECT_TRUE(center->wbHome->url().isEmpty()) << center->wbHome->url().toString().toStdString();

    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));

    // The site now sends its pages slowly: page 2, asked for from the keyboard on the page's
    // own link, shows the loading page for a while.
    TCLSettings &settings = Engine->Settings();
    settings.SetSettingstring(QStringLiteral("SearchKeyURL"),
                              FSite->Url(QStringLiteral("/fault/slow-3000/results?search_query=")));
    view->setFocus();
    ASSERT_TRUE(RunJs(view, QStringLiteral("var a = document.querySelector('nav.pages a[href$=\"PAGE=2\"]');"
                                           " a.focus(); document.activeElement === a")).toBool());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return Window->CurrentInfo().Page == 2; }, 10000));

    EXPECT_EQ(center->ShownKind(view), TfrmCenterView::KLoadingPage);
    auto *cover = center->findChild<QWebEngineView *>(QStringLiteral("wbMainLoading"));
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_FALSE(view->isVisible());
    ASSERT_TRUE(WaitFor([&] { return RunJs(cover, QStringLiteral("document.title")).toString() == QStringLiteral("Loading"); }, 10000));
    PumpEvents(300);
    EXPECT_FALSE(SaveScreenshot(Window.get(), QStringLiteral("main-loading")).isEmpty());

    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(cover->isVisible());
    EXPECT_EQ(RunJs(view, QStringLiteral("document.querySelector('nav.pages span:not(:empty)').textContent")).toString(),
              QStringLiteral("2"));
    // The keyboard user is on the new page, not stranded on the hidden loading page.
    const QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == view || view->isAncestorOf(focus)) << (focus ? focus->metaObject()->className() : "none");
}

TEST_F(MainWindowSearch, PageWithAPictureThatNeverArrivesIsShownAllTheSame)
{
    // A result template with a picture from an address that sends nothing after its headers.
    const QString file = FProgramFolder + QStringLiteral("/res/result_en.html");
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray original = in.readAll();
    in.close();
    struct TRestore {
        QString File;
        QByteArray Text;
        ~TRestore()
        {
            QFile out(File);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(Text);
        }
    } restore{file, original};
    QByteArray stalled = original;
    stalled.replace("<main>", "<main><img alt=\"\" src=\"" + FSite->Url(QStringLiteral("/fault/stall/cover.png")).toUtf8() + "\">");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(stalled), stalled.size());
    out.close();

    ShowWindow();
    TfrmCenterView *center = Window->frmCenterView;
    QWebEngineView *view = center->wbMain;
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    // The page never ends loading, yet it comes out from under the loading page with its songs.
    ASSERT_TRUE(WaitFor([&] { return view->isVisible(); }, 10000));
    EXPECT_TRUE(view->page()->isLoading());
    auto *cover = center->findChild<QWebEngineView *>(QStringLiteral("wbMainLoading"));
    ASSERT_NE(cover, nullptr);
    EXPECT_FALSE(cover->isVisible());
    EXPECT_EQ(EntryTitles(view).size(), 3);
}

TEST_F(MainWindowSearch, KeywordIsShownAsTextNeverAsMarkup)
{
    ShowWindow();
    QWebEngineView *view = Window->frmCenterView->wbMain;
    const QString keyword = QStringLiteral("<b id=\"bold\">x</b><img src=\"nothing\" onerror=\"document.title='run'\">");
    TypeKeywordAndEnter(keyword);
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    EXPECT_EQ(RunJs(view, QStringLiteral("document.querySelector('.key').textContent")).toString(), keyword);
    EXPECT_FALSE(RunJs(view, QStringLiteral("document.getElementById('bold') !== null")).toBool());
    EXPECT_FALSE(RunJs(view, QStringLiteral("document.querySelectorAll('img').length > 0")).toBool());
    EXPECT_NE(RunJs(view, QStringLiteral("document.title")).toString(), QStringLiteral("run"));
}

TEST_F(MainWindowSearch, PageAboveTheEnginesTextLimitStillShows)
{
    // A result template padded past 2 MB: the page cannot go in as a text.
    const QString big = FProgramFolder + QStringLiteral("/res/result_big.html");
    QFile shipped(FProgramFolder + QStringLiteral("/res/result_en.html"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray text = shipped.readAll();
    text.replace("</body>", "<!-- " + QByteArray(3 * 1024 * 1024, 'x') + " --></body>");
    QFile out(big);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();
    Lang->SetProp(QStringLiteral("AppRes"), QString(), QStringLiteral("Tpl.ResultFile"), QStringLiteral("res/result_big.html"));

    ShowWindow();
    QWebEngineView *view = Window->frmCenterView->wbMain;
    TypeKeywordAndEnter(QStringLiteral("Mira Lane"));
    ASSERT_TRUE(WaitForPage(view, TfrmCenterView::KContentPage));
    EXPECT_EQ(EntryTitles(view).size(), 3);
    // Its links work as in any other page.
    QSignalSpy actions(Window.get(), &TfrmMain::OnUrlAction);
    ASSERT_TRUE(ClickElement(view, QStringLiteral("#entry0 a.btn")));
    ASSERT_TRUE(WaitFor([&] { return actions.size() == 1; }, 10000));
    QFile::remove(big);
}

} // namespace
} // namespace velmaro::test
