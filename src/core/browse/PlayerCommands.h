#pragma once

#include "core/song/UrlInfo.h"

#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// The rules of the online player without a window: the texts exchanged with the player page,
// what a command of the page asks for, which entry of the result list plays next, and the
// deferred handling that keeps only the last command of a burst.
namespace velmaro {

class TSearchResult;

// Texts the program sends to the player page (the value of its "callbackvar").
namespace PlayerText {
inline QString Stop() { return QStringLiteral("Stop,"); }
inline QString Title(const QString &strTitle) { return QStringLiteral("Title,") + strTitle; }
inline QString Wait() { return QStringLiteral("Wait,"); }
inline QString Play(const QString &strStreamUrl) { return QStringLiteral("Play,") + strStreamUrl; }
// The song could not be played: the page stops waiting and shows the text of strTextKey.
inline QString Failed(const QString &strTextKey) { return QStringLiteral("Failed,") + strTextKey; }
inline QString RepeatMode(int iMode) { return QStringLiteral("RepeatMode,") + QString::number(iMode); }
// After the last song of the list: no comma.
inline QString StopAtEnd() { return QStringLiteral("Stop"); }
} // namespace PlayerText

enum class EPlayerCommand {
    KIgnored,          // not a command of the player (or a bad argument)
    KDownloadCurrent,  // DOWNLOAD CURRENT
    KRepeatMode,       // REPEATMODE 1..3
    KPlayNext,         // PLAY NEXT
    KPlayNextToEnd,    // PLAY NEXTTOEND
    KPlayPrev,         // PLAY PREV
    KPlayNow,          // PLAY PLAYNOW
    KDownloadList,     // DOWNLOADLIST (any argument)
};

struct TPlayerCommand {
    EPlayerCommand Kind = EPlayerCommand::KIgnored;
    int RepeatMode = 0; // 1 off, 2 one, 3 all (KRepeatMode only)
};

// Reads a command of the page. Command and argument compare exactly, letter case included.
TPlayerCommand ParsePlayerCommand(const QString &strCommand, const QString &strArgs);

// What the result list looks like to the player: whether a search list exists and its VCOUNT
// (0 when it has none).
struct TPlayList {
    bool Exists = false;
    int VCount = 0;
};

enum class EPlayStep { KNothing, KPlay, KStop };

struct TPlayStep {
    EPlayStep What = EPlayStep::KNothing;
    int Entry = 0; // KPlay: the entry number handed to Play (wrapped there)
    bool operator==(const TPlayStep &other) const = default;
};

// The step of a PLAY command (NEXT, NEXTTOEND, PREV, PLAYNOW) while entry iPID is the current
// one (-1: none). The page sends PLAYNOW only when it has nothing it can play.
TPlayStep PlayStepFor(EPlayerCommand kind, int iPID, const TPlayList &list);

// The entry Play(n) really plays: n itself, or 0 when n is outside 0..VCOUNT-1.
int WrapPlayEntry(int n, int iVCount);

// The list as the player sees it (nullptr: no search list).
TPlayList PlayListOf(const TSearchResult *list);

// The record Play(n) hands to DoUrlAction: base (the current record) with Id, Title (character
// references replaced twice: the list keeps them escaped once more than the link form), Long,
// Action UA_PLAY and PId n taken from entry n of the list; n must already be wrapped.
TUrlInfo PlayEntryRecord(const TUrlInfo &base, const TSearchResult &list, int n);

// Holds the last command of the page and hands it on 100 ms after the first one of a burst,
// on the thread that owns this object. A command arriving before then replaces the one held;
// it does not push the hand-over back, so a steady stream of commands is still served.
class TPlayerCommandQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int KDelayMs = 100;
    using THandler = std::function<void(const QString &strCommand, const QString &strArgs)>;

    explicit TPlayerCommandQueue(THandler handler, QObject *parent = nullptr);
    ~TPlayerCommandQueue() override;

    void Receive(const QString &strCommand, const QString &strArgs);
    bool IsPending() const;

private:
    void TimerFired();

    THandler FHandler;
    QTimer *tmrFSCommand = nullptr;
    QString command;
    QString args;
};

} // namespace velmaro
