#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

// Turns a video id of the video site into the address of its media stream. Three ways of
// asking (the information query, the watch page read with a pattern, the watch page's player
// configuration); every address, pattern and template is a property that the owner's
// OnBeforeGet hook loads from the settings before each resolution. Main thread only; answers
// arrive on the main thread.
namespace velmaro {

class TSingleDownloader;

enum TYoutubeFLVGetMethod : std::uint8_t {
    KFromGetInfo = 0,
    KFromWatch = 1,
    KFromWatch2 = 2,
};

class TYoutubeFLVGet : public QObject {
    Q_OBJECT
public:
    using TOnURLGotEvent = std::function<void(const QString &aURL, int aBestFMT)>;
    using TOnBadResponseEvent = std::function<void(const QString &aMsg)>;
    using TOnBeforeGet = std::function<void(TYoutubeFLVGet *Sender)>;

    // How often a failed information query is asked again before the resolution fails, and
    // the pause before the first repeat (doubled before each further one).
    static constexpr int KInfoTries = 3;
    static constexpr int KInfoRetryPauseMs = 250;

    explicit TYoutubeFLVGet(QObject *parent = nullptr);
    ~TYoutubeFLVGet() override;

    // Starts a resolution of YoutubeID. Exactly one of OnURIGot and OnBadResponse follows,
    // unless Cancel() or a new Get() comes first.
    void Get();
    // Stops the resolution in progress; nothing is reported for it any more.
    void Cancel();
    bool IsBusy() const { return FBusy; }

    QString YoutubeID;
    QString YoutubeWatchURI;
    QString YoutubeGetInfoURI;
    QString YoutubeWatchPattern;
    QString YoutubeWatchPattern2;
    TYoutubeFLVGetMethod Method = KFromWatch;
    QString SplitStr = QStringLiteral("&");
    bool NeedURLDecode = true;
    QString FLVURLFormat;
    TOnURLGotEvent OnURIGot;
    TOnBadResponseEvent OnBadResponse;
    TOnBeforeGet OnBeforeGet;

    const QString &YoutubeGetVideoURI() const { return FYoutubeGetVideoURI; }
    void SetYoutubeGetVideoURI(const QString &strValue) { FYoutubeGetVideoURI = strValue; }

    // The parsing steps, public so they can be exercised without a site. AnswerArrived reads
    // an answer by the method in force and reports or falls back like a fetched answer.
    void AnswerArrived(const QString &strText);
    void ParseStreamMap(const QString &strMap);
    void ParseEncodedStreamMap(const QString &strMap);
    void UseToken(const QString &strToken);
    const QString &FLVURI() const { return FYoutubeFLVURI; }
    // The name=value lines of the last parsed answer.
    const QStringList &WorkList() const { return FWorkList; }

private:
    void StartFetch(const QString &strURL);
    void StartPageFetch(const QString &strURL);
    void FetchFailed();
    void AskInformation();
    void Finish(bool bGotURI, const QString &strText);
    void Later(std::function<void()> fn);

    QString FYoutubeGetVideoURI;
    QString FYoutubeFLVURI;
    QStringList FWorkList;
    std::unique_ptr<TSingleDownloader> FSD;
    std::unique_ptr<TSingleDownloader> FID; // the watch page fetch of KFromWatch2
    QTimer *FRetryTimer = nullptr;
    int FInfoFailures = 0;
    quint64 FGeneration = 0; // a new Get or Cancel drops every report still on its way
    bool FBusy = false;
};

// The resolver's settings hook: loads its nine properties from the settings (WatchPattern,
// WatchPattern2, FLVSplitStr, FLVNeedDecode, FLVGetVideoURI, WatchURL, GetInfoURL, GetMethod,
// FLVURLFormat). A missing key reads as empty, 0 or false.
void LoadFLVGetSettings(TYoutubeFLVGet &resolver, const std::function<QString(const QString &)> &setting);

} // namespace velmaro
