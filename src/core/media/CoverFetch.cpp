/*
 * Reads the cover shape and fetch timeout from settings, then downloads a picture and turns it
 * into a cover JPEG. Each fetch is entered in FRunning under FLock for as long as it runs, so
 * StopAll can cancel it from another thread. Once StopAll has run, new fetches return KStopped at
 * once.
 */
#include "core/media/CoverFetch.h"

#include "core/net/CurlRequest.h"

#include <QUrl>

#include <algorithm>

namespace velmaro {

TCoverOptions CoverOptionsFrom(const TSettingLookup &settings)
{
    TCoverOptions options;
    options.Shape = CoverShapeFrom(settings);
    if (settings) {
        bool ok = false;
        const int seconds = settings(KCoverTimeoutSetting).trimmed().toInt(&ok);
        // A timeout of "90" gives 90 s and "7200" is capped at 3600. Text that is not a number, or
        // is zero or less, keeps the default of 20.
        if (ok && seconds > 0)
            options.TimeoutSeconds = std::min(seconds, 3600);
    }
    return options;
}

TCoverResult TCoverFetches::Make(const QString &strUrl, const TCoverOptions &options)
{
    TCoverResult result;
    const QUrl url(strUrl);
    const QString scheme = url.scheme().toLower();
    // Anything but an http or https URL with a host ends as KUnreachable, with the URL itself as
    // the Detail.
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.Detail = strUrl;
        return result;
    }
    TCurlTransfer transfer;
    {
        QMutexLocker lock(&FLock);
        // The flag is checked and the transfer registered under one lock, so StopAll either
        // cancels this transfer or Make sees the flag.
        if (FStopped) {
            result.Outcome = ECoverOutcome::KStopped;
            return result;
        }
        FRunning.insert(&transfer);
    }
    TFetchRequest shape;
    shape.URL = strUrl;
    shape.AcceptTypes = QStringLiteral("image/jpeg");
    shape.Agent = QStringLiteral("Mozilla/5.0");
    shape.StallSeconds = options.TimeoutSeconds;
    shape.DeadlineSeconds = options.TimeoutSeconds;
    QByteArray picture;
    bool tooLarge = false;
    const bool done = transfer.Perform(
        shape,
        [&](bool bHasLength, qint64 iLength) {
            // A declared length over the limit is refused before any body arrives; the body check
            // below also covers answers without a length.
            tooLarge = bHasLength && iLength > KMaxPictureBytes;
            return !tooLarge;
        },
        [&](const char *data, std::size_t size) {
            if (picture.size() + qint64(size) > KMaxPictureBytes) {
                tooLarge = true;
                return false;
            }
            picture.append(data, qsizetype(size));
            return true;
        });
    {
        QMutexLocker lock(&FLock);
        FRunning.remove(&transfer);
    }
    // Cancellation is checked first, so a stopped fetch reports KStopped rather than a transfer
    // error.
    if (transfer.IsCancelled()) {
        result.Outcome = ECoverOutcome::KStopped;
        return result;
    }
    if (tooLarge) {
        result.Outcome = ECoverOutcome::KUnreadable;
        return result;
    }
    if (!done) {
        result.Detail = transfer.ErrorText();
        return result;
    }
    const long status = transfer.ResponseCode();
    if (status < 200 || status > 299) {
        result.Detail = QStringLiteral("HTTP %1").arg(status);
        return result;
    }
    result.Jpeg = MakeCoverJpeg(picture, options.Shape);
    result.Outcome = result.Jpeg.isEmpty() ? ECoverOutcome::KUnreadable : ECoverOutcome::KMade;
    return result;
}

void TCoverFetches::StopAll()
{
    QMutexLocker lock(&FLock);
    FStopped = true;
    for (TCurlTransfer *transfer : std::as_const(FRunning))
        transfer->Cancel();
}

} // namespace velmaro
