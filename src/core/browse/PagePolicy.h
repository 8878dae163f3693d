#pragma once

#include "core/common/SettingLookup.h"

#include <QByteArray>
#include <QString>

// The content security policy of the pages the program makes (result, category, keyword-list,
// message, welcome, loading and player pages). Site text ends up inside them; the policy keeps
// whatever markup slips through from running script or reaching anything but the site:
// scripts come only from the program's own page scheme (no inline script, no inline handlers,
// no eval), pictures only from there and the site's host, the news frame only from the
// information page's host, and no page fetches anything by script.
namespace velmaro {

enum class EPageUse {
    KPage,    // a page of the centre view
    KPlayer,  // the player page: it also plays the streams the resolver finds
};

// "scheme://host[:port]" of an http or https address; empty for any other address (a file, a
// scheme of our own, text that is no address) or a host that could not stand in a policy.
QString SiteOrigin(const QString &strUrl);

// The policy for pages of the kind, from the site's addresses in the settings (SearchKeyURL and
// URL.HomeURL for pictures, URL.InfoURL for the news frame).
QString PageSecurityPolicy(const TSettingLookup &settings, EPageUse use = EPageUse::KPage);

// The page with the policy as the first element of its head, ahead of anything the page holds.
QByteArray WithSecurityPolicy(const QByteArray &html, const QString &strPolicy);

} // namespace velmaro
