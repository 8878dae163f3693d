#pragma once

#include "core/browse/ActionLink.h"
#include "core/browse/PagePolicy.h"
#include "core/browse/SearchBrowser.h"

#include <QHash>
#include <QUrl>
#include <QWidget>

class QStackedLayout;
class QTabWidget;
class QWebEngineLoadingInfo;
class QWebEngineView;

namespace velmaro {

class TCLEngine;
class TCurrentInfo;

// The centre of the main window: three browsers on tabs (results, hot songs, categories)
// showing the pages the core renders. Their zoz: links go through the core's routing and its
// link rule; a link taken is handed to the one action handler. The browsers do not act as a
// general web browser (no context menu, Backspace and F5 do nothing).
class TfrmCenterView : public QWidget {
    Q_OBJECT
public:
    enum EPageKind { KNoPage, KWelcomePage, KLoadingPage, KContentPage, KMessagePage, KWebPage };
    Q_ENUM(EPageKind)

    // How long a page may load under the loading page before it is shown as far as it has
    // come (a picture that does not arrive must not hide the whole page).
    static constexpr int KCoveredLoadMs = 1000;

    // currentInfo and actions (the main window) must outlive the view; strProgramFolder ends
    // in "/".
    TfrmCenterView(TCLEngine &engine, TCurrentInfo &currentInfo, IActionHandler &actions,
                   QString strProgramFolder, QWidget *parent = nullptr);
    ~TfrmCenterView() override;

    void ShowWelcome();
    void ShowHotSongs();
    void ShowCategory();
    // One page of one category (a category link), on the categories tab.
    void ShowCategoryPage(const QString &strCategoryId, const QString &strCategoryPage);
    void ShowSearch(const QString &aKeyword, int aPage);
    void ShowLoading();
    void SetActivePage(QWidget *aTab);
    void SetPageVisible(bool bVisible, QWidget *aTab);
    // Runs a script in the result page; failures (no page yet, a script error) are ignored.
    void ExecPageScript(const QString &strScript);

    TSearchBrowser &Browser() { return *FBrowser; }
    // The kind of page last asked of the view, and of the page it has finished showing
    // (KNoPage while the page last asked for is still on its way).
    EPageKind PageKind(QWebEngineView *view) const { return FLoads.value(view).Kind; }
    EPageKind ShownKind(QWebEngineView *view) const { return FLoads.value(view).Shown; }

    QTabWidget *pcMain = nullptr;
    QWidget *tsResult = nullptr;
    QWidget *tsHome = nullptr;
    QWidget *tsCategory = nullptr;
    QWebEngineView *wbMain = nullptr;
    QWebEngineView *wbHome = nullptr;
    QWebEngineView *wbCategory = nullptr;

signals:
    // A browser finished loading a page of the given kind.
    void OnPageLoaded(QWebEngineView *view, velmaro::TfrmCenterView::EPageKind kind, bool bOk);
    // A zoz: link was caught in a page (bCancelled: the program took it).
    void OnActionLink(const QString &strUrl, bool bCancelled);
    // A zoz: address was refused without acting: not a person's click on a link of the page
    // itself (a script's navigation, a redirect, a form, a child frame).
    void OnActionRefused(const QUrl &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A browser of the centre view's kind in the tab's stack: no context menu, zoz: links
    // routed.
    QWebEngineView *AddBrowser(const QString &strName, QWidget *tab);
    static QStackedLayout *StackOf(QWebEngineView *view);
    QWebEngineView *MakeBrowser(const char *name, QWidget *tab);
    QWebEngineView *ViewOf(TSearchBrowser::EView view) const;
    bool IsInBrowser(QObject *object) const;
    // The current skin's page colours on the pages shown and behind the views of our pages.
    void ApplySkin();
    void ApplySkinBackground(QWebEngineView *view);
    void LoadHtml(QWebEngineView *view, const QString &strHtml, EPageKind kind);
    // Publishes a page of the program folder for the view (replacing its last page).
    QUrl PublishFile(QWebEngineView *view, const QString &strFile, const QString &strQuery = QString());
    QString Policy() const;
    void LoadUrl(QWebEngineView *view, const QUrl &url, EPageKind kind);
    void ShowMessage(QWebEngineView *view, const QString &strMessage);
    void ShowLoadingPage(QWebEngineView *view);
    QWebEngineView *LoadingCover(QWebEngineView *view);
    void Uncover(QWebEngineView *view);
    void WatchCoveredLoad(QWebEngineView *view);
    // A navigation of one of the browsers: routed once, judged by the link rule, and a link
    // taken handed to the action handler.
    ELinkVerdict CatchNavigation(const QUrl &url, const TNavigation &how);
    void TabChanged(int index);
    QString RandomSuffix() const;

    TCLEngine &FEngine;
    TCurrentInfo &FCurrentInfo;
    IActionHandler &FActions;
    QString FProgramFolder;
    TSearchBrowser *FBrowser = nullptr;
    struct TLoad {
        EPageKind Kind = KNoPage;
        QUrl Url;               // what the engine reports when this load ends
        EPageKind Shown = KNoPage;
    };
    void LoadingChanged(QWebEngineView *view, const QWebEngineLoadingInfo &info);

    QHash<QWebEngineView *, TLoad> FLoads;
    // The loading page of each view that has shown one.
    QHash<QWebEngineView *, QWebEngineView *> FCovers;
    bool FSwitchingTab = false;
};

// The process-wide centre view; nullptr when none exists.
TfrmCenterView *frmCenterView();

} // namespace velmaro
