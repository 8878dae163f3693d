#include "core/browse/SearchBrowser.h"

#include "core/browse/ResultPage.h"
#include "core/net/SingleDownloader.h"
#include "core/net/FetchLimits.h"
#include "core/common/FileUtils.h"
#include "core/song/CurrentInfo.h"

namespace velmaro {

TSearchBrowser::TSearchBrowser(TCurrentInfo &currentInfo, TSettingLookup settings,
                               TTextLookup appText, QString strProgramFolder, QObject *parent)
    : QObject(parent),
      FCurrentInfo(currentInfo),
      FSettings(std::move(settings)),
      FAppText(std::move(appText)),
      FProgramFolder(std::move(strProgramFolder)),
      FCategory(FSettings)
{
    sdYoutube = MakeFetcher();
    connect(sdYoutube, &TSingleDownloader::OnDoneString, this, &TSearchBrowser::sdYoutubeDoneString);
    connect(sdYoutube, &TSingleDownloader::OnError, this,
            [this] { emit OnFetchFailed(KResultView, sdYoutube->URL(), 0); });
    sdYouTubeCategory = MakeFetcher();
    connect(sdYouTubeCategory, &TSingleDownloader::OnDoneString, this,
            &TSearchBrowser::sdYouTubeCategoryDoneString);
    connect(sdYouTubeCategory, &TSingleDownloader::OnError, this,
            [this] { emit OnFetchFailed(KCategoryView, sdYouTubeCategory->URL(), 0); });
}

TSearchBrowser::~TSearchBrowser()
{
    // The fetchers are children and go with this object; stop them first so no worker
    // reports into a half-destroyed owner.
    Abort();
}

TSingleDownloader *TSearchBrowser::MakeFetcher()
{
    auto *fetcher = new TSingleDownloader(this);
    fetcher->SetAcceptTypes(QStringLiteral("*/*"));
    fetcher->SetBinaryData(false);
    fetcher->SetUseCache(false);
    fetcher->SetWaitThread(false);
    fetcher->SetHttpCharset(KUTF8);
    // A huge page would cost the window far more memory than its bytes.
    fetcher->SetLimits(FetchLimitsFrom(FSettings));
    return fetcher;
}

bool TSearchBrowser::IsErrorAnswer(EView view, TSingleDownloader *fetcher)
{
    // The text of an error page is no result page: cutting it up would show an empty
    // result as if the search had found nothing.
    const long status = fetcher->LastStatusCode();
    if (status < 400)
        return false;
    emit OnFetchFailed(view, fetcher->URL(), int(status));
    return true;
}

void TSearchBrowser::Abort()
{
    sdYoutube->Abort();
    sdYouTubeCategory->Abort();
}

QString TSearchBrowser::TemplateFile(const QString &strKey, const QString &strDefault) const
{
    QString name = FAppText ? FAppText(strKey) : QString();
    if (name.isEmpty() || name == strKey)
        name = strDefault;
    return JoinPath(FProgramFolder, name);
}

void TSearchBrowser::ShowSearch(const QString &aKeyword, int aPage)
{
    // A new search replaces the one still on its way: without this its page would be cut
    // into the new list.
    sdYoutube->Abort();
    emit OnShowLoading(KResultView);
    if (FCurrentInfo.MDInfo.Count() == 0)
        return;
    FSearchResult.StartRequest(FCurrentInfo.MDInfo, aKeyword, aPage);
    sdYoutube->SetURL(FSearchResult.RequestUrl());
    sdYoutube->GetString();
}

void TSearchBrowser::sdYoutubeDoneString(QObject *, const QString &strResult)
{
    if (IsErrorAnswer(KResultView, sdYoutube))
        return;
    // GetMDInfo tells the user itself when the service parameters are missing.
    if (!FCurrentInfo.GetMDInfo())
        return;
    const TSearchPatterns patterns(FSettings);
    const std::optional<TPatternError> error = ExtractSearchPage(strResult, patterns, FSearchResult);

    // The page is shown even when a pattern failed: what was found so far.
    QString templateError;
    const std::optional<QString> html = BuildResultPage(
        FSearchResult, TemplateFile(QStringLiteral("Tpl.ResultFile"), QStringLiteral("res/result_en.html")),
        FProgramFolder, FCurrentInfo.Page, templateError, FBadgeSource ? FBadgeSource() : TBadgeMaker());
    if (html)
        emit OnShowPage(KResultView, *html);
    if (error)
        emit OnPageError(KResultView, error->Message());
    if (!html)
        emit OnPageError(KResultView, templateError);
}

void TSearchBrowser::ShowCategory()
{
    // A chart page still on its way would otherwise replace the list the user asked for.
    sdYouTubeCategory->Abort();
    FCategory.ShowCategory();
    QString templateError;
    const std::optional<QString> html = FCategory.BuildCategoryPage(
        TemplateFile(QStringLiteral("Tpl.CategoryFile"), QStringLiteral("res/categories_en.html")),
        FProgramFolder, templateError);
    if (html)
        emit OnShowPage(KCategoryView, *html);
    else
        emit OnPageError(KCategoryView, templateError);
}

void TSearchBrowser::ShowCategoryPage(const QString &strCategoryId, const QString &strCategoryPage)
{
    emit OnShowLoading(KCategoryView);
    sdYouTubeCategory->Abort();
    const QString url = FCategory.StartCategoryPage(strCategoryId, strCategoryPage);
    if (url.isEmpty()) {
        // No address for this category: nothing can be fetched.
        emit OnFetchFailed(KCategoryView, url, 0);
        return;
    }
    sdYouTubeCategory->SetURL(url);
    sdYouTubeCategory->GetString();
}

void TSearchBrowser::sdYouTubeCategoryDoneString(QObject *, const QString &strResult)
{
    if (!FCategory.HasCategoryList() || IsErrorAnswer(KCategoryView, sdYouTubeCategory))
        return;
    const std::optional<TPatternError> error = FCategory.ParseCategoryPage(strResult);
    QString templateError;
    const std::optional<QString> html = FCategory.BuildKeywordListPage(
        TemplateFile(QStringLiteral("Tpl.KeywordListFile"), QStringLiteral("res/keywordlist_en.html")),
        templateError);
    if (html)
        emit OnShowPage(KCategoryView, *html);
    if (error)
        emit OnPageError(KCategoryView, error->Message());
    if (!html)
        emit OnPageError(KCategoryView, templateError);
}

} // namespace velmaro
