#include "gui/browse/CenterView.h"

#include "gui/browse/ActionPage.h"
#include "core/browse/MessagePage.h"
#include "core/browse/PagePolicy.h"
#include "gui/browse/PageScheme.h"
#include "core/common/FileUtils.h"
#include "core/common/Trace.h"
#include "core/song/CurrentInfo.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "gui/frame/CLSkin.h"
#include "gui/lang/CLMultiLang.h"
#include "gui/lang/FormText.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QStackedLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace velmaro {

namespace {

TfrmCenterView *g_centerView = nullptr;
const QString KForm = QStringLiteral("TfrmCenterView");

} // namespace

TfrmCenterView *frmCenterView()
{
    return g_centerView;
}

TfrmCenterView::TfrmCenterView(TCLEngine &engine, TCurrentInfo &currentInfo, IActionHandler &actions,
                               QString strProgramFolder, QWidget *parent)
    : QWidget(parent), FEngine(engine), FCurrentInfo(currentInfo), FActions(actions),
      FProgramFolder(std::move(strProgramFolder))
{
    setObjectName(QStringLiteral("frmCenterView"));
    TActionSchemeHandler::InstallOn(QWebEngineProfile::defaultProfile());
    TPageSchemeHandler::On(QWebEngineProfile::defaultProfile())
        .Attach(this, FProgramFolder, [&engine] { return engine.Skins().PageStyleSheet().toUtf8(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->setDocumentMode(true);
    pcMain->setAccessibleName(FormText(engine, KForm, QStringLiteral("pcMain"), QStringLiteral("AccessibleName")));
    pcMain->tabBar()->setAccessibleName(pcMain->accessibleName());
    layout->addWidget(pcMain);

    tsResult = new QWidget(pcMain);
    tsResult->setObjectName(QStringLiteral("tsResult"));
    tsHome = new QWidget(pcMain);
    tsHome->setObjectName(QStringLiteral("tsHome"));
    tsCategory = new QWidget(pcMain);
    tsCategory->setObjectName(QStringLiteral("tsCategory"));
    for (QWidget *tab : {tsResult, tsHome, tsCategory}) {
        const QString caption = FormText(engine, KForm, tab->objectName());
        pcMain->addTab(tab, caption);
        tab->setAccessibleName(caption);
    }
    wbMain = MakeBrowser("wbMain", tsResult);
    wbHome = MakeBrowser("wbHome", tsHome);
    wbCategory = MakeBrowser("wbCategory", tsCategory);
    ApplySkinBackground(wbMain);
    ApplySkinBackground(wbCategory);
    // The hot songs page is the site's own page and carries action links: no script of it
    // runs, so only a person's click follows them.
    wbHome->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    connect(pcMain, &QTabWidget::currentChanged, this, &TfrmCenterView::TabChanged);
    // The pages shown take the new skin's colours where they are, without a new fetch.
    connect(&engine, &TCLEngine::OnSkinChanged, this, &TfrmCenterView::ApplySkin);

    const TTextLookup appText = [&engine](const QString &key) { return engine.GetAppString(key); };
    const TSettingLookup settings = [&engine](const QString &name) {
        return engine.Settings().GetSettingString(name);
    };
    FBrowser = new TSearchBrowser(FCurrentInfo, settings, appText, FProgramFolder, this);
    connect(FBrowser, &TSearchBrowser::OnShowLoading, this,
            [this](TSearchBrowser::EView view) { ShowLoadingPage(ViewOf(view)); });
    connect(FBrowser, &TSearchBrowser::OnShowPage, this,
            [this](TSearchBrowser::EView view, const QString &html) { LoadHtml(ViewOf(view), html, KContentPage); });
    connect(FBrowser, &TSearchBrowser::OnFetchFailed, this,
            [this, appText](TSearchBrowser::EView view, const QString &url, int status) {
                ShowMessage(ViewOf(view), FetchFailedText(appText, url, status));
            });
    connect(FBrowser, &TSearchBrowser::OnPageError, this,
            [this](TSearchBrowser::EView view, const QString &message) {
                Trace(QStringLiteral("Page error: ") + message);
                // A page that was built is shown; only a page that could not be built at all
                // (its template is missing) is replaced by the message.
                if (PageKind(ViewOf(view)) == KLoadingPage)
                    ShowMessage(ViewOf(view), message);
            });

    // Keys and clicks reach the engine's own child widgets, not the views: one filter on the
    // application sees them all.
    qApp->installEventFilter(this);
    g_centerView = this;
    // Last, when every control exists: the texts follow each language change.
    auto *applier = new TCLMultiLang(this, &engine.LangData());
    connect(applier, &TCLMultiLang::OnChangeLanguage, this, [this] {
        // A tab's caption is its name; a hidden tab keeps none on the bar (SetPageVisible).
        for (int i = 0; i < pcMain->count(); ++i) {
            if (!pcMain->tabText(i).isEmpty())
                pcMain->widget(i)->setAccessibleName(pcMain->tabText(i));
            if (!pcMain->isTabVisible(i))
                pcMain->setTabText(i, QString());
        }
    });
}

TfrmCenterView::~TfrmCenterView()
{
    if (g_centerView == this)
        g_centerView = nullptr;
    qApp->removeEventFilter(this);
    // The fetches report into this view: stop them before the browsers go.
    FBrowser->Abort();
}

QWebEngineView *TfrmCenterView::AddBrowser(const QString &strName, QWidget *tab)
{
    auto *view = new QWebEngineView(tab);
    view->setObjectName(strName);
    view->setAccessibleName(tab->accessibleName());
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *page = new TActionPage(QWebEngineProfile::defaultProfile(),
                                 [this](const QUrl &url, const TNavigation &how) { return CatchNavigation(url, how); },
                                 view);
    view->setPage(page);
    page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // Our pages come from a scheme of their own; nothing shown here reads local files.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    connect(page, &TActionPage::OnActionRefused, this, &TfrmCenterView::OnActionRefused);
    // The tab holds its browser and, once a fetch has run, the loading page laid over it.
    auto *layout = qobject_cast<QStackedLayout *>(tab->layout());
    if (!layout) {
        layout = new QStackedLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(view);
    return view;
}

void TfrmCenterView::ApplySkin()
{
    const QList<std::pair<QString, QString>> variables = FEngine.Skins().PageVariables();
    QList<QWebEngineView *> views{wbMain, wbCategory};
    views.append(FCovers.values());
    for (QWebEngineView *view : std::as_const(views))
        ApplySkinBackground(view);
    views.append(wbHome);
    for (QWebEngineView *view : std::as_const(views))
        TPageSchemeHandler::ReapplySkin(view->page(), variables);
}

void TfrmCenterView::ApplySkinBackground(QWebEngineView *view)
{
    // What shows before a page of ours has painted. Not behind the site's hot songs page:
    // that stays as the site made it.
    view->page()->setBackgroundColor(FEngine.Skins().PageColour(QStringLiteral("Background")));
}

QStackedLayout *TfrmCenterView::StackOf(QWebEngineView *view)
{
    return static_cast<QStackedLayout *>(view->parentWidget()->layout());
}

QWebEngineView *TfrmCenterView::MakeBrowser(const char *name, QWidget *tab)
{
    QWebEngineView *view = AddBrowser(QString::fromLatin1(name), tab);
    connect(view->page(), &QWebEnginePage::loadingChanged, this,
            [this, view](const QWebEngineLoadingInfo &info) { LoadingChanged(view, info); });
    // A web page's end does not always come as a loading change (a first load of a view
    // shown for the first time); its plain end serves there, since any end counts for it.
    connect(view, &QWebEngineView::loadFinished, this, [this, view](bool ok) {
        TLoad &load = FLoads[view];
        if (load.Kind != KWebPage || load.Shown == KWebPage)
            return;
        load.Shown = ok ? KWebPage : KNoPage;
        Uncover(view);
        emit OnPageLoaded(view, KWebPage, ok);
    });
    return view;
}

QWebEngineView *TfrmCenterView::LoadingCover(QWebEngineView *view)
{
    QWebEngineView *&cover = FCovers[view];
    if (!cover) {
        cover = AddBrowser(view->objectName() + QStringLiteral("Loading"), view->parentWidget());
        ApplySkinBackground(cover);
        cover->load(PublishFile(cover, QStringLiteral("res/loading.html")));
    }
    return cover;
}

void TfrmCenterView::ShowLoadingPage(QWebEngineView *view)
{
    // The loading page stays loaded in a browser of its own laid over the view: it shows at
    // once, and the page asked for next loads behind it without a page in between. The stack
    // hands the focus to the page on top and back, so a keyboard user stays on the page.
    QWebEngineView *cover = LoadingCover(view);
    FLoads[view] = TLoad{KLoadingPage, QUrl(), KLoadingPage};
    StackOf(view)->setCurrentWidget(cover);
    emit OnPageLoaded(view, KLoadingPage, true);
}

void TfrmCenterView::Uncover(QWebEngineView *view)
{
    StackOf(view)->setCurrentWidget(view);
}

QWebEngineView *TfrmCenterView::ViewOf(TSearchBrowser::EView view) const
{
    return view == TSearchBrowser::KCategoryView ? wbCategory : wbMain;
}

bool TfrmCenterView::IsInBrowser(QObject *object) const
{
    for (QObject *o = object; o; o = o->parent()) {
        if (o == wbMain || o == wbHome || o == wbCategory)
            return true;
        for (const QWebEngineView *cover : FCovers)
            if (o == cover)
                return true;
    }
    return false;
}

bool TfrmCenterView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease
        || event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Backspace (back) and F5 (reload) would leave the program's page for nothing.
        if ((key == Qt::Key_Backspace || key == Qt::Key_F5) && IsInBrowser(watched))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmCenterView::LoadingChanged(QWebEngineView *view, const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    TLoad &load = FLoads[view];
    // Only the end of the load asked for last counts: a page it replaced may still report.
    // A web page of the site may redirect, so any end counts there. A page whose address has
    // a fragment may end as "stopped" once its document is complete.
    if (load.Kind != KWebPage && info.url() != load.Url)
        return;
    const bool ok = info.status() != QWebEngineLoadingInfo::LoadFailedStatus && !info.isErrorPage();
    load.Shown = ok ? load.Kind : KNoPage;
    Uncover(view);
    emit OnPageLoaded(view, load.Kind, ok);
}

void TfrmCenterView::LoadUrl(QWebEngineView *view, const QUrl &url, EPageKind kind)
{
    FLoads[view] = TLoad{kind, url, KNoPage};
    view->load(url);
    WatchCoveredLoad(view);
}

void TfrmCenterView::WatchCoveredLoad(QWebEngineView *view)
{
    // A page that loads under the loading page is off screen. A page whose end is slow to
    // come (a picture that does not arrive) is shown after a while as far as it has come,
    // rather than the loading page until the engine gives up on the picture.
    const QWebEngineView *cover = FCovers.value(view);
    if (!cover || !cover->isVisible())
        return;
    const QUrl url = FLoads.value(view).Url;
    QTimer::singleShot(KCoveredLoadMs, this, [this, view, url] {
        TLoad &load = FLoads[view];
        if (load.Url != url || load.Shown != KNoPage)
            return;
        Uncover(view);
        if (!view->page()->isLoading()) {
            load.Shown = load.Kind;
            emit OnPageLoaded(view, load.Kind, true);
        }
    });
}

QString TfrmCenterView::Policy() const
{
    // The pages' addresses as the pages get them: URL.Redirect stands in for a blank one.
    return PageSecurityPolicy([this](const QString &name) {
        if (name.startsWith(QLatin1StringView("URL."), Qt::CaseInsensitive))
            return FEngine.GetURL(name.mid(4), false);
        return FEngine.Settings().GetSettingString(name);
    });
}

QUrl TfrmCenterView::PublishFile(QWebEngineView *view, const QString &strFile, const QString &strQuery)
{
    // A page of the program folder goes out as a rendered one does, with the policy in it.
    QFile in(JoinPath(FProgramFolder, strFile));
    QByteArray html;
    if (in.open(QIODevice::ReadOnly))
        html = in.readAll();
    else
        Trace(QStringLiteral("Page file: ") + in.fileName() + QStringLiteral(": ") + in.errorString());
    return TPageSchemeHandler::On(view->page()->profile())
        .Publish(view->objectName(), WithSecurityPolicy(html, Policy()), strQuery);
}

void TfrmCenterView::LoadHtml(QWebEngineView *view, const QString &strHtml, EPageKind kind)
{
    // Each page gets an address of its own, so its end is told from that of the page before.
    const QUrl url = TPageSchemeHandler::On(view->page()->profile())
                         .Publish(view->objectName(), WithSecurityPolicy(strHtml.toUtf8(), Policy()));
    LoadUrl(view, url, kind);
}

void TfrmCenterView::ShowMessage(QWebEngineView *view, const QString &strMessage)
{
    const QString html = BuildMessagePage(JoinPath(FProgramFolder, QStringLiteral("res/message.html")),
                                          AppText(FEngine, QStringLiteral("Text.PageFailedTitle")),
                                          strMessage);
    LoadHtml(view, html, KMessagePage);
}

QString TfrmCenterView::RandomSuffix() const
{
    return QStringLiteral("?") + QString::number(QRandomGenerator::global()->bounded(10000, 99999));
}

void TfrmCenterView::SetActivePage(QWidget *aTab)
{
    if (pcMain->currentWidget() == aTab)
        return;
    FSwitchingTab = true;
    pcMain->setCurrentWidget(aTab);
    FSwitchingTab = false;
}

void TfrmCenterView::SetPageVisible(bool bVisible, QWidget *aTab)
{
    const int index = pcMain->indexOf(aTab);
    // Hiding the current tab makes another one current: that is not the user asking for it.
    const bool switching = FSwitchingTab;
    FSwitchingTab = true;
    pcMain->setTabVisible(index, bVisible);
    FSwitchingTab = switching;
    // A hidden tab that is the current one still leaves a sliver of its caption on the bar.
    pcMain->setTabText(index, bVisible ? aTab->accessibleName() : QString());
}

void TfrmCenterView::TabChanged(int index)
{
    if (FSwitchingTab)
        return;
    // A tab the user brings to the front shows its page afresh.
    QWidget *tab = pcMain->widget(index);
    if (tab == tsCategory)
        ShowCategory();
    else if (tab == tsHome)
        ShowHotSongs();
}

void TfrmCenterView::ShowWelcome()
{
    SetActivePage(tsResult);
    // The page takes the information address from its query.
    const QString news = FEngine.GetURL(QStringLiteral("InfoURL"), false) + RandomSuffix();
    const QString query = QStringLiteral("news=") + QString::fromLatin1(QUrl::toPercentEncoding(news));
    LoadUrl(wbMain, PublishFile(wbMain, QStringLiteral("res/welcome.html"), query), KWelcomePage);
}

void TfrmCenterView::ShowHotSongs()
{
    SetActivePage(tsHome);
    const QString home = FEngine.GetURL(QStringLiteral("HomeURL"), false);
    const QString info = FEngine.GetURL(QStringLiteral("InfoURL"), false);
    LoadUrl(wbHome, QUrl(home + u'#' + info + RandomSuffix()), KWebPage);
}

void TfrmCenterView::ShowCategory()
{
    FBrowser->ShowCategory();
    SetActivePage(tsCategory);
}

void TfrmCenterView::ShowSearch(const QString &aKeyword, int aPage)
{
    FBrowser->ShowSearch(aKeyword, aPage);
}

void TfrmCenterView::ShowLoading()
{
    ShowLoadingPage(wbMain);
}

void TfrmCenterView::ExecPageScript(const QString &strScript)
{
    if (PageKind(wbMain) != KContentPage)
        return;
    wbMain->page()->runJavaScript(strScript);
}

void TfrmCenterView::ShowCategoryPage(const QString &strCategoryId, const QString &strCategoryPage)
{
    SetActivePage(tsCategory);
    FBrowser->ShowCategoryPage(strCategoryId, strCategoryPage);
}

ELinkVerdict TfrmCenterView::CatchNavigation(const QUrl &url, const TNavigation &how)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    const TActionLink link = SplitActionLink(address, FCurrentInfo.Keyword);
    const ELinkVerdict verdict = JudgeNavigation(link, how);
    if (link.Route == EActionRoute::KNotAction || verdict == ELinkVerdict::KRefuse)
        return verdict;
    const bool take = verdict == ELinkVerdict::KTake;
    emit OnActionLink(address, take);
    if (take) {
        // Carried out after the engine's navigation callback has returned: an action may open
        // a modal dialog or replace this very page.
        QTimer::singleShot(0, this, [this, link] { CarryOutAction(link, FCurrentInfo, FActions); });
    }
    return verdict;
}

} // namespace velmaro
