/*
 * Puts the player frame on the D-Bus session bus under the MPRIS names. TMprisService turns each
 * page state the frame reports into a TMprisTrack, compares it with the previous one and sends
 * PropertiesChanged for the values that differ. The two adaptors answer property reads from that
 * cached track and forward method calls to the frame's Control or FlashCommand. The object and a
 * bus name are registered only once the page is ready, and outgoing signals are skipped while no
 * name is held. Positions are kept in microseconds and extrapolated from a monotonic clock while
 * playing.
 */
#include "gui/services/Mpris.h"

#include "gui/browse/PlayerFrame.h"
#include "core/common/Trace.h"
#include "core/download/DownloadChoices.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusError>
#include <QElapsedTimer>

#include <cmath>

namespace velmaro {

namespace {

const QString KObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString KPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString KBusName = QStringLiteral("org.mpris.MediaPlayer2.velmaro");

// A process-wide monotonic clock started on first use. Its values are only subtracted from each
// other, so its origin does not matter.
qint64 NowMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

QDBusObjectPath MprisTrackId(const QString &strSource)
{
    // With no source the track id is the interface's NoTrack path.
    if (strSource.isEmpty())
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    // A path element holds only letters, digits and "_": the address's digest names it.
    const QByteArray digest = QCryptographicHash::hash(strSource.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    // The first 20 hex digits of the digest, after "t", so the same address always yields the same
    // path.
    return QDBusObjectPath(QStringLiteral("/org/velmaro/track/t") + QString::fromLatin1(digest));
}

TMprisTrack MprisTrackOf(const QVariantMap &pageState)
{
    TMprisTrack track;
    const bool hasSong = pageState.value(QStringLiteral("hasSong")).toBool();
    // Playing needs both a song and "playing"; a song that is not "stopped" is Paused; anything
    // else keeps the default Stopped.
    if (hasSong && pageState.value(QStringLiteral("playing")).toBool())
        track.Status = QStringLiteral("Playing");
    else if (hasSong && !pageState.value(QStringLiteral("stopped")).toBool())
        track.Status = QStringLiteral("Paused");
    const double position = pageState.value(QStringLiteral("position")).toDouble();
    if (hasSong && std::isfinite(position) && position > 0)
        track.PositionUs = qint64(position * 1e6);
    bool ok = false;
    const double volume = pageState.value(QStringLiteral("volume")).toDouble(&ok);
    // A value that does not convert keeps the default 0.8; a value out of range is clamped, so 1.3
    // becomes 1.0.
    if (ok && std::isfinite(volume))
        track.Volume = qBound(0.0, volume, 1.0);

    const QString title = pageState.value(QStringLiteral("title")).toString();
    // Without a title the metadata stays empty, as it does with no song.
    if (title.isEmpty())
        return track;
    const QString source = pageState.value(QStringLiteral("src")).toString();
    track.Metadata.insert(QStringLiteral("mpris:trackid"),
                          QVariant::fromValue(MprisTrackId(source.isEmpty() ? title : source)));
    QString artist, songTitle;
    if (SplitArtistTitle(title, artist, songTitle)) {
        track.Metadata.insert(QStringLiteral("xesam:title"), songTitle);
        track.Metadata.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    } else {
        track.Metadata.insert(QStringLiteral("xesam:title"), title);
    }
    const double duration = pageState.value(QStringLiteral("duration")).toDouble();
    if (hasSong && std::isfinite(duration) && duration > 0)
        track.Metadata.insert(QStringLiteral("mpris:length"), qlonglong(duration * 1e6));
    return track;
}

// Each adaptor is parented to the service, and registerObject with ExportAdaptors publishes both.
TMprisRootAdaptor::TMprisRootAdaptor(TMprisService *service) : QDBusAbstractAdaptor(service), FService(service) {}

QString TMprisRootAdaptor::Identity() const { return FService->Identity(); }

void TMprisRootAdaptor::Raise() { FService->Raise(); }

void TMprisRootAdaptor::Quit() { FService->Quit(); }

TMprisPlayerAdaptor::TMprisPlayerAdaptor(TMprisService *service) : QDBusAbstractAdaptor(service), FService(service) {}

QString TMprisPlayerAdaptor::PlaybackStatus() const { return FService->Track().Status; }

QVariantMap TMprisPlayerAdaptor::Metadata() const { return FService->Track().Metadata; }

double TMprisPlayerAdaptor::Volume() const { return FService->Track().Volume; }

// The new volume reaches the desktop through the page's next reported state, not from here.
void TMprisPlayerAdaptor::SetVolume(double dVolume) { FService->Player().Control(QStringLiteral("Volume"), dVolume); }

// Computed on each read rather than taken from the cached track.
qlonglong TMprisPlayerAdaptor::Position() const { return FService->PositionNow(); }

bool TMprisPlayerAdaptor::CanSeek() const
{
    return FService->Track().Metadata.contains(QStringLiteral("mpris:length"));
}

// Next and Previous are the page's own buttons' commands.
void TMprisPlayerAdaptor::Next() { FService->Player().FlashCommand(QStringLiteral("PLAY"), QStringLiteral("NEXT")); }

void TMprisPlayerAdaptor::Previous() { FService->Player().FlashCommand(QStringLiteral("PLAY"), QStringLiteral("PREV")); }

void TMprisPlayerAdaptor::Pause() { FService->Player().Control(QStringLiteral("Pause")); }

void TMprisPlayerAdaptor::PlayPause() { FService->Player().Control(QStringLiteral("PlayPause")); }

void TMprisPlayerAdaptor::Stop() { FService->Player().Control(QStringLiteral("Stop")); }

void TMprisPlayerAdaptor::Play() { FService->Player().Control(QStringLiteral("Play")); }

// Microseconds become seconds for the page: -5000000 becomes -5.0.
void TMprisPlayerAdaptor::Seek(qlonglong iOffsetUs) { FService->Player().Control(QStringLiteral("Seek"), double(iOffsetUs) / 1e6); }

void TMprisPlayerAdaptor::SetPosition(const QDBusObjectPath &trackId, qlonglong iPositionUs)
{
    // A position for another song than the one playing is ignored, as the interface asks.
    const QVariant current = FService->Track().Metadata.value(QStringLiteral("mpris:trackid"));
    // Negative positions are dropped too.
    if (!current.isValid() || current.value<QDBusObjectPath>() != trackId || iPositionUs < 0)
        return;
    FService->Player().Control(QStringLiteral("SetPosition"), double(iPositionUs) / 1e6);
}

TMprisService::TMprisService(TfrmPlayerFrame &player, QString strIdentity, std::function<void()> raise,
                             std::function<void()> quit, QObject *parent)
    : QObject(parent), FPlayer(player), FIdentity(std::move(strIdentity)), FRaise(std::move(raise)),
      FQuit(std::move(quit))
{
    new TMprisRootAdaptor(this);
    FPlayerAdaptor = new TMprisPlayerAdaptor(this);
    // Registration happens now if the page is already ready, otherwise at the first successful
    // OnPlayerReady.
    connect(&FPlayer, &TfrmPlayerFrame::OnPageState, this, &TMprisService::PageStateChanged);
    // The name is held only while there is a player to drive.
    connect(&FPlayer, &TfrmPlayerFrame::OnPlayerReady, this, [this](bool ok) {
        if (ok)
            Register();
    });
    if (FPlayer.IsPageReady())
        Register();
}

TMprisService::~TMprisService()
{
    // Nothing was registered without a held name.
    if (FBusName.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(KObjectPath);
    bus.unregisterService(FBusName);
}

void TMprisService::Register()
{
    // Repeated ready signals do not register twice.
    if (!FBusName.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        TraceTag(QStringLiteral("MPRIS"), QStringLiteral("no session bus: ") + bus.lastError().message());
        return;
    }
    if (!bus.registerObject(KObjectPath, this, QDBusConnection::ExportAdaptors)) {
        TraceTag(QStringLiteral("MPRIS"), QStringLiteral("object not registered: ") + bus.lastError().message());
        return;
    }
    // A second running program (App.Multiple) takes a name of its own, as the interface allows.
    for (const QString &name : {KBusName, KBusName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())}) {
        if (bus.registerService(name)) {
            FBusName = name;
            TraceTag(QStringLiteral("MPRIS"), QStringLiteral("on the session bus as ") + name);
            return;
        }
    }
    // Neither name could be taken, so the object is withdrawn too, and a later Register starts
    // over.
    bus.unregisterObject(KObjectPath);
    TraceTag(QStringLiteral("MPRIS"), QStringLiteral("no bus name: ") + bus.lastError().message());
}

qint64 TMprisService::PositionNow() const
{
    qint64 position = FTrack.PositionUs;
    if (FTrack.Status == QStringLiteral("Playing"))
        position += (NowMs() - FPositionAtMs) * 1000;
    const qint64 length = FTrack.Metadata.value(QStringLiteral("mpris:length")).toLongLong();
    return length > 0 ? qMin(position, length) : position;
}

void TMprisService::PageStateChanged(const QVariantMap &state)
{
    const TMprisTrack old = FTrack;
    FTrack = MprisTrackOf(state);
    // Extrapolation restarts from each reported position.
    FPositionAtMs = NowMs();
    QVariantMap changed;
    if (FTrack.Status != old.Status)
        changed.insert(QStringLiteral("PlaybackStatus"), FTrack.Status);
    if (FTrack.Metadata != old.Metadata) {
        changed.insert(QStringLiteral("Metadata"), FTrack.Metadata);
        changed.insert(QStringLiteral("CanSeek"), FPlayerAdaptor->CanSeek());
    }
    // A tolerance keeps tiny float differences from being signalled.
    if (std::abs(FTrack.Volume - old.Volume) > 0.001)
        changed.insert(QStringLiteral("Volume"), FTrack.Volume);
    if (!changed.isEmpty())
        SendPropertiesChanged(changed);
    // Seeked is sent only for the page's "seeked" events, and only while on the bus.
    if (state.value(QStringLiteral("event")).toString() == QStringLiteral("seeked") && !FBusName.isEmpty())
        emit FPlayerAdaptor->Seeked(FTrack.PositionUs);
}

void TMprisService::SendPropertiesChanged(const QVariantMap &changed)
{
    if (FBusName.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(KObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The interface, the changed values and an empty invalidated list.
    signal << KPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace velmaro
