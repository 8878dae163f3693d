#pragma once

#include "core/net/DownloaderDef.h" // TOnLog, the trace handler of every fetch

#include <QString>

#include <cstdint>
#include <functional>

// Shared definitions of the download pipeline: task states (their numbers are stored in the
// task list file), the task's fetch kinds and the redirect step of a task.
namespace velmaro {

enum EDownloadState : std::uint8_t {
    KNone = 0,
    KReady = 1,
    KRedirecting = 2,
    KBeforeConnecting = 3,
    KDownloading = 4,
    KFinished = 5,
    KAbort = 6,
    KFailed = 7,
};

enum EDownloadType : std::uint8_t {
    KFile = 0,
    KString = 1,
};

enum ERedirectTheme : std::uint8_t {
    KDirect = 0,
    KYouTube = 1,
    KCustom = 2,
};

struct TRedirOptions {
    bool YesINeedRedirect = false;
    ERedirectTheme RedirectTheme = KDirect;
    QString RedirectURL;

    bool operator==(const TRedirOptions &) const = default;
};

// The custom redirect step: the text answer of the service address, the address (in/out) and
// the options of the next step (in/out).
using TOnRedirectEvent = std::function<void(const QString &ResultContent, QString &URL,
                                            TRedirOptions &RedirectOption)>;

} // namespace velmaro
