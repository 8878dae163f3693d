#pragma once

#include "core/common/NameValueList.h"
#include "core/song/UrlInfo.h"

#include <QString>

#include <optional>

// The routing of the private "zoz:" links of the program's pages. A link is split once, here,
// into the one action it asks for; whether a navigation to it is taken is the page policy's
// rule (PagePolicy.h); what is taken is carried out by one call, CarryOutAction, into the
// window's handler. Independent of any browser: the view that catches a navigation hands the
// address here and acts on the answer.
namespace velmaro {

class TCurrentInfo;

enum class EActionRoute {
    KNotAction,   // not a zoz: address: the browser navigates as usual
    KCategories,  // one page of one category (CATEGORYID, CATEGORYPAGE)
    KCategory,    // the category list
    KShowSong,    // the folder of a song of the library (ID: its video id)
    KRecord,      // a song record for DoUrlAction (UA_NONE for an unknown action)
};

// One routed link: what it asks for and the fields it carries.
struct TActionLink {
    EActionRoute Route = EActionRoute::KNotAction;
    TNameValueList Params;   // decoded parameters (names without case, later ones win)
    TUrlInfo Info;           // filled for KRecord
    QString CategoryId;      // KCategories: CATEGORYID as it came
    QString CategoryPage;    // KCategories: CATEGORYPAGE as it came
    QString VideoId;         // KShowSong: ID as it came
    // Changes to the current info that come before the record is acted on.
    std::optional<int> PID;          // "Play": the played entry
    std::optional<QString> Keyword;  // "Search": the new keyword
};

// True when strUrl uses the zoz: scheme (without regard to case).
bool IsActionUrl(const QString &strUrl);

// Splits a zoz: link and fills the record as the link asks. strCurrentKeyword is the
// current info's keyword; a Search link replaces it before the record takes it as SC_Key.
TActionLink SplitActionLink(const QString &strUrl, const QString &strCurrentKeyword);

// What the program does with a routed link: the window implements it, the centre view hands
// every link it takes to it.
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

// Carries out a routed link: stores PID and keyword in the current info, then makes the one
// handler call the route asks for. The record's SC_Key is the keyword in force now (a link
// caught earlier may be carried out after another one changed it). Returns what the handler
// returned (true for the routes that need no record); nothing is done for KNotAction.
bool CarryOutAction(const TActionLink &link, TCurrentInfo &currentInfo, IActionHandler &handler);

// A link that comes from no page (the command line): split, carried out, and true when the
// program took it, by the page policy's rule for a link of the user's own.
bool RouteActionLink(const QString &strUrl, TCurrentInfo &currentInfo, IActionHandler &handler);

} // namespace velmaro
