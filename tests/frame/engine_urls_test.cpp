// Addresses of the maker's pages and the standard parameters, in their order and encoding.
#include "core/frame/CLEngineUrls.h"
#include "core/services/CLWinVersion.h"

#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

// Fixed inputs for BuildURLParam, including a language name with a space and a non-ASCII letter to
// exercise the encoding.
TURLParamValues Values()
{
    TURLParamValues v;
    v.FNow = QTime(10, 20, 7, 42);
    v.FPID = QStringLiteral("velmaro");
    v.FLanguage = QStringLiteral("Deutsch Süd");
    v.FRunDays = 3;
    v.FRunTimes = 12;
    v.FVer = QStringLiteral("6.9.2.7");
    v.FSubVer = 5;
    v.FKernelRelease = QStringLiteral("6.1.0-18-amd64");
    v.FWLang = 1031;
    v.FChannel = QStringLiteral("unknow");
    return v;
}

TEST(URLParam, EveryParameterInItsOrder)
{
    // Parameters come in a fixed order. The first field has no name and holds the seconds and
    // milliseconds of FNow, 07 and 042. LANG turns the space into '+' and ü into lowercase
    // percent-encoded UTF-8. VER, WVER and CHL take the forms checked by the tests below.
    EXPECT_EQ(BuildURLParam(Values()),
              QStringLiteral("07042&PID=velmaro&LANG=Deutsch+S%c3%bcd&DAY=3&RUNTIME=12"
                             "&VER=06090207&SVER=5&WVER=6_1_&WLANG=1031&CHL=756E6B6E6F77"));
}

struct VerCase { const char *ver, *hex; };
class VersionTest : public ::testing::TestWithParam<VerCase> {};
// VersionHex writes each of four dot-separated numbers as two uppercase hex digits and keeps only
// the low byte: 300 is 0x12C and gives 2C, and 257 gives 01.
TEST_P(VersionTest, EightHexDigits)
{
    EXPECT_EQ(VersionHex(QString::fromUtf8(GetParam().ver)), QString::fromUtf8(GetParam().hex));
}
// Fewer than four parts, a non-numeric part or an empty string all give zeros, while text after
// the fourth number is ignored.
INSTANTIATE_TEST_SUITE_P(Cases, VersionTest,
                         ::testing::Values(VerCase{"6.9.2.7", "06090207"},
                                           VerCase{"6.9.2", "00000000"},
                                           VerCase{"1.2.3.4 beta", "01020304"},
                                           VerCase{"0.300.2.257", "002C0201"},
                                           VerCase{"1.x.3.4", "00000000"},
                                           VerCase{"", "00000000"}));

struct ChlCase { const char *chl, *hex; };
class ChannelTest : public ::testing::TestWithParam<ChlCase> {};
// ChannelHex keeps the last path part, dropping the quotes around a quoted path, and writes each
// character as two uppercase hex digits. So "abc.exe" gives fourteen digits and "ab" gives four.
TEST_P(ChannelTest, LastPartAsHex)
{
    EXPECT_EQ(ChannelHex(QString::fromUtf8(GetParam().chl)), QString::fromUtf8(GetParam().hex));
}
// A plain name is taken whole, while a bare drive "d:" has no last part and gives an empty string.
INSTANTIATE_TEST_SUITE_P(Cases, ChannelTest,
                         ::testing::Values(ChlCase{"unknow", "756E6B6E6F77"},
                                           ChlCase{"C:\\Setup\\abc.exe", "6162632E657865"},
                                           ChlCase{"\"C:\\x\\ab\"", "6162"},
                                           ChlCase{"d:", ""}));

TEST(URLParam, KernelReleaseGivesMajorMinor)
{
    // WVerFromKernelRelease keeps the first two numbers, each followed by '_', and gives 0_0_ when
    // the text has none. WindowsLanguageId maps a locale name to a Windows language number,
    // ignoring any encoding suffix, and maps the C locale to 0.
    EXPECT_EQ(WVerFromKernelRelease(QStringLiteral("6.1.0-18-amd64")), QStringLiteral("6_1_"));
    EXPECT_EQ(WVerFromKernelRelease(QStringLiteral("5.15")), QStringLiteral("5_15_"));
    EXPECT_EQ(WVerFromKernelRelease(QStringLiteral("odd")), QStringLiteral("0_0_"));
    EXPECT_EQ(WindowsLanguageId(QStringLiteral("en_US.UTF-8")), 1033);
    EXPECT_EQ(WindowsLanguageId(QStringLiteral("de_DE")), 1031);
    EXPECT_EQ(WindowsLanguageId(QStringLiteral("en_GB")), 2057);
    EXPECT_EQ(WindowsLanguageId(QStringLiteral("C")), 0);
}

// One BuildURL case: a label for the test name, the page, whether parameters are added, and the
// settings available.
struct UrlCase {
    const char *what;
    const char *page;
    bool params;
    QMap<QString, QString> settings;
    const char *expected; // "{P}" stands for the parameter string
};

class GetURLTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(GetURLTest, Address)
{
    const UrlCase &c = GetParam();
    // The lookup matches setting names without case and returns an empty string for a missing one.
    const TSettingLookup lookup = [&](const QString &n) {
        for (auto it = c.settings.begin(); it != c.settings.end(); ++it)
            if (it.key().compare(n, Qt::CaseInsensitive) == 0)
                return it.value();
        return QString();
    };
    QString expected = QString::fromUtf8(c.expected);
    // The same parameter text is handed to BuildURL, with /opt/velmaro as the program folder.
    expected.replace(QStringLiteral("{P}"), QStringLiteral("12345&PID=x"));
    EXPECT_EQ(BuildURL(QString::fromUtf8(c.page), c.params, lookup, QStringLiteral("/opt/velmaro"),
                       QStringLiteral("12345&PID=x")),
              expected);
}

