// The security policy of the program's own pages, built from the site's addresses, and where it
// goes into a page; the rule that decides whether a navigation to a zoz: link acts.
#include "QtPrinters.h"

#include "core/browse/PagePolicy.h"

#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velmaro;

namespace {

struct TOriginCase {
    const char *Url;
    const char *Origin;  // "" when the address names no site
};

class SiteOrigins : public ::testing::TestWithParam<TOriginCase> {};

// Only http and https addresses give an origin: scheme, host and port, in lower case. A non-ASCII
// host comes out in its punycode form, and an IPv6 host stays in brackets. An address holding ';',
// a space or a quote gives an empty origin, so it can never end a source or a directive.
TEST_P(SiteOrigins, OnlyWebAddressesWithPlainHostsCount)
{
    EXPECT_EQ(SiteOrigin(QString::fromUtf8(GetParam().Url)), QString::fromUtf8(GetParam().Origin));
}

INSTANTIATE_TEST_SUITE_P(
    PagePolicy, SiteOrigins,
    ::testing::Values(TOriginCase{"http://127.0.0.1:8765/results?search_query=", "http://127.0.0.1:8765"},
                      TOriginCase{"HTTPS://Example.ORG/hot", "https://example.org"},
                      TOriginCase{"http://[::1]:81/x", "http://[::1]:81"},
                      TOriginCase{"http://bücher.example/", "http://xn--bcher-kva.example"},
                      TOriginCase{"file:///etc/passwd", ""},
                      TOriginCase{"zpage://app/res/x.js", ""},
                      TOriginCase{"javascript:alert(1)", ""},
                      TOriginCase{"http/../../../etc/passwd", ""},
                      TOriginCase{"http://", ""},
                      // Text that would end a source or a directive of the policy.
                      TOriginCase{"http://a.example;script-src *;/", ""},
                      TOriginCase{"http://a.example 'unsafe-inline'/", ""},
                      TOriginCase{"", ""}));

// Finds a directive by splitting the policy on ';' and trimming each part. It returns the first
// part that equals the name or starts with the name and a space, so "img-src" never matches a
// longer directive name. It returns empty when no part matches.
QString Directive(const QString &policy, const QString &name)
{
    for (const QString &part : policy.split(u';')) {
        const QString d = part.trimmed();
        if (d == name || d.startsWith(name + u' '))
            return d;
    }
    return QString();
}

// The search and home sites become image sources after 'self', in that order. The info site is the
// only frame source. The download site appears nowhere in the policy.
TEST(PagePolicy, SiteHostsForPicturesAndNewsNothingElse)
{
    const QHash<QString, QString> settings{
        {QStringLiteral("SearchKeyURL"), QStringLiteral("http://127.0.0.1:8765/results?search_query=")},
        {QStringLiteral("URL.HomeURL"), QStringLiteral("http://hot.example/hot")},
        {QStringLiteral("URL.InfoURL"), QStringLiteral("https://news.example:8443/info")},
        {QStringLiteral("DownloadURL"), QStringLiteral("http://elsewhere.example/dl?v=")},
    };
    const QString policy = PageSecurityPolicy([&](const QString &name) { return settings.value(name); });
    EXPECT_EQ(Directive(policy, QStringLiteral("default-src")), QStringLiteral("default-src 'none'"));
    EXPECT_EQ(Directive(policy, QStringLiteral("script-src")), QStringLiteral("script-src 'self'"));
    EXPECT_EQ(Directive(policy, QStringLiteral("img-src")),
              QStringLiteral("img-src 'self' http://127.0.0.1:8765 http://hot.example"));
    EXPECT_EQ(Directive(policy, QStringLiteral("frame-src")), QStringLiteral("frame-src https://news.example:8443"));
    EXPECT_EQ(Directive(policy, QStringLiteral("connect-src")), QStringLiteral("connect-src 'none'"));
    EXPECT_EQ(Directive(policy, QStringLiteral("base-uri")), QStringLiteral("base-uri 'none'"));
    EXPECT_EQ(Directive(policy, QStringLiteral("form-action")), QStringLiteral("form-action 'none'"));
    // The ordinary page policy has no media-src at all. The player policy below adds one and keeps
    // script-src as it is.
    EXPECT_TRUE(Directive(policy, QStringLiteral("media-src")).isEmpty());
    EXPECT_FALSE(policy.contains(QStringLiteral("elsewhere")));
    EXPECT_FALSE(policy.contains(QStringLiteral("unsafe-eval")));

    // The player plays streams; the rest of its policy is the same.
    const QString player = PageSecurityPolicy([&](const QString &name) { return settings.value(name); }, EPageUse::KPlayer);
    EXPECT_EQ(Directive(player, QStringLiteral("script-src")), QStringLiteral("script-src 'self'"));
    EXPECT_FALSE(Directive(player, QStringLiteral("media-src")).isEmpty());
}

// With no usable site address, img-src is only 'self' and frame-src is 'none'.
TEST(PagePolicy, AddressesThatNameNoSiteLeaveOnlyOurOwn)
{
    // What a hostile update reply could have stored: none of it widens the policy.
    const QHash<QString, QString> settings{
        {QStringLiteral("SearchKeyURL"), QStringLiteral("file:///home/")},
        {QStringLiteral("URL.HomeURL"), QStringLiteral("http://x.example *; script-src *")},
        {QStringLiteral("URL.InfoURL"), QStringLiteral("http/../../../etc/passwd")},
    };
    const QString policy = PageSecurityPolicy([&](const QString &name) { return settings.value(name); });
    EXPECT_EQ(Directive(policy, QStringLiteral("img-src")), QStringLiteral("img-src 'self'"));
    EXPECT_EQ(Directive(policy, QStringLiteral("frame-src")), QStringLiteral("frame-src 'none'"));
    EXPECT_EQ(Directive(policy, QStringLiteral("script-src")), QStringLiteral("script-src 'self'"));
    // The "script-src *" inside the home address does not add a second script-src directive.
    EXPECT_EQ(policy.count(QStringLiteral("script-src")), 1);
}

struct TInsertCase {
    const char *Name;
    QByteArray Html;
    QByteArray Before;  // the policy comes right after this start of the page
};

class PolicyInPage : public ::testing::TestWithParam<TInsertCase> {};

// The meta tag is expected right after Before. Removing exactly its bytes from that position must
// give back the input byte for byte.
TEST_P(PolicyInPage, ComesFirstInTheHead)
{
    const TInsertCase &c = GetParam();
    const QByteArray out = WithSecurityPolicy(c.Html, QStringLiteral("script-src 'self'"));
    const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self'\">";
    ASSERT_TRUE(out.startsWith(c.Before + meta)) << out.toStdString();
    // Nothing of the page is lost or changed.
    EXPECT_EQ(QByteArray(out).remove(c.Before.size(), meta.size()), c.Html);
}

// The head tag is found without regard to case or attributes. Without a head, the tag goes after
// the html tag, then after the doctype, and otherwise at the very start; an empty page becomes the
// meta tag alone.
INSTANTIATE_TEST_SUITE_P(
    PagePolicy, PolicyInPage,
    ::testing::Values(
        TInsertCase{"Head", "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"><title>x</title></head><body></body></html>",
                    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>"},
        TInsertCase{"HeadWithAttributes", "<HTML><HEAD profile=\"x\"><script src=\"res/a.js\"></script></HEAD></HTML>",
                    "<HTML><HEAD profile=\"x\">"},
        // <header> is not the head; without a head the policy follows the html tag.
        TInsertCase{"HeaderIsNoHead", "<html><body><header>t</header></body></html>", "<html>"},
        TInsertCase{"DoctypeOnly", "<!doctype html><p>text</p>", "<!doctype html>"},
        TInsertCase{"Bare", "<p>text</p>", ""},
        TInsertCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<TInsertCase> &info) { return std::string(info.param.Name); });

// Only the first head of the page counts. A second head further down neither moves the policy nor
// adds another one.
TEST(PagePolicy, SiteTextAfterTheHeadCannotComeFirst)
{
    // A title that holds a head of its own is further down the page than the real head.
    const QByteArray html = "<html><head><title>t</title></head><body><head><meta http-equiv=\"refresh\"></body></html>";
    const QByteArray out = WithSecurityPolicy(html, QStringLiteral("default-src 'none'"));
    EXPECT_TRUE(out.startsWith("<html><head><meta http-equiv=\"Content-Security-Policy\""));
    EXPECT_EQ(out.count("Content-Security-Policy"), 1);
}

// How a navigation came about, in the shapes the browser reports.
constexpr TNavigation KClickInOwnPage{true, true, true, false};
// Differs from KClickInOwnPage in the third and fourth flags.
constexpr TNavigation KClickInSitePageScriptsOff{true, true, false, true};
constexpr TNavigation KClickInSitePageScriptsOn{true, true, false, false};
constexpr TNavigation KScriptInOwnPage{false, true, true, false};
// Differs from KClickInOwnPage only in the second flag.
constexpr TNavigation KClickInChildFrame{true, false, true, false};
// Every flag false.
constexpr TNavigation KScriptInChildFrameOfSite{false, false, false, false};

struct TVerdictCase {
    const char *Name;
    const char *Url;
    TNavigation How;
    ELinkVerdict Verdict;
};

// gtest prints a failing parameter through this overload, so only the case's name is shown.
void PrintTo(const TVerdictCase &c, std::ostream *os)
{
    *os << c.Name;
}

class LinkRule : public ::testing::TestWithParam<TVerdictCase> {};

TEST_P(LinkRule, OnlyAPersonsClickActs)
{
    const TVerdictCase &c = GetParam();
    // The link is split with "k" as the current keyword, and the verdicts are compared as
    // integers.
    const TActionLink link = SplitActionLink(QString::fromUtf8(c.Url), QStringLiteral("k"));
    EXPECT_EQ(int(JudgeNavigation(link, c.How)), int(c.Verdict));
}

// A zoz: link is taken when clicked in the program's own page, when clicked in a site page with
// scripts off, or as the user's own link. It is refused when it comes from a script, a child frame
// or a site page with scripts on. An unknown action clicked is followed, but refused when
// scripted. Scheme and keys match in any case, and http or https addresses are always followed,
// even with "zoz:" in their path.
INSTANTIATE_TEST_SUITE_P(
    PagePolicy, LinkRule,
    ::testing::Values(
        TVerdictCase{"DownloadClickedInOwnPage", "zoz:ACTION=Download&ID=a", KClickInOwnPage, ELinkVerdict::KTake},
        TVerdictCase{"PlayClickedWhereScriptsAreOff", "zoz:ACTION=Play&ID=a&PID=1", KClickInSitePageScriptsOff,
                     ELinkVerdict::KTake},
        TVerdictCase{"CategoriesClicked", "ZOZ:action=categories&categoryid=3", KClickInOwnPage, ELinkVerdict::KTake},
        TVerdictCase{"CategoryListClicked", "zoz:ACTION=Category", KClickInOwnPage, ELinkVerdict::KTake},
        TVerdictCase{"SongFolderClicked", "zoz:ACTION=ShowSong&ID=a", KClickInOwnPage, ELinkVerdict::KTake},
        TVerdictCase{"LinkOfTheUsersOwn", "zoz:ACTION=Search&KEYWORD=x", TNavigation::OwnLink(), ELinkVerdict::KTake},
        // A page whose scripts run could click for the user.
        TVerdictCase{"DownloadInSitePageWithScripts", "zoz:ACTION=Download&ID=a", KClickInSitePageScriptsOn,
                     ELinkVerdict::KRefuse},
        TVerdictCase{"DownloadByScript", "zoz:ACTION=Download&ID=a", KScriptInOwnPage, ELinkVerdict::KRefuse},
        TVerdictCase{"PlayInChildFrame", "zoz:ACTION=Play&ID=a", KClickInChildFrame, ELinkVerdict::KRefuse},
        TVerdictCase{"SongFolderByScript", "zoz:ACTION=ShowSong&ID=a", KScriptInOwnPage, ELinkVerdict::KRefuse},
        // Refused before what it asks for counts: no zoz: address gets through unclicked.
        TVerdictCase{"UnknownActionByScript", "zoz:ACTION=Nothing", KScriptInOwnPage, ELinkVerdict::KRefuse},
        TVerdictCase{"UnknownActionClicked", "zoz:ACTION=Nothing&ID=q", KClickInOwnPage, ELinkVerdict::KFollow},
        TVerdictCase{"NoActionClicked", "zoz:", KClickInOwnPage, ELinkVerdict::KFollow},
        // Ordinary addresses are the browser's, however they came.
        TVerdictCase{"WebAddressByScriptInFrame", "http://127.0.0.1/zoz:ACTION=Play", KScriptInChildFrameOfSite,
                     ELinkVerdict::KFollow},
        TVerdictCase{"WebAddressClicked", "https://127.0.0.1/page.html", KClickInOwnPage, ELinkVerdict::KFollow}),
    [](const ::testing::TestParamInfo<TVerdictCase> &info) { return std::string(info.param.Name); });

} // namespace
