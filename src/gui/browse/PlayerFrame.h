#pragma once

#include "core/browse/PlayerCommands.h"
#include "core/song/UrlInfo.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QWebEngineView;

namespace velmaro {

class TCLEngine;
class TCurrentInfo;
class TSearchResult;
class TYoutubeFLVGet;
class TPlayerPage;

// What the player needs of the main window. Every hook may be empty (nothing happens then).
struct TPlayerHooks {
    std::function<bool(const TUrlInfo &info)> DoUrlAction;  // plays a record of the list
    std::function<void(const TUrlInfo &info)> Download;     // the download dialog for a song
    std::function<void(int iMode)> RepeatAction;            // runs the repeat-off/one/all action
    std::function<void()> DownloadListAction;               // runs the download list action
    std::function<void(const QString &strInfo)> SetStatusInfo;
    std::function<void()> SetBackInfo;                      // the status line's previous text
    std::function<const TSearchResult *()> SearchList;      // nullptr: no search list
};

// The object the player page calls: each call is one command of the page.
class TPlayerBridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void Command(const QString &command, const QString &args) { emit OnCommand(command, args); }
    // What the page plays, as JSON (title, playing, position, duration, volume, ...).
    Q_INVOKABLE void State(const QString &json) { emit OnState(json); }
signals:
    void OnCommand(const QString &command, const QString &args);
    void OnState(const QString &json);
};

// The online player: a small web view with the player page "res/player.html", the stream
// resolver that turns a video id into the stream the page plays, and the commands of the page
// carried out 100 ms after they arrive (only the last of a burst).
class TfrmPlayerFrame : public QWidget {
    Q_OBJECT
public:
    // currentInfo must outlive the frame; strProgramFolder ends in "/".
    TfrmPlayerFrame(TCLEngine &engine, TCurrentInfo &currentInfo, QString strProgramFolder,
                    TPlayerHooks hooks, QWidget *parent = nullptr);
    ~TfrmPlayerFrame() override;

    // Sets a variable of the player page; "callbackvar" carries the commands. Values set
    // before the page has loaded are delivered, in order, once it has.
    void SetFlashVar(const QString &strName, const QString &strValue);
    void PlayFlv(const QString &strUrl);
    void SetRepeatMode(int iMode);
    void Stop();
    // Resolves the stream of a video id and plays it.
    void GetFlv(const QString &strId);
    // Plays entry n of the search list (0 when n is outside it).
    void Play(int n);
    // The player's part of the main window's DoUrlAction for UA_PLAY: stop, title, wait,
    // then resolve and play (the window marks the entry in the result page).
    void DoPlayAction(const TUrlInfo &info);
    // Loads the player page (once); until then values set are kept for it.
    void LoadPage();

    // A command of the page (the bridge's call); carried out later on the main thread.
    void FlashCommand(const QString &strCommand, const QString &strArgs);
    // Drives the page's audio as the desktop's media controls ask: "PlayPause", "Play",
    // "Pause", "Stop", "Seek" (by dValue seconds), "SetPosition" (dValue seconds), "Volume"
    // (0..1). Nothing before the page has loaded.
    void Control(const QString &strCommand, double dValue = 0);
    // The last state the page reported (empty before the first).
    const QVariantMap &PageState() const { return FPageState; }

    bool IsPlayerLoaded() const { return FPlayerLoaded; }
    bool IsPageReady() const { return FPageReady; }
    QWebEngineView *FlashPlayer() const { return FFlashPlayer; }
    const TUrlInfo &CurrentPlayingURLInfo() const { return FCurrentPlayingURLInfo; }
    TYoutubeFLVGet &Resolver() const { return *flv; }
    QString PlayerFile() const;

signals:
    // The page has loaded (or failed to: bOk false).
    void OnPlayerReady(bool bOk);
    // DOWNLOAD CURRENT hands this song to the main window's Download.
    void OnDownloadCurrent(const velmaro::TUrlInfo &info);
    // The page's state changed (a song, play or pause, a seek, the volume, or time passing).
    void OnPageState(const QVariantMap &state);

private:
    void LoadPlayer();
    void CreateView();
    void ApplyTexts();
    // The player's colours of the current skin, on the frame and in its page.
    void ApplySkin();
    void Deliver(const QString &strName, const QString &strValue);
    void tmrFSCommandTimer(const QString &strCommand, const QString &strArgs);
    void flvBeforeGet();
    void flvURIGot(const QString &aURL, int aBestFMT);
    void flvBadResponse(const QString &aMsg);

    TCLEngine &FEngine;
    TCurrentInfo &FCurrentInfo;
    QString FProgramFolder;
    TPlayerHooks FHooks;
    std::unique_ptr<TYoutubeFLVGet> flv;
    TPlayerCommandQueue *FCommands = nullptr;
    TUrlInfo FCurrentPlayingURLInfo;
    QWebEngineView *FFlashPlayer = nullptr;
    TPlayerPage *FPage = nullptr;
    TPlayerBridge *FBridge = nullptr;
    bool FPlayerLoaded = false;
    bool FPageReady = false;
    bool FPageRequested = false;
    QUrl FPageUrl;
    QSize FPlayerSize;
    static constexpr int KLoadPageLatestMs = 1500;
    bool FConnecting = false;
    QList<QPair<QString, QString>> FPendingVars;
    QVariantMap FPageState;
};

// The main window's repeat actions set the player's mode (1 off, 2 one, 3 all); checkable
// actions in one exclusive group then show the mode in force.
void BindRepeatActions(TfrmPlayerFrame &player, QAction *actRepeatOff, QAction *actRepeatOne,
                       QAction *actRepeatAll);

} // namespace velmaro
