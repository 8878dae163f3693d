#pragma once

#include "core/common/NameValueList.h"
#include "core/song/UrlInfo.h"

#include <QString>

#include <optional>

// The private "zoz:" links of the program's pages: splitting one into its parameters and
// deciding what it asks for. Independent of any browser: the view that catches a navigation
// hands the address here and acts on the answer.
namespace velmaro {

class TCurrentInfo;

enum class EActionRoute {
    KNotAction,   // not a zoz: address: the browser navigates as usual
    KCategories,  // one page of one category (CATEGORYID, CATEGORYPAGE)
    KCategory,    // the category list
    KShowSong,    // the folder of a song of the library (ID: its video id)
    KRecord,      // a song record for DoUrlAction (UA_NONE for an unknown action)
};

struct TActionLink {
    EActionRoute Route = EActionRoute::KNotAction;
    TNameValueList Params;   // decoded parameters (names without case, later ones win)
    TUrlInfo Info;           // filled for KRecord
    // Changes to the current info that come before the record is acted on.
    std::optional<int> PID;          // "Play": the played entry
    std::optional<QString> Keyword;  // "Search": the new keyword
};

// True when strUrl uses the zoz: scheme (without regard to case).
bool IsActionUrl(const QString &strUrl);

// Splits a zoz: link and fills the record as the link asks. strCurrentKeyword is the
// current info's keyword; a Search link replaces it before the record takes it as SC_Key.
TActionLink SplitActionLink(const QString &strUrl, const QString &strCurrentKeyword);

// What the program does with a routed link.
class IActionHandler {
public:
    virtual ~IActionHandler() = default;
    virtual void ShowCategoryPage(const QString &strCategoryId, const QString &strCategoryPage) = 0;
    virtual void ShowCategoryList() = 0;
    // Acts on the record; true when the action was taken.
    virtual bool DoUrlAction(const TUrlInfo &info) = 0;
    // Opens the folder of the library's song made from that video.
    virtual void ShowSongFolder(const QString &strVideoId) { Q_UNUSED(strVideoId); }
};

// The navigation handler: splits the link, stores PID and keyword in the current info and
// routes it. Returns true when the navigation is to be cancelled.
bool RouteActionLink(const QString &strUrl, TCurrentInfo &currentInfo, IActionHandler &handler);

} // namespace velmaro
