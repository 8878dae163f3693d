#pragma once

#include "core/browse/ActionLink.h"
#include "core/common/SettingLookup.h"

#include <QByteArray>
#include <QString>

// What the program's pages may do. Their links act only when a person asked for it (the link
// rule below). The content security policy of the pages the program makes (result, category,
// keyword-list, message, welcome, loading and player pages): site text ends up inside them; the
// policy keeps whatever markup slips through from running script or reaching anything but the
// site: scripts come only from the program's own page scheme (no inline script, no inline
// handlers, no eval), pictures only from there and the site's host, the news frame only from
// the information page's host, and no page fetches anything by script.
namespace velmaro {

enum class EPageUse {
    KPage,    // a page of the centre view
    KPlayer,  // the player page: it also plays the streams the resolver finds
};

// How a navigation came about, as the browser tells it.
struct TNavigation {
    bool LinkClicked = false;  // a click on a link (a script's click counts as one)
    bool MainFrame = false;    // in the page itself, not in a frame inside it
    bool OwnPage = false;      // the page is one the program made
    bool ScriptsOff = false;   // no script runs in the page

    // A link of the user's own, from no page (the command line).
    static constexpr TNavigation OwnLink() { return TNavigation{true, true, true, false}; }
};

enum class ELinkVerdict {
    KFollow,  // not an action this program takes: the browser navigates as usual
    KRefuse,  // a zoz: address no person asked for: nothing is done, the navigation stops
    KTake,    // the program takes the link: the navigation stops and the action is carried out
};

// The one rule for a navigation to a routed link. Only a click on a link in the page itself
// acts, and only where no script of a site runs (a page of ours, or a page with scripts off),
// since a script's click counts as a link click; every other way to a zoz: address (a script
// setting the location, a refresh, a form, a child frame) is refused, whatever it asks for. A
// clicked link is taken when it asks for an action this program knows.
ELinkVerdict JudgeNavigation(const TActionLink &link, const TNavigation &how);

// "scheme://host[:port]" of an http or https address; empty for any other address (a file, a
// scheme of our own, text that is no address) or a host that could not stand in a policy.
QString SiteOrigin(const QString &strUrl);

// The policy for pages of the kind, from the site's addresses in the settings (SearchKeyURL and
// URL.HomeURL for pictures, URL.InfoURL for the news frame).
QString PageSecurityPolicy(const TSettingLookup &settings, EPageUse use = EPageUse::KPage);

// The page with the policy as the first element of its head, ahead of anything the page holds.
QByteArray WithSecurityPolicy(const QByteArray &html, const QString &strPolicy);

} // namespace velmaro
