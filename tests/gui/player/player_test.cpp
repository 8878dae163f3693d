// The online player with the real web engine and the stand-in site: a Play link in a result
// page makes the player page play the resolved stream, the page's commands move through the
// result list, and what the engine cannot play is said in the player.
#include "EventWait.h"
#include "PlayerHarness.h"
#include "QtPrinters.h"
#include "Screenshots.h"
#include "SiteSuite.h"

#include "core/browse/SearchResult.h"
#include "core/download/DownloadItem.h"
#include "core/download/DownloadList.h"
#include "gui/download/DownloadListModel.h"
#include "gui/download/DownloadRelay.h"
#include "core/download/MultiDownloader.h"
#include "gui/download/PrepareDownloadDialog.h"
#include "core/download/YoutubeFLVGet.h"
#include "core/frame/CLSettings.h"

#include <algorithm>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace velmaro::test {
namespace {

class PlayerTest : public SiteSuite {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SiteUp());
        const QString folder = TPlayerHarness::MakeProgramFolder(*FSite, true);
        ASSERT_FALSE(folder.isEmpty());
        H = std::make_unique<TPlayerHarness>(folder);
        ASSERT_TRUE(H->WaitForPlayer());
    }
    void TearDown() override { H.reset(); }

    // The catalog song whose title is strTitle.
    static SiteSong Song(const QString &strTitle)
    {
        for (const SiteSong &s : ReadSiteCatalog())
            if (s.FTitle == strTitle)
                return s;
        ADD_FAILURE() << "no song " << strTitle.toStdString();
        return {};
    }
    bool WaitForTime(double fSeconds, int iTimeoutMs = 30000)
    {
        return WaitFor([&] { return H->PlayerState().value(QStringLiteral("currentTime")).toDouble() > fSeconds; },
                       iTimeoutMs);
    }
    QStringList Received() const { return H->PlayerState().value(QStringLiteral("received")).toStringList(); }

    std::unique_ptr<TPlayerHarness> H;
};

TEST_F(PlayerTest, PlayLinkInResultPagePlaysTheResolvedStream)
{
    ASSERT_TRUE(H->Search(QStringLiteral("Mira Lane")));
    ASSERT_GE(H->VCount(), 2);
    const QString statusBefore = H->StatusText();
    H->StatusLines.clear();
    ASSERT_TRUE(H->Click(H->ResultView, QStringLiteral("#entry1 .actions .btn")));
    ASSERT_TRUE(WaitFor([&] { return !H->Played.isEmpty(); }, 10000));
    EXPECT_EQ(H->Played.first().PId, 1);
    EXPECT_EQ(H->Current->PID, 1);
    const QString id = H->List().Value(QStringLiteral("ID1"));
    EXPECT_EQ(H->Played.first().Id, id);

    // The stream resolved by the site's watch page, and its time advancing in the page.
    ASSERT_TRUE(WaitForTime(1.0)) << H->PlayerState().value(QStringLiteral("message")).toString().toStdString();
    const QVariantMap state = H->PlayerState();
    EXPECT_TRUE(state.value(QStringLiteral("src")).toString().contains(id));
    EXPECT_EQ(state.value(QStringLiteral("src")).toString(), H->Current->FlvURL);
    EXPECT_FALSE(state.value(QStringLiteral("paused")).toBool());
    EXPECT_GT(state.value(QStringLiteral("duration")).toDouble(), 1.0);
    const QStringList received = state.value(QStringLiteral("received")).toStringList();
    ASSERT_GE(received.size(), 4);
    EXPECT_EQ(received.mid(received.size() - 4, 3),
              (QStringList{QStringLiteral("Stop,"), QStringLiteral("Title,") + H->Played.first().Title,
                           QStringLiteral("Wait,")}));
    EXPECT_EQ(received.last(), QStringLiteral("Play,") + H->Current->FlvURL);
    // The connecting line came and went once.
    EXPECT_EQ(H->StatusLines,
              (QStringList{H->Engine->GetAppString(QStringLiteral("Status.ConnectingPlayOnline")), statusBefore}));
    EXPECT_EQ(H->StatusText(), statusBefore);
    // The entry playing is marked in the result page.
    EXPECT_TRUE(WaitFor([&] {
        return TPlayerHarness::RunJs(H->ResultView->page(),
                                     QStringLiteral("document.getElementById('entry1').classList.contains('playing')"))
            .toBool();
    }, 5000));

    const QString shot = SaveScreenshot(H->Window.get(), QStringLiteral("player_playing"));
    EXPECT_FALSE(shot.isEmpty());
    EXPECT_FALSE(SaveScreenshot(H->Player, QStringLiteral("player_frame_playing")).isEmpty());

    // Pause from the page's own button, a real click.
    ASSERT_TRUE(H->Click(H->Player->FlashPlayer(), QStringLiteral("#btnPlay")));
    EXPECT_TRUE(WaitFor([&] { return H->PlayerState().value(QStringLiteral("paused")).toBool(); }, 5000));
}

