#pragma once

#include "core/common/SettingLookup.h"
#include "core/media/CoverImage.h"

#include <QByteArray>
#include <QMutex>
#include <QSet>
#include <QString>

// Fetching a song's picture and making its cover. A cover is an extra: whatever goes wrong
// (no answer, an error status, a stall, a file too large or no picture) leaves the song as it
// is and only says why.
//
//   Settings.CoverTimeout  seconds a picture fetch may take in all   (20)
namespace velmaro {

class TCurlTransfer;

inline const QString KCoverTimeoutSetting = QStringLiteral("Settings.CoverTimeout");
// A picture larger than this is not fetched (covers of video sites are a few hundred KB).
inline constexpr qint64 KMaxPictureBytes = qint64(10) << 20;

struct TCoverOptions {
    ECoverShape Shape = ECoverShape::KSquare;
    int TimeoutSeconds = 20;
};
TCoverOptions CoverOptionsFrom(const TSettingLookup &settings);

enum class ECoverOutcome {
    KMade,        // the cover is made
    KUnreachable, // the picture could not be fetched (Detail: why)
    KUnreadable,  // it came, but is no picture that can be read, or is too large
    KStopped,     // the program is ending
};

struct TCoverResult {
    ECoverOutcome Outcome = ECoverOutcome::KUnreachable;
    QString Detail;   // "HTTP 404", "no answer within 20 s", a transfer error
    QByteArray Jpeg;  // the cover, when made
};

// The picture fetches of covers being made, so that the program's end stops them at once.
// Thread-safe: fetches run on worker threads.
class TCoverFetches {
public:
    // Fetches the picture at strUrl (http or https) and makes the cover of the shape.
    TCoverResult Make(const QString &strUrl, const TCoverOptions &options);
    // Stops the running fetches and refuses new ones.
    void StopAll();

private:
    QMutex FLock;
    QSet<TCurlTransfer *> FRunning;
    bool FStopped = false;
};

} // namespace velmaro
