#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The player on the session bus as the desktop's media keys, sound menus and playerctl expect
// it: org.mpris.MediaPlayer2.velmaro with the MediaPlayer2 and MediaPlayer2.Player interfaces
// at /org/mpris/MediaPlayer2. Without a session bus nothing is registered and nothing changes.
namespace velmaro {

class TfrmPlayerFrame;
class TMprisService;

// The desktop's view of the page's state: what PlaybackStatus, Metadata and Position say.
struct TMprisTrack {
    QString Status = QStringLiteral("Stopped"); // "Playing", "Paused" or "Stopped"
    QVariantMap Metadata;                       // empty without a song
    qint64 PositionUs = 0;
    double Volume = 0.8;
};
// Reads a state the player page reported (see player.js PushState).
TMprisTrack MprisTrackOf(const QVariantMap &pageState);
// The object path naming a song (a stream address): the same address, the same path.
QDBusObjectPath MprisTrackId(const QString &strSource);

class TMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
public:
    explicit TMprisRootAdaptor(TMprisService *service);
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const;
    QString DesktopEntry() const { return QStringLiteral("velmaro"); }
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }
public slots:
    void Raise();
    void Quit();

private:
    TMprisService *FService;
};

class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanControl)
    Q_PROPERTY(bool CanGoPrevious READ CanControl)
    Q_PROPERTY(bool CanPlay READ CanControl)
    Q_PROPERTY(bool CanPause READ CanControl)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
public:
    explicit TMprisPlayerAdaptor(TMprisService *service);
    QString PlaybackStatus() const;
    double Rate() const { return 1.0; }
    void SetRate(double) {}
    QVariantMap Metadata() const;
    double Volume() const;
    void SetVolume(double dVolume);
    qlonglong Position() const;
    bool CanControl() const { return true; }
    bool CanSeek() const;
public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong iOffsetUs);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong iPositionUs);
    void OpenUri(const QString &) {}
signals:
    void Seeked(qlonglong iPositionUs);

private:
    TMprisService *FService;
};

// Owns the bus name while the player page is loaded; raise and quit are the main window's.
class TMprisService : public QObject {
    Q_OBJECT
public:
    TMprisService(TfrmPlayerFrame &player, QString strIdentity, std::function<void()> raise,
                  std::function<void()> quit, QObject *parent = nullptr);
    ~TMprisService() override;
    // The bus name held, empty when there is none (no session bus, or not yet registered).
    QString BusName() const { return FBusName; }

    TfrmPlayerFrame &Player() { return FPlayer; }
    const TMprisTrack &Track() const { return FTrack; }
    qint64 PositionNow() const;
    const QString &Identity() const { return FIdentity; }
    void Raise() { if (FRaise) FRaise(); }
    void Quit() { if (FQuit) FQuit(); }

private:
    void Register();
    void PageStateChanged(const QVariantMap &state);
    void SendPropertiesChanged(const QVariantMap &changed);

    TfrmPlayerFrame &FPlayer;
    QString FIdentity;
    std::function<void()> FRaise, FQuit;
    TMprisPlayerAdaptor *FPlayerAdaptor = nullptr;
    TMprisTrack FTrack;
    qint64 FPositionAtMs = 0; // when FTrack.PositionUs was reported (monotonic ms)
    QString FBusName;
};

} // namespace velmaro
