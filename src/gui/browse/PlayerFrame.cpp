/*
 * Hosts the player page "res/player.html" in a small web view and drives it through JavaScript
 * calls. The page is published through the page scheme handler with a policy of its own. The view
 * is made lazily: LoadPlayer schedules LoadPage, and an early SetFlashVar brings it forward.
 * Values sent before the page has loaded wait in FPendingVars and go out in order on loadFinished.
 * The page calls back through a QWebChannel bridge: its commands pass through TPlayerCommandQueue
 * to tmrFSCommandTimer, and its state lands in FPageState. The resolver flv turns an id into a
 * stream address, and FConnecting pairs one status line with one restore.
 */
#include "gui/browse/PlayerFrame.h"

#include "core/browse/PagePolicy.h"
#include "gui/browse/PageScheme.h"
#include "core/browse/SearchResult.h"
#include "core/song/CurrentInfo.h"
#include "core/download/YoutubeFLVGet.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "gui/frame/CLSkin.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPalette>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cmath>

namespace velmaro {

// The player page stays where it is: it never follows a link.
class TPlayerPage : public QWebEnginePage {
public:
    TPlayerPage(QUrl playerUrl, QObject *parent) : QWebEnginePage(parent), FPlayerUrl(std::move(playerUrl)) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Only a main-frame navigation to exactly the published address is allowed, with any
        // fragment ignored. That address with "#top" passes; the same path with another page=
        // number, a site link or any subframe navigation is refused.
        return isMainFrame && url.adjusted(QUrl::RemoveFragment) == FPlayerUrl;
    }

private:
    QUrl FPlayerUrl;
};

namespace {

// Used when the current info holds no positive size.
constexpr int KDefaultWidth = 800;
constexpr int KDefaultHeight = 70;

// Texts of the page, by language key.
const char *const KPageTextKeys[] = {
    "Player.Region",   "Player.Play",       "Player.Pause",       "Player.Previous",
    "Player.Next",     "Player.Position",   "Player.Volume",      "Player.Mute",
    "Player.RepeatOff", "Player.RepeatOne", "Player.RepeatAll",   "Player.Download",
    "Player.DownloadList", "Player.NothingPlaying", "Player.Connecting", "Player.CannotPlay",
    "Player.LoadFailed", "Player.ResolveFailed",
};

// For strValue a"b the JSON is {"v":"a\"b"}; mid(5, size - 6) drops the five characters {"v": and
// the closing brace, leaving the quoted literal "a\"b".
QString JsString(const QString &strValue)
{
    // A JSON string is a JavaScript string literal: quotes, backslashes and line ends escaped.
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("v"), strValue}})
                                .toJson(QJsonDocument::Compact);
    // {"v":"..."} -> "..."
    return QString::fromUtf8(json.mid(5, json.size() - 6));
}

// Qt's qwebchannel.js from its resources; an empty string when it cannot be read, and the page
// then gets no channel script.
QString WebChannelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

TfrmPlayerFrame::TfrmPlayerFrame(TCLEngine &engine, TCurrentInfo &currentInfo,
                                 QString strProgramFolder, TPlayerHooks hooks, QWidget *parent)
    : QWidget(parent),
      FEngine(engine),
      FCurrentInfo(currentInfo),
      FProgramFolder(std::move(strProgramFolder)),
      FHooks(std::move(hooks)),
      flv(std::make_unique<TYoutubeFLVGet>())
{
    // ApplySkin runs before LoadPlayer: FPage is still null, so only the frame's palette is set,
    // and CreateView later takes the page background from that palette.
    setObjectName(QStringLiteral("frmPlayerFrame"));
    // The player page's own colour, also beside it where the panel is wider than the player.
    setAutoFillBackground(true);
    ApplySkin();
    connect(&FEngine, &TCLEngine::OnSkinChanged, this, &TfrmPlayerFrame::ApplySkin);
    flv->OnURIGot = [this](const QString &aURL, int aBestFMT) { flvURIGot(aURL, aBestFMT); };
    flv->OnBadResponse = [this](const QString &aMsg) { flvBadResponse(aMsg); };
    flv->OnBeforeGet = [this](TYoutubeFLVGet *) { flvBeforeGet(); };
    FCommands = new TPlayerCommandQueue(
        [this](const QString &c, const QString &a) { tmrFSCommandTimer(c, a); }, this);
    LoadPlayer();
    ApplyTexts();
    connect(&FEngine, &TCLEngine::OnLanguageChanged, this, &TfrmPlayerFrame::ApplyTexts);
}