// Builds a settings map from UTF-8 pairs; a repeated name keeps its last value.
QMap<QString, QString> S(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QMap<QString, QString> m;
    for (const auto &p : list)
        m.insert(QString::fromUtf8(p.first), QString::fromUtf8(p.second));
    return m;
}

// Rows fix BuildURL. The address comes from the setting URL.<page>, and a blank one falls back to
// URL.Redirect. ACTION=<page> and the parameters then follow after '?', or after '&' once a query
// is present, with no extra '&' when one already ends the address. %EXEPATH% becomes the program
// folder and such local files get no parameters; with no setting at all the address is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetURLTest,
    ::testing::Values(
        UrlCase{"no_question_mark", "help", true, S({{"URL.help", "http://h/help"}}),
                "http://h/help?ACTION=help&{P}"},
        UrlCase{"redirect_when_blank", "home", true,
                S({{"URL.home", "  "}, {"URL.Redirect", "http://h/r?x=1"}}),
                "http://h/r?x=1&ACTION=home&{P}"},
        UrlCase{"ends_in_ampersand", "Update", true, S({{"URL.Update", "HTTP://h/u?a=1&"}}),
                "HTTP://h/u?a=1&ACTION=Update&{P}"},
        UrlCase{"without_params", "InfoURL", false, S({{"URL.InfoURL", "http://h/info"}}),
                "http://h/info"},
        UrlCase{"local_file_gets_none", "help", true, S({{"URL.help", "%EXEPATH%/res/help.html"}}),
                "/opt/velmaro/res/help.html"},
        UrlCase{"nothing_at_all", "home", true, S({}), ""}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(Zenb, PageParameter)
{
    QString page;
    // The scheme is matched without case, and the page is the value of the page parameter.
    EXPECT_TRUE(ZenbPage(QStringLiteral("ZENB:open?page=support&x=1"), page));
    EXPECT_EQ(page, QStringLiteral("support"));
    // A ZENB address without a page parameter still counts and gives an empty page; other schemes
    // return false even when they carry PAGE.
    EXPECT_TRUE(ZenbPage(QStringLiteral("zenb:open?other=1"), page));
    EXPECT_EQ(page, QString());
    EXPECT_FALSE(ZenbPage(QStringLiteral("http://h/?PAGE=x"), page));
}

struct WinCase {
    const char *what;
    TOSVersionRecord rec;
    TWindowsType expected;
};

// Builds a version record marked as successfully queried. Arguments left out default to product
// type 1, no WOW64, no service pack, not R2 and architecture 0.
TOSVersionRecord Rec(TWinPlatform p, int major, int minor, int product = 1, bool wow = false,
                     const char *sp = "", bool r2 = false, int arch = 0)
{
    TOSVersionRecord r;
    r.FQueryOk = true;
    r.FPlatform = p;
    r.FMajor = major;
    r.FMinor = minor;
    r.FProductType = product;
    r.FWow64 = wow;
    r.FServicePack = QString::fromUtf8(sp);
    r.FServerR2 = r2;
    r.FProcessorArchitecture = arch;
    return r;
}

class WinTypeTest : public ::testing::TestWithParam<WinCase> {};
TEST_P(WinTypeTest, Kind)
{
    EXPECT_EQ(ClassifyWindows(GetParam().rec), GetParam().expected);
}
using P = TWinPlatform;
using W = TWindowsType;
// Rows cover each branch. A record never queried gives winUnknown, 6.0 is split by WOW64 and by
// product type 3, and 6.1 is not recognised. 5.2 is split by the R2 flag, architecture 9 and
// product type 3, and the older families are told apart by platform, minor version and service
// pack letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinTypeTest,
    ::testing::Values(WinCase{"no_query", TOSVersionRecord(), W::winUnknown},
                      WinCase{"vista64", Rec(P::KNT, 6, 0, 1, true), W::winVista64},
                      WinCase{"vista32", Rec(P::KNT, 6, 0, 1, false), W::winVista},
                      WinCase{"vista_server", Rec(P::KNT, 6, 0, 3), W::winLonghorn},
                      WinCase{"seven", Rec(P::KNT, 6, 1), W::winUnknown},
                      WinCase{"r2", Rec(P::KNT, 5, 2, 3, false, "", true), W::win2003R2},
                      WinCase{"xp64", Rec(P::KNT, 5, 2, 1, false, "", false, 9), W::winXPx64},
                      WinCase{"server2003", Rec(P::KNT, 5, 2, 3), W::win2003},
                      WinCase{"nt4", Rec(P::KNT, 4, 0), W::winNT},
                      WinCase{"osr2", Rec(P::KWindows, 4, 0, 0, false, "B"), W::win95OSR2},
                      WinCase{"se", Rec(P::KWindows, 4, 10, 0, false, "A"), W::win98se},
                      WinCase{"me", Rec(P::KWindows, 4, 90), W::winME},
                      WinCase{"win31", Rec(P::KWin32s, 3, 1), W::win31}),
    [](const auto &info) { return std::string(info.param.what); });

// Run on this system, GetWindowsType reports winUnknown and IsWinVista64 is false.
TEST(WinType, ThisSystemIsUnknown)
{
    TWindowsTypeEx info;
    GetWindowsType(info);
    EXPECT_EQ(info.OSKind, TWindowsType::winUnknown);
    EXPECT_FALSE(IsWinVista64());
}

} // namespace
} // namespace velmaro