// The page's commands over the result list, as its buttons send them.
struct CommandCase {
    const char *name;
    int startPid;        // -1: nothing played; -2: the last entry
    const char *script;  // what the page sends
    int expectPlayed;    // entry played, -1: none; -2: the last entry
    const char *expectReceived; // text the page must get back (nullptr: none expected)
};

class PlayerCommandTest : public PlayerTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(PlayerCommandTest, MovesThroughTheList)
{
    const CommandCase &c = GetParam();
    ASSERT_TRUE(H->Search(QStringLiteral("Mira Lane")));
    const int last = H->VCount() - 1;
    ASSERT_GE(last, 2);
    H->Current->PID = c.startPid == -2 ? last : c.startPid;
    H->PageSends(QString::fromUtf8(c.script));
    PumpEvents(400);
    const int expected = c.expectPlayed == -2 ? last : c.expectPlayed;
    if (expected < 0) {
        EXPECT_TRUE(H->Played.isEmpty()) << c.name;
    } else {
        ASSERT_EQ(H->Played.size(), 1) << c.name;
        EXPECT_EQ(H->Played.first().PId, expected) << c.name;
        EXPECT_EQ(H->Played.first().Id, H->List().Value(QStringLiteral("ID%1").arg(expected))) << c.name;
        EXPECT_EQ(H->Current->PID, expected) << c.name;
    }
    if (c.expectReceived) {
        EXPECT_TRUE(WaitFor([&] { return Received().contains(QString::fromUtf8(c.expectReceived)); }, 5000))
            << c.name << ": " << Received().join(u'|').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, PlayerCommandTest,
    ::testing::Values(
        CommandCase{"next-to-end on the last stops", -2, "Send('PLAY','NEXTTOEND')", -1, "Stop"},
        CommandCase{"next on the last plays the first", -2, "Send('PLAY','NEXT')", 0, nullptr},
        CommandCase{"prev on the first does nothing", 0, "Send('PLAY','PREV')", -1, nullptr},
        CommandCase{"two at once: only the second", 2, "Send('PLAY','NEXT'); Send('PLAY','PREV')", 1, nullptr},
        CommandCase{"play-now with nothing played plays the first", -1, "Send('PLAY','PLAYNOW')", 0, nullptr},
        CommandCase{"next button", 0, "document.getElementById('btnNext').click()", 1, nullptr},
        CommandCase{"unknown command ignored", 0, "Send('PLAY','next')", -1, nullptr}),
    [](const auto &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(PlayerTest, RepeatModeFromThePageChecksTheMenuAndComesBack)
{
    H->PageSends(QStringLiteral("document.getElementById('btnRepeat').click()"));
    ASSERT_TRUE(WaitFor([&] { return !H->RepeatActions.isEmpty(); }, 5000));
    EXPECT_EQ(H->RepeatActions, (QList<int>{2}));
    EXPECT_TRUE(H->Window->actRepeatOne->isChecked());
    EXPECT_FALSE(H->Window->actRepeatOff->isChecked());
    EXPECT_FALSE(H->Window->actRepeatAll->isChecked());
    ASSERT_TRUE(WaitFor([&] { return Received().contains(QStringLiteral("RepeatMode,2")); }, 5000));
    EXPECT_EQ(H->PlayerState().value(QStringLiteral("repeatMode")).toInt(), 2);

    // The menu sets it the other way.
    H->Window->actRepeatAll->trigger();
    EXPECT_TRUE(WaitFor([&] { return H->PlayerState().value(QStringLiteral("repeatMode")).toInt() == 3; }, 5000));
    EXPECT_FALSE(H->Window->actRepeatOne->isChecked());
}

// Titles with characters that a form decoding would change reach the page as the list has them.
class PlayerTitleTest : public PlayerTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(PlayerTitleTest, ReachesThePageUnchanged)
{
    const SiteSong song = Song(QString::fromUtf8(GetParam()));
    ASSERT_TRUE(H->Search(song.FTitle));
    ASSERT_GE(H->VCount(), 1);
    H->Player->Play(0);
    ASSERT_EQ(H->Played.size(), 1);
    EXPECT_EQ(H->Played.first().Title, song.VideoTitle());
    EXPECT_TRUE(WaitFor([&] { return H->PlayerState().value(QStringLiteral("title")).toString() == song.VideoTitle(); },
                        5000))
        << H->PlayerState().value(QStringLiteral("title")).toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Titles, PlayerTitleTest,
                         ::testing::Values("1+1=2", "50% Off My Heart", "Rock & Roll 100%", "Say \"Hello\" Again",
                                           "It's 5 O'Clock"));

TEST_F(PlayerTest, EndOfSongAsksForTheNextByRepeatMode)
{
    ASSERT_TRUE(H->Search(QStringLiteral("Mira Lane")));
    H->Player->Play(0);
    ASSERT_TRUE(WaitForTime(0.3));
    // Repeat off: the song after it.
    H->PageSends(QStringLiteral("audio.currentTime = audio.duration - 0.2"));
    ASSERT_TRUE(WaitFor([&] { return H->Played.size() == 2; }, 15000));
    EXPECT_EQ(H->Played.last().PId, 1);
    EXPECT_TRUE(H->PlayerState().value(QStringLiteral("sent")).toStringList().contains(QStringLiteral("PLAY,NEXTTOEND")));

    // Repeat one: the same song again, without asking the program.
    H->Window->actRepeatOne->trigger();
    ASSERT_TRUE(WaitForTime(0.3));
    ASSERT_TRUE(WaitFor([&] { return H->PlayerState().value(QStringLiteral("repeatMode")).toInt() == 2; }, 5000));
    H->PageSends(QStringLiteral("audio.currentTime = audio.duration - 0.2"));
    PumpEvents(1500);
    EXPECT_EQ(H->Played.size(), 2);
    EXPECT_FALSE(H->PlayerState().value(QStringLiteral("paused")).toBool());
}

TEST_F(PlayerTest, StreamTheEngineCannotPlayIsSaidInThePlayer)
{
    const SiteSong song = Song(QStringLiteral("Crème Brûlée")); // an FLV stream
    ASSERT_TRUE(H->Search(song.FTitle));
    H->Player->Play(0);
    ASSERT_TRUE(WaitFor([&] { return !H->PlayerState().value(QStringLiteral("message")).toString().isEmpty(); },
                        20000));
    EXPECT_EQ(H->PlayerState().value(QStringLiteral("message")).toString(),
              H->Engine->GetAppString(QStringLiteral("Player.CannotPlay")));
    EXPECT_FALSE(H->PlayerState().value(QStringLiteral("waiting")).toBool());
    PumpEvents(500); // the view draws the message
    EXPECT_FALSE(SaveScreenshot(H->Player, QStringLiteral("player_cannot_play")).isEmpty());
}

// A song that cannot be played: one line in the player, no endless waiting, and the Play
// button (a real click) then plays a good song.
enum class EBadSong { KNoStreamAddress, KMissingStream, KFlvStream };
struct BadSongCase {
    const char *name;
    EBadSong kind;
    const char *messageKey;
};

class PlayerFailureTest : public PlayerTest, public ::testing::WithParamInterface<BadSongCase> {};

TEST_P(PlayerFailureTest, SaysWhatFailedAndTheNextPlayWorks)
{
    const BadSongCase &c = GetParam();
    TCLSettings &settings = H->Engine->Settings();
    // Neither the watch page nor the information query answers.
    const QStringList resolverKeys = {QStringLiteral("WatchURL"), QStringLiteral("GetInfoURL")};
    QStringList shipped;
    for (const QString &key : resolverKeys)
        shipped << settings.GetSettingString(key);
    switch (c.kind) {
    case EBadSong::KNoStreamAddress:
        ASSERT_TRUE(H->Search(QStringLiteral("Mira Lane")));
        for (const QString &key : resolverKeys)
            settings.SetSettingstring(key, FSite->Url(QStringLiteral("/no-such-page?v=")));
        H->Player->Play(0);
        break;
    case EBadSong::KMissingStream:
        ASSERT_TRUE(H->Search(QStringLiteral("Mira Lane")));
        H->Current->PID = 0;
        H->Player->PlayFlv(FSite->Url(QStringLiteral("/media/no-such-clip.mp4")));
        break;
    case EBadSong::KFlvStream:
        ASSERT_TRUE(H->Search(Song(QStringLiteral("Crème Brûlée")).FTitle));
        H->Player->Play(0);
        break;
    }
    const auto message = [&] { return H->PlayerState().value(QStringLiteral("message")).toString(); };
    ASSERT_TRUE(WaitFor([&] { return !message().isEmpty(); }, 30000)) << c.name;
    EXPECT_EQ(message(), H->Engine->GetAppString(QString::fromLatin1(c.messageKey)))
        << H->PlayerState().value(QStringLiteral("error")).toString().toStdString();
    EXPECT_FALSE(H->PlayerState().value(QStringLiteral("waiting")).toBool());
    PumpEvents(300); // the view draws the message
    EXPECT_FALSE(SaveScreenshot(H->Player, QStringLiteral("player_failed_") + QString::fromLatin1(c.name)).isEmpty());

    // Mended (the site answers again, a list of good songs): the next Play plays.
    for (int i = 0; i < resolverKeys.size(); ++i)
        settings.SetSettingstring(resolverKeys.at(i), shipped.at(i));
    if (c.kind == EBadSong::KFlvStream) {
        ASSERT_TRUE(H->Search(QStringLiteral("Mira Lane")));
    }
    ASSERT_TRUE(H->Click(H->Player->FlashPlayer(), QStringLiteral("#btnPlay")));
    ASSERT_TRUE(WaitForTime(0.5)) << message().toStdString();
    EXPECT_EQ(message(), QString());
    EXPECT_FALSE(H->PlayerState().value(QStringLiteral("waiting")).toBool());
}

INSTANTIATE_TEST_SUITE_P(
    BadSongs, PlayerFailureTest,
    ::testing::Values(BadSongCase{"no_stream_address", EBadSong::KNoStreamAddress, "Player.ResolveFailed"},
                      // The engine reports a missing stream as it reports a format it cannot
                      // play (MEDIA_ERR_SRC_NOT_SUPPORTED, no further detail).
                      BadSongCase{"missing_stream", EBadSong::KMissingStream, "Player.CannotPlay"},
                      BadSongCase{"flv_stream", EBadSong::KFlvStream, "Player.CannotPlay"}),
    [](const auto &info) { return std::string(info.param.name); });

// The desktop's Stop (media keys, sound menu) holds however it falls against the next song's
// stream: while the stream is looked up, or just after the page was told to play it. The
// stream is there, still, and Play plays it.
struct StopCase {
    const char *name;
    bool stopBeforeStream;
};

TEST_F(PlayerTest, DesktopStopHoldsUntilPlayWhereverItFalls)
{
    ASSERT_TRUE(H->Search(QStringLiteral("Mira Lane")));
    const auto reported = [&](const char *key) { return H->Player->PageState().value(QString::fromLatin1(key)); };
    for (const StopCase &c : {StopCase{"while_looked_up", true}, StopCase{"after_play", false}}) {
        SCOPED_TRACE(c.name);
        const auto plays = [&] {
            const QStringList received = Received();
            return std::count_if(received.begin(), received.end(), [](const QString &r) { return r.startsWith(QStringLiteral("Play,")); });
        };
        const auto playsBefore = plays();
        H->Player->Play(0);
        ASSERT_TRUE(WaitFor([&] { return plays() > playsBefore && reported("playing").toBool(); }, 30000));
        const QString stream = H->Current->FlvURL;
        ASSERT_FALSE(stream.isEmpty());

        // The next song as the program asks for it, with the desktop's Stop in between.
        const QString var = QStringLiteral("callbackvar");
        H->Player->SetFlashVar(var, QStringLiteral("Stop,"));
        H->Player->SetFlashVar(var, QStringLiteral("Title,") + H->Current->URLInfo.Title);
        H->Player->SetFlashVar(var, QStringLiteral("Wait,"));
        if (c.stopBeforeStream)
            H->Player->Control(QStringLiteral("Stop"));
        H->Player->PlayFlv(stream);
        if (!c.stopBeforeStream)
            H->Player->Control(QStringLiteral("Stop"));

        // The stream's length is known once it has loaded: by then a play would have begun.
        ASSERT_TRUE(WaitFor([&] { return H->PlayerState().value(QStringLiteral("src")).toString() == stream
                                         && reported("duration").toDouble() > 1.0; }, 20000));
        ASSERT_TRUE(WaitFor([&] { return H->PlayerState().value(QStringLiteral("paused")).toBool(); }, 5000));
        EXPECT_TRUE(reported("stopped").toBool());
        EXPECT_FALSE(reported("playing").toBool());
        EXPECT_FALSE(H->PlayerState().value(QStringLiteral("waiting")).toBool());
        EXPECT_LT(H->PlayerState().value(QStringLiteral("currentTime")).toDouble(), 0.3);
        PumpEvents(300); // the view draws the stopped player: the Play button, no waiting
        EXPECT_FALSE(SaveScreenshot(H->Player, QStringLiteral("player_stopped_") + QString::fromLatin1(c.name)).isEmpty());

        H->Player->Control(QStringLiteral("Play"));
        ASSERT_TRUE(WaitForTime(0.3));
        EXPECT_TRUE(WaitFor([&] { return reported("playing").toBool() && !reported("stopped").toBool(); }, 5000));
    }
}

TEST_F(PlayerTest, DownloadCurrentQueuesThePlayingSongThroughTheDialog)
{
    TDownloadRelay *downloads = H->Window->Downloads();
    ASSERT_NE(downloads, nullptr);
    QStringList dialogs;
    downloads->RunDialog = [&](TfrmPrepareDownload &dialog) {
        dialog.show();
        dialogs.append(dialog.edtFileName->text());
        SaveScreenshot(&dialog, QStringLiteral("player_download_dialog"));
        QTest::mouseClick(dialog.btnDownload, Qt::LeftButton);
        return dialog.result();
    };

    // Before anything was played the command does nothing.
    H->PageSends(QStringLiteral("Send('DOWNLOAD','CURRENT')"));
    PumpEvents(300);
    EXPECT_TRUE(dialogs.isEmpty());

    ASSERT_TRUE(H->Search(QStringLiteral("Mira Lane")));
    H->Player->Play(2);
    ASSERT_TRUE(WaitForTime(0.2));
    const TUrlInfo playing = H->Played.last();
    // Another song chosen in the list afterwards does not change which one the player means.
    H->Current->URLInfo.Id = QStringLiteral("other");
    ASSERT_TRUE(H->Click(H->Player->FlashPlayer(), QStringLiteral("#btnDownload")));
    ASSERT_TRUE(WaitFor([&] { return downloads->Model().RowCount() == 1; }, 10000));
    ASSERT_EQ(H->Downloads.size(), 1);
    EXPECT_EQ(H->Downloads.first().Id, playing.Id);
    EXPECT_EQ(H->Downloads.first().Title, playing.Title);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs.first().startsWith(playing.Title)) << dialogs.first().toStdString();
    const TDownloadList &list = std::as_const(H->Window->Downloader()).DownloadList();
    EXPECT_EQ(list.Items(0)->Comment.Value(QStringLiteral("Id")), playing.Id);
    EXPECT_EQ(list.Items(0)->Comment.Value(QStringLiteral("Long")), QString::number(playing.Long));

    H->PageSends(QStringLiteral("document.getElementById('btnList').click()"));
    EXPECT_TRUE(WaitFor([&] { return H->DownloadListRuns == 1; }, 5000));
}

TEST_F(PlayerTest, SecondSongAskedWhileConnectingLeavesOneStatusLine)
{
    ASSERT_TRUE(H->Search(QStringLiteral("Mira Lane")));
    // A song an earlier test queued may still be made, and its end would change the line.
    ASSERT_TRUE(WaitFor([&] { return H->Window->Downloader().UnfinishedTasksCount() == 0; }, 60000));
    const QString statusBefore = H->StatusText();
    H->Player->Play(0);
    H->Player->Play(1);
    ASSERT_TRUE(WaitForTime(0.2));
    PumpEvents(300);
    // The line before the first song comes back, not the connecting line.
    EXPECT_EQ(H->StatusText(), statusBefore);
    EXPECT_EQ(H->PlayerState().value(QStringLiteral("title")).toString(), H->Played.last().Title);
}

TEST_F(PlayerTest, KeyboardAloneReachesAndPressesTheButtons)
{
    ASSERT_TRUE(H->Search(QStringLiteral("Mira Lane")));
    QWebEngineView *view = H->Player->FlashPlayer();
    view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return view->focusProxy() && view->focusProxy()->hasFocus(); }, 5000));
    const auto focused = [&] {
        return TPlayerHarness::RunJs(view->page(), QStringLiteral("document.activeElement ? document.activeElement.id : ''"))
            .toString();
    };
    for (int i = 0; i < 8 && focused() != QStringLiteral("btnPlay"); ++i) {
        QTest::keyClick(view->focusProxy(), Qt::Key_Tab);
        PumpEvents(100);
    }
    ASSERT_EQ(focused(), QStringLiteral("btnPlay"));
    QTest::keyClick(view->focusProxy(), Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return H->Played.size() == 1; }, 5000));
    EXPECT_EQ(H->Played.first().PId, 0);

    // Every control of the page has a name a screen reader reads, the title is a live region.
    const QStringList unnamed =
        TPlayerHarness::RunJs(view->page(),
                              QStringLiteral("Array.from(document.querySelectorAll('button, input'))"
                                             ".filter(e => !(e.getAttribute('aria-label') || '').trim()).map(e => e.id)"))
            .toStringList();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u' ').toStdString();
    EXPECT_EQ(TPlayerHarness::RunJs(view->page(), QStringLiteral("document.getElementById('title').getAttribute('aria-live')"))
                  .toString(),
              QStringLiteral("polite"));
    EXPECT_FALSE(H->Player->accessibleName().isEmpty());
}

TEST(PlayerMissing, SaysSoOnceAndTheWindowWorksWithoutIt)
{
    SiteProcess site;
    ASSERT_TRUE(Started(site));
    const QString folder = TPlayerHarness::MakeProgramFolder(site, false);
    ASSERT_FALSE(folder.isEmpty());
    TPlayerHarness h(folder);
    ASSERT_EQ(h.Prompt.Keys.count(QStringLiteral("MsgBox.PlayerFileError")), 1);
    EXPECT_TRUE(h.Prompt.Texts.contains(h.ProgramFolder + QStringLiteral("res/player.html File Error!")));
    ASSERT_NE(h.Player, nullptr);
    EXPECT_EQ(h.Player->FlashPlayer(), nullptr);
    ASSERT_TRUE(h.Search(QStringLiteral("Mira Lane")));
    h.Player->Play(0);
    h.Window->actRepeatOne->trigger();
    h.Player->Stop();
    PumpEvents(300);
    EXPECT_EQ(h.Played.size(), 1);
    EXPECT_EQ(h.Prompt.Keys.count(QStringLiteral("MsgBox.PlayerFileError")), 1);
}

} // namespace
} // namespace velmaro::test