TfrmPlayerFrame::~TfrmPlayerFrame()
{
    // Nothing may report into the frame while it goes.
    flv->Cancel();
}

void TfrmPlayerFrame::ApplySkin()
{
    const QColor background = FEngine.Skins().PageColour(QStringLiteral("PlayerBackground"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
    // FPage exists only after CreateView; before that a skin change reaches the frame alone.
    if (FPage) {
        FPage->setBackgroundColor(background);
        TPageSchemeHandler::ReapplySkin(FPage, FEngine.Skins().PageVariables());
    }
}

QString TfrmPlayerFrame::PlayerFile() const
{
    // FProgramFolder must end in "/": "dir/" gives "dir/res/player.html".
    return FProgramFolder + QStringLiteral("res/player.html");
}

void TfrmPlayerFrame::LoadPlayer()
{
    const QString path = PlayerFile();
    if (!QFileInfo(path).isFile()) {
        // Said once; the window goes on without a player.
        FEngine.ShowMessageEx(QStringLiteral("MsgBox.PlayerFileError"), PromptButtons::Ok,
                              PromptKind::Error, 0, {QDir::toNativeSeparators(path)});
        return;
    }
    // SetFlashVar and LoadPage do nothing while this is false, so a missing file silences the
    // player for good.
    FPlayerLoaded = true;

    const int width = FCurrentInfo.FlashPlayerWidth > 0 ? FCurrentInfo.FlashPlayerWidth : KDefaultWidth;
    const int height = FCurrentInfo.FlashPlayerHeight > 0 ? FCurrentInfo.FlashPlayerHeight : KDefaultHeight;
    FPlayerSize = QSize(width, height);
    setMinimumHeight(height);
    // The player is not needed before the first click on Play: its browser is made and its
    // page loaded after the window's first page (LoadPage), or after a short while at the
    // latest, so the window's start does not wait for a second browser.
    QTimer::singleShot(KLoadPageLatestMs, this, &TfrmPlayerFrame::LoadPage);
}

// Reached only through LoadPage, whose FPageRequested guard makes it run once.
void TfrmPlayerFrame::CreateView()
{
    // The page is served as the centre view's pages are, with a policy of its own: it plays
    // streams, and runs only its own script.
    TPageSchemeHandler &pages = TPageSchemeHandler::On(QWebEngineProfile::defaultProfile());
    TCLEngine &engine = FEngine;
    // The handler keeps this frame as an owner only while it lives; the lambda holds the engine by
    // reference, so the engine must outlive the handler's use of it.
    pages.Attach(this, FProgramFolder, [&engine] { return engine.Skins().PageStyleSheet().toUtf8(); });
    QFile in(PlayerFile());
    QByteArray html;
    // A file that cannot be opened leaves html empty; an empty page is still published.
    if (in.open(QIODevice::ReadOnly))
        html = in.readAll();
    TCLSettings &settings = FEngine.Settings();
    const QString policy = PageSecurityPolicy(
        [&settings](const QString &name) { return settings.GetSettingString(name); }, EPageUse::KPlayer);
    // Publishing again under the slot "FlashPlayer" replaces the earlier page and gives a new
    // page= number.
    FPageUrl = pages.Publish(QStringLiteral("FlashPlayer"), WithSecurityPolicy(html, policy));
    const QUrl url = FPageUrl;
    FFlashPlayer = new QWebEngineView(this);
    FFlashPlayer->setObjectName(QStringLiteral("FlashPlayer"));
    // The page's own menu has nothing for the listener.
    FFlashPlayer->setContextMenuPolicy(Qt::NoContextMenu);
    FFlashPlayer->setGeometry(QRect(QPoint(0, 0), FPlayerSize));
    FFlashPlayer->setFocusPolicy(Qt::StrongFocus);
    FFlashPlayer->setAccessibleName(accessibleName());

    // Parented to the view, so it goes with it; it accepts only url, see acceptNavigationRequest.
    FPage = new TPlayerPage(url, FFlashPlayer);
    FPage->setBackgroundColor(palette().color(QPalette::Window));
    // Play starts from the program's SetFlashVar calls, not from a click in the page, so no user
    // gesture may be required.
    FPage->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    FPage->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    FPage->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    FPage->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);

    QWebEngineScript channelScript;
    channelScript.setName(QStringLiteral("qwebchannel"));
    channelScript.setSourceCode(WebChannelScript());
    // Injected at document creation in the main world, the same world setWebChannel uses, so the
    // page's own script finds QWebChannel when it runs.
    channelScript.setInjectionPoint(QWebEngineScript::DocumentCreation);
    channelScript.setWorldId(QWebEngineScript::MainWorld);
    channelScript.setRunsOnSubFrames(false);
    FPage->scripts().insert(channelScript);

    FBridge = new TPlayerBridge(this);
    connect(FBridge, &TPlayerBridge::OnCommand, this, &TfrmPlayerFrame::FlashCommand);
    connect(FBridge, &TPlayerBridge::OnState, this, [this](const QString &json) {
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
        // Anything that is not a JSON object is ignored and the last state stays.
        if (!doc.isObject())
            return;
        FPageState = doc.object().toVariantMap();
        emit OnPageState(FPageState);
    });
    auto *channel = new QWebChannel(FPage);
    channel->registerObject(QStringLiteral("player"), FBridge);
    FPage->setWebChannel(channel, QWebEngineScript::MainWorld);

    FFlashPlayer->setPage(FPage);
    connect(FPage, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        FPageReady = ok;
        if (ok) {
            ApplyTexts();
            // Texts go first, then the values that waited, in the order they were set. After a
            // failed load they keep waiting for the next successful one.
            const auto pending = std::exchange(FPendingVars, {});
            for (const auto &var : pending)
                Deliver(var.first, var.second);
        }
        emit OnPlayerReady(ok);
    });
    // A page process that died takes the player with it: load it again; the texts sent
    // meanwhile wait for it.
    connect(FPage, &QWebEnginePage::renderProcessTerminated, this, [this, url] {
        // Until the reload finishes, SetFlashVar queues again and Control and ApplyTexts do
        // nothing.
        FPageReady = false;
        QTimer::singleShot(0, FFlashPlayer, [this, url] { FFlashPlayer->setUrl(url); });
    });
    FFlashPlayer->show();
}

