#include "gui/frame/WebEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QWebEngineUrlScheme>

#include <unistd.h>

namespace velmaro {

namespace {

void RegisterScheme(const char *name, bool bFromWebPages = false)
{
    if (QWebEngineUrlScheme::schemeByName(name).name() == name)
        return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local pages (loaded from the program folder) may follow these links. A local scheme is
    // out of reach of pages from the web, so one that web pages link to is not one.
    scheme.setFlags((bFromWebPages ? QWebEngineUrlScheme::Flags() : QWebEngineUrlScheme::LocalScheme)
                    | QWebEngineUrlScheme::LocalAccessAllowed
                    | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

// The scheme of our own pages: an origin of its own (a host, so the pages' policy can name it
// as 'self'), with no access to local files and no exemption from the pages' policy.
void RegisterPageScheme()
{
    if (QWebEngineUrlScheme::schemeByName(KSchemePage).name() == KSchemePage)
        return;
    QWebEngineUrlScheme scheme(KSchemePage);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::Flags());
    QWebEngineUrlScheme::registerScheme(scheme);
}

void AddFlag(QByteArray &flags, const QByteArray &flag)
{
    const QByteArray name = flag.left(flag.indexOf('=') < 0 ? flag.size() : flag.indexOf('='));
    if (flags.contains(name))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += flag;
}

// Adds a feature to the engine's list of features turned off, beside any set already.
void DisableFeature(QByteArray &flags, const QByteArray &feature)
{
    const QByteArray name = "--disable-features=";
    const qsizetype at = flags.indexOf(name);
    if (at < 0) {
        AddFlag(flags, name + feature);
        return;
    }
    const qsizetype end = flags.indexOf(' ', at);
    const QList<QByteArray> present = flags.mid(at + name.size(), end < 0 ? -1 : end - at - name.size()).split(',');
    if (!present.contains(feature))
        flags.insert(at + name.size(), feature + ',');
}

} // namespace

void PrepareWebEnvironment()
{
    // The hot songs page comes from the site and carries action links of its own.
    RegisterScheme(KSchemeAction, true);
    RegisterScheme(KSchemeFrame);
    RegisterScheme(KSchemePlayer);
    RegisterPageScheme();

    // The engine exposes a page's links and text to assistive tools only when asked.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");

    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    AddFlag(flags, "--autoplay-policy=no-user-gesture-required");
    // The engine would put every page that plays on the session bus as a media player of its
    // own, beside ours: the desktop would show two players for one song, and the engine's
    // one answers to no command of ours. The program's own player is the one to show.
    DisableFeature(flags, "HardwareMediaKeyHandling");
    if (geteuid() == 0)
        AddFlag(flags, "--no-sandbox");
    // Without a display server with GPU access (tests, remote sessions) the engine falls back
    // to software drawing only when told.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" || qEnvironmentVariableIsEmpty("DISPLAY"))
        AddFlag(flags, "--disable-gpu");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace velmaro
