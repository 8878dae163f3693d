#include "core/browse/ActionLink.h"

#include "core/browse/PagePolicy.h"
#include "core/common/SiteText.h"
#include "core/common/StringUtils.h"
#include "core/song/CurrentInfo.h"

namespace velmaro {

namespace {

bool SameText(const QString &strA, const char *strB)
{
    return strA.compare(QLatin1StringView(strB), Qt::CaseInsensitive) == 0;
}

// The title travels in link form (form-encoded with every "%" written "%25"): the split
// decoded it once, this decodes it again. A value that does not decode stays as it came.
// A link of a site's page may carry anything: control characters (a NUL above all) do not
// come through, and nothing later decodes the title again.
QString DecodeTitle(const QString &strValue)
{
    const std::optional<QString> decoded = FormDecode(strValue);
    return RemoveUnsafeChars(UnescapeHtml(decoded ? *decoded : strValue), true);
}

} // namespace

bool IsActionUrl(const QString &strUrl)
{
    return StartsWithText(strUrl, QStringLiteral("zoz:"));
}

TActionLink SplitActionLink(const QString &strUrl, const QString &strCurrentKeyword)
{
    TActionLink link;
    if (!IsActionUrl(strUrl))
        return link;
    QStringList lines;
    ParseUrlParams(strUrl, lines, true);
    link.Params = TNameValueList(lines);
    const TNameValueList &params = link.Params;
    const QString action = params.Value(QStringLiteral("ACTION"));

    if (SameText(action, "Categories")) {
        link.Route = EActionRoute::KCategories;
        link.CategoryId = params.Value(QStringLiteral("CATEGORYID"));
        link.CategoryPage = params.Value(QStringLiteral("CATEGORYPAGE"));
        return link;
    }
    if (SameText(action, "Category")) {
        link.Route = EActionRoute::KCategory;
        return link;
    }
    if (SameText(action, "ShowSong")) {
        link.Route = EActionRoute::KShowSong;
        link.VideoId = params.Value(QStringLiteral("ID"));
        return link;
    }

    link.Route = EActionRoute::KRecord;
    TUrlInfo &info = link.Info;
    if (SameText(action, "Play")) {
        info.Action = UA_PLAY;
        link.PID = SafeStrToInt(params.Value(QStringLiteral("PID")), 0);
    } else if (SameText(action, "Download")) {
        info.Action = UA_DOWNLOAD;
    } else if (SameText(action, "FlipPage")) {
        info.Action = UA_FLIPPAGE;
    } else if (SameText(action, "Search")) {
        info.Action = UA_SEARCH;
        // The keyword came as form-encoded UTF-8: its decoded bytes are read as UTF-8.
        link.Keyword = RemoveUnsafeChars(QString::fromUtf8(StringToAnsi(params.Value(QStringLiteral("KEYWORD")))), true);
    } else {
        info.Action = UA_NONE;
    }

    const QString id = params.Value(QStringLiteral("ID"));
    if (!id.isEmpty())
        info.Id = id;
    const QString length = params.Value(QStringLiteral("LONG"));
    if (!length.isEmpty())
        info.Long = SafeStrToInt(length, 0);
    info.Title = DecodeTitle(params.Value(QStringLiteral("TITLE")));
    const QString page = params.Value(QStringLiteral("PAGE"));
    if (!page.isEmpty())
        info.Page = SafeStrToInt(page, 0);
    info.PId = SafeStrToInt(params.Value(QStringLiteral("PID")), 0);
    info.SC_Key = link.Keyword ? *link.Keyword : strCurrentKeyword;
    return link;
}

bool CarryOutAction(const TActionLink &link, TCurrentInfo &currentInfo, IActionHandler &handler)
{
    switch (link.Route) {
    case EActionRoute::KNotAction:
        return false;
    case EActionRoute::KCategories:
        handler.ShowCategoryPage(link.CategoryId, link.CategoryPage);
        return true;
    case EActionRoute::KCategory:
        handler.ShowCategoryList();
        return true;
    case EActionRoute::KShowSong:
        handler.ShowSongFolder(link.VideoId);
        return true;
    case EActionRoute::KRecord:
        break;
    }
    if (link.PID)
        currentInfo.PID = *link.PID;
    if (link.Keyword)
        currentInfo.Keyword = *link.Keyword;
    TUrlInfo info = link.Info;
    info.SC_Key = currentInfo.Keyword;
    return handler.DoUrlAction(info);
}

bool RouteActionLink(const QString &strUrl, TCurrentInfo &currentInfo, IActionHandler &handler)
{
    const TActionLink link = SplitActionLink(strUrl, currentInfo.Keyword);
    const bool handled = CarryOutAction(link, currentInfo, handler);
    // An action this program does not know is left alone, whatever the handler says.
    return handled && JudgeNavigation(link, TNavigation::OwnLink()) == ELinkVerdict::KTake;
}

} // namespace velmaro