void TfrmPlayerFrame::LoadPage()
{
    // Runs from the timer or from the first SetFlashVar, whichever comes first; the later call
    // returns here.
    if (!FPlayerLoaded || FPageRequested)
        return;
    FPageRequested = true;
    CreateView();
    FFlashPlayer->setUrl(FPageUrl);
}

void TfrmPlayerFrame::ApplyTexts()
{
    // Accessible names follow the language at once; the page's texts only once it has loaded, and
    // loadFinished calls this again.
    const QString region = FEngine.GetAppString(QStringLiteral("Player.Region"));
    setAccessibleName(region);
    if (FFlashPlayer)
        FFlashPlayer->setAccessibleName(region);
    if (!FPageReady)
        return;
    QJsonObject texts;
    for (const char *key : KPageTextKeys) {
        const QString name = QString::fromLatin1(key);
        const QString text = FEngine.GetAppString(name);
        // Keys without a text are left out, so the page keeps its own wording for them.
        if (!text.isEmpty())
            texts.insert(name, text);
    }
    // Compact JSON of an object is a JavaScript object literal, passed straight to SetTexts.
    FPage->runJavaScript(QStringLiteral("SetTexts(%1);")
                             .arg(QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact))));
}

void TfrmPlayerFrame::SetFlashVar(const QString &strName, const QString &strValue)
{
    if (!FPlayerLoaded)
        return;
    if (!FPageReady) {
        // Queued in call order; LoadPage starts the page now instead of waiting for the timer.
        FPendingVars.append({strName, strValue});
        LoadPage();
        return;
    }
    Deliver(strName, strValue);
}

