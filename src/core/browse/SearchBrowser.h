#pragma once

#include "core/browse/CategoryPages.h"
#include "core/browse/SearchResult.h"
#include "core/browse/SongBadges.h"
#include "core/common/SettingLookup.h"

#include <QObject>
#include <QString>

namespace velmaro {

class TCurrentInfo;
class TSingleDownloader;

// The searching and browsing behind the centre view, without a window: it fetches result
// and chart pages, cuts them up and renders the pages the view shows. The view connects to
// the signals and puts the pages into its browsers.
class TSearchBrowser : public QObject {
    Q_OBJECT
public:
    enum EView { KResultView, KCategoryView };
    Q_ENUM(EView)

    // currentInfo must outlive this object. strProgramFolder ends in "/"; appText gives
    // the application texts of the current language (the template file names).
    TSearchBrowser(TCurrentInfo &currentInfo, TSettingLookup settings, TTextLookup appText,
                   QString strProgramFolder, QObject *parent = nullptr);
    ~TSearchBrowser() override;

    // Starts the search for one result page. A search still being fetched is abandoned:
    // its page never reaches the new list.
    void ShowSearch(const QString &aKeyword, int aPage);
    // Rebuilds the category list from the settings and shows it. A chart page still being
    // fetched is abandoned.
    void ShowCategory();
    // Fetches and shows one chart page of a category (the "Categories" action).
    void ShowCategoryPage(const QString &strCategoryId, const QString &strCategoryPage);
    // Stops every fetch; no signal follows for them.
    void Abort();

    const TSearchResult &SearchResult() const { return FSearchResult; }
    // Called for each result page built: what marks its entries (see TSongBadges); none
    // when not set.
    void SetBadgeSource(std::function<TBadgeMaker()> source) { FBadgeSource = std::move(source); }
    const TCategoryBrowser &CategoryBrowser() const { return FCategory; }

    // Full path of the template named by an application text key (e.g. "Tpl.ResultFile"),
    // relative to the program folder, with the English default when the key has no text.
    QString TemplateFile(const QString &strKey, const QString &strDefault) const;

signals:
    // The view shows its loading page while a fetch runs.
    void OnShowLoading(velmaro::TSearchBrowser::EView view);
    // A rendered page for the view.
    void OnShowPage(velmaro::TSearchBrowser::EView view, const QString &strHtml);
    // A fetch failed, or the site answered with an HTTP error status (iStatus, else 0): the
    // loading page stays (the view may ignore this).
    void OnFetchFailed(velmaro::TSearchBrowser::EView view, const QString &strUrl, int iStatus);
    // A page could not be built or cut up (template missing, pattern setting broken). What
    // was found before is shown all the same.
    void OnPageError(velmaro::TSearchBrowser::EView view, const QString &strMessage);

private:
    void sdYoutubeDoneString(QObject *Sender, const QString &strResult);
    void sdYouTubeCategoryDoneString(QObject *Sender, const QString &strResult);
    TSingleDownloader *MakeFetcher();
    // True, after reporting it, when the fetcher's answer was an HTTP error page.
    bool IsErrorAnswer(EView view, TSingleDownloader *fetcher);

    TCurrentInfo &FCurrentInfo;
    TSettingLookup FSettings;
    TTextLookup FAppText;
    QString FProgramFolder;
    TSearchResult FSearchResult;
    TCategoryBrowser FCategory;
    TSingleDownloader *sdYoutube = nullptr;
    TSingleDownloader *sdYouTubeCategory = nullptr;
    std::function<TBadgeMaker()> FBadgeSource;
};

} // namespace velmaro
