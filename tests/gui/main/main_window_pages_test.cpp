// The centre view's pages take their addresses from the engine's page addresses: a blank
// URL.InfoURL or URL.HomeURL falls back to URL.Redirect, and "%exepath%" (any case) in an
// address becomes the program's folder.
#include "QtPrinters.h"

#include "MainWindowFixture.h"

#include "EventWait.h"
#include "SiteProcess.h"
#include "TestEnv.h"

#include "gui/browse/CenterView.h"
#include "core/common/FileUtils.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"

#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace velmaro::test {
namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

const char *const kKeys[] = {"URL.InfoURL", "URL.HomeURL", "URL.Redirect"};

struct TPageCase {
    const char *Name;
    bool HotSongs;    // else the welcome page
    const char *Info; // the settings; "{site}" is the stand-in site, "" a blank address
    const char *Home;
    const char *Redirect;
    const char *Start;    // what the address starts with ("{exe}" the program folder)
    const char *Fragment; // the hot songs page: what its fragment starts with
};

const TPageCase kCases[] = {
    {"WelcomeNewsUnderTheProgramFolder", false, "%EXEPATH%/news/info.html", "{site}/hot", "", "{exe}/news/info.html?",
     nullptr},
    {"WelcomeNewsFromTheRedirect", false, "", "{site}/hot", "{site}/redirect", "{site}/redirect?", nullptr},
    {"WelcomeNewsAsSet", false, "{site}/info", "", "{site}/redirect", "{site}/info?", nullptr},
    {"HotSongsFromTheRedirect", true, "{site}/info", "", "{site}/redirect", "{site}/redirect#", "{site}/info?"},
    {"HotSongsWithTheProgramFolder", true, "{site}/info", "{site}/hot?from=%ExePath%", "", "{site}/hot?from={exe}#",
     "{site}/info?"},
    {"HotSongsNewsFromTheRedirect", true, "", "{site}/hot", "{site}/redirect", "{site}/hot#", "{site}/redirect?"},
};

class CentreViewPages : public MainWindowTest, public ::testing::WithParamInterface<TPageCase> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        for (const char *key : kKeys)
            FSaved.append(Engine->Settings().GetSettingString(S(key)));
    }
    void TearDown() override
    {
        // The suite's settings file keeps the addresses the stand-in site gave it.
        for (int i = 0; i < FSaved.size(); ++i)
            Engine->Settings().SetSettingstring(S(kKeys[i]), FSaved.at(i));
        MainWindowTest::TearDown();
    }
    QString Fill(const char *text) const
    {
        return S(text).replace(S("{site}"), FSite->BaseUrl()).replace(S("{exe}"), GetProgramFolderNoSlash());
    }
    QStringList FSaved;
};

TEST_P(CentreViewPages, AddressesComeFromTheEnginesPageAddresses)
{
    const TPageCase &c = GetParam();
    TCLSettings &settings = Engine->Settings();
    settings.SetSettingstring(S("URL.InfoURL"), Fill(c.Info));
    settings.SetSettingstring(S("URL.HomeURL"), Fill(c.Home));
    settings.SetSettingstring(S("URL.Redirect"), Fill(c.Redirect));
    TfrmCenterView *view = Window->frmCenterView;
    if (c.HotSongs) {
        view->ShowHotSongs();
        const QString address = view->wbHome->page()->requestedUrl().toString(QUrl::FullyDecoded);
        EXPECT_TRUE(address.startsWith(Fill(c.Start))) << address.toStdString();
        const QString fragment = address.section(u'#', 1);
        EXPECT_TRUE(fragment.startsWith(Fill(c.Fragment))) << fragment.toStdString();
        // Five digits keep caches from answering.
        EXPECT_EQ(fragment.section(u'?', -1).size(), 5) << fragment.toStdString();
    } else {
        view->ShowWelcome();
        const QUrl page = view->wbMain->page()->requestedUrl();
        const QString news = QUrlQuery(page).queryItemValue(S("news"), QUrl::FullyDecoded);
        EXPECT_TRUE(news.startsWith(Fill(c.Start))) << news.toStdString();
        EXPECT_EQ(news.section(u'?', -1).size(), 5) << news.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(MainWindow, CentreViewPages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TPageCase> &info) { return std::string(info.param.Name); });

} // namespace
} // namespace velmaro::test