void TfrmPlayerFrame::Deliver(const QString &strName, const QString &strValue)
{
    FPage->runJavaScript(
        QStringLiteral("SetFlashVar(%1, %2);").arg(JsString(strName), JsString(strValue)));
}

void TfrmPlayerFrame::PlayFlv(const QString &strUrl)
{
    SetFlashVar(QStringLiteral("callbackvar"), PlayerText::Play(strUrl));
}

void TfrmPlayerFrame::SetRepeatMode(int iMode)
{
    SetFlashVar(QStringLiteral("callbackvar"), PlayerText::RepeatMode(iMode));
}

void TfrmPlayerFrame::Stop()
{
    SetFlashVar(QStringLiteral("callbackvar"), PlayerText::StopAtEnd());
}

void TfrmPlayerFrame::GetFlv(const QString &strId)
{
    // Kept at request time: DOWNLOAD CURRENT hands over this record even if URLInfo changes later.
    FCurrentPlayingURLInfo = FCurrentInfo.URLInfo;
    flv->YoutubeID = strId;
    flv->Get();
    // One temporary line however many songs are asked for before an answer: the line it
    // replaced is the one to come back.
    if (flv->IsBusy() && !FConnecting) {
        FConnecting = true;
        if (FHooks.SetStatusInfo)
            FHooks.SetStatusInfo(FEngine.GetAppString(QStringLiteral("Status.ConnectingPlayOnline")));
    }
}

void TfrmPlayerFrame::Play(int n)
{
    // A missing hook or a null list makes PlayListOf report no list, and nothing plays.
    const TSearchResult *list = FHooks.SearchList ? FHooks.SearchList() : nullptr;
    const TPlayList playList = PlayListOf(list);
    if (!playList.Exists)
        return;
    n = WrapPlayEntry(n, playList.VCount);
    FCurrentInfo.URLInfo = PlayEntryRecord(FCurrentInfo.URLInfo, *list, n);
    // PID is the entry PlayStepFor steps from on the page's next, previous and to-end commands.
    FCurrentInfo.PID = n;
    if (FHooks.DoUrlAction)
        FHooks.DoUrlAction(FCurrentInfo.URLInfo);
}

void TfrmPlayerFrame::DoPlayAction(const TUrlInfo &info)
{
    const QString var = QStringLiteral("callbackvar");
    // Before the page is ready, these three queue and later arrive in this order.
    SetFlashVar(var, PlayerText::Stop());
    SetFlashVar(var, PlayerText::Title(info.Title));
    SetFlashVar(var, PlayerText::Wait());
    GetFlv(info.Id);
}

void TfrmPlayerFrame::FlashCommand(const QString &strCommand, const QString &strArgs)
{
    FCommands->Receive(strCommand, strArgs);
}

void TfrmPlayerFrame::Control(const QString &strCommand, double dValue)
{
    // NaN or infinity would print as text JavaScript does not read as a number. The 'g' format
    // with 12 digits turns 0.5 into "0.5" and 93.25 into "93.25".
    if (!FPageReady || !std::isfinite(dValue))
        return;
    FPage->runJavaScript(QStringLiteral("Control(%1, %2);").arg(JsString(strCommand)).arg(dValue, 0, 'g', 12));
}

void TfrmPlayerFrame::tmrFSCommandTimer(const QString &strCommand, const QString &strArgs)
{
    const TPlayerCommand cmd = ParsePlayerCommand(strCommand, strArgs);
    switch (cmd.Kind) {
    case EPlayerCommand::KDownloadCurrent:
        // An empty id means nothing was ever asked for, so there is nothing to download.
        if (!flv->YoutubeID.isEmpty()) {
            emit OnDownloadCurrent(FCurrentPlayingURLInfo);
            if (FHooks.Download)
                FHooks.Download(FCurrentPlayingURLInfo);
        }
        break;
    case EPlayerCommand::KRepeatMode:
        // The window's action is preferred so its checked repeat entry follows; without it the
        // mode goes straight to the page.
        if (FHooks.RepeatAction)
            FHooks.RepeatAction(cmd.RepeatMode);
        else
            SetRepeatMode(cmd.RepeatMode);
        break;
    case EPlayerCommand::KPlayNext:
    case EPlayerCommand::KPlayNextToEnd:
    case EPlayerCommand::KPlayPrev:
    case EPlayerCommand::KPlayNow: {
        const TSearchResult *list = FHooks.SearchList ? FHooks.SearchList() : nullptr;
        const TPlayStep step = PlayStepFor(cmd.Kind, FCurrentInfo.PID, PlayListOf(list));
        if (step.What == EPlayStep::KPlay)
            Play(step.Entry);
        else if (step.What == EPlayStep::KStop)
            Stop();
        break;
    }
    case EPlayerCommand::KDownloadList:
        if (FHooks.DownloadListAction)
            FHooks.DownloadListAction();
        break;
    case EPlayerCommand::KIgnored:
        break;
    }
}

void TfrmPlayerFrame::flvBeforeGet()
{
    TCLSettings &settings = FEngine.Settings();
    // Settings are read again before each request, so a change applies to the next song.
    LoadFLVGetSettings(*flv, [&settings](const QString &strName) { return settings.GetSettingString(strName); });
}

void TfrmPlayerFrame::flvURIGot(const QString &aURL, int)
{
    // std::exchange clears the flag, so the status line is restored once per connecting period,
    // however many answers come.
    if (std::exchange(FConnecting, false) && FHooks.SetBackInfo)
        FHooks.SetBackInfo();
    // An empty address counts as failure, and the page is told so as it is for a bad response.
    if (aURL.isEmpty()) {
        SetFlashVar(QStringLiteral("callbackvar"), PlayerText::Failed(QStringLiteral("Player.ResolveFailed")));
        return;
    }
    FCurrentInfo.FlvURL = aURL;
    PlayFlv(aURL);
}

void TfrmPlayerFrame::flvBadResponse(const QString &)
{
    // The page says so and stops waiting, so its Play button asks again.
    if (std::exchange(FConnecting, false) && FHooks.SetBackInfo)
        FHooks.SetBackInfo();
    SetFlashVar(QStringLiteral("callbackvar"), PlayerText::Failed(QStringLiteral("Player.ResolveFailed")));
}

void BindRepeatActions(TfrmPlayerFrame &player, QAction *actRepeatOff, QAction *actRepeatOne,
                       QAction *actRepeatAll)
{
    // Modes 1, 2, 3 in the order off, one, all; each lambda captures its own copy of mode and
    // action.
    int mode = 1;
    for (QAction *action : {actRepeatOff, actRepeatOne, actRepeatAll}) {
        // With player as the context, the connection ends when the player is destroyed.
        QObject::connect(action, &QAction::triggered, &player, [&player, action, mode] {
            action->setChecked(true);
            player.SetRepeatMode(mode);
        });
        ++mode;
    }
}

} // namespace velmaro
