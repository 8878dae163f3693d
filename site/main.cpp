// velmaro-site: a stand-in video site on 127.0.0.1 for Velmaro to search, play and download from.
#include "MediaCache.h"
#include "SiteCatalog.h"
#include "SiteHandler.h"
#include "SiteServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velmaro::site;

namespace {
// The signal handler writes to index 0 and the notifier watches index 1, so a signal becomes an
// ordinary event-loop wakeup.
int g_signalFds[2] = {-1, -1};

// Only write(2) is called, which POSIX allows inside a signal handler. A failed write is ignored.
void OnSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalFds[0], &c, 1);
}

// Prints the message with the program's prefix and returns exit code 1 for main to pass on.
int Fail(const QString &strText)
{
    std::fprintf(stderr, "velmaro-site: %s\n", strText.toLocal8Bit().constData());
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // This is set before the cache path is looked up, because CacheLocation includes the
    // application name.
    QCoreApplication::setApplicationName(QStringLiteral("velmaro-site"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A stand-in video site on 127.0.0.1 for Velmaro.\n\n"
        "Fault modes, for every request (--fault) or for one (\"fault=MODE\" in the query, or a path\n"
        "starting with /fault/MODE/):\n"
        "  drop          true Content-Length, half the body, then the connection closes\n"
        "  length-long   Content-Length larger than the body\n"
        "  length-none   no Content-Length; the body ends with the connection\n"
        "  slow[-N]      the body trickles at N bytes a second (default 16384)\n"
        "  stall         headers, then nothing\n"
        "  error         HTTP 500; status-N: HTTP N\n"
        "  redirect[-N]  N redirects (default 3) before the answer; redirect-loop never ends\n"
        "  big           a result page of 500 entries; other pages padded to 1 MB"));
    parser.addHelpOption();
    // Defaults to 8765. A value of 0 binds a free port, which the printed line then reports.
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on; 0 picks a free one."),
                                  QStringLiteral("N"), QStringLiteral("8765"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Folder with catalog.tsv and categories.tsv."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption cache(QStringLiteral("cache"), QStringLiteral("Folder for the generated media."),
                                   QStringLiteral("DIR"));
    const QCommandLineOption longClips(QStringLiteral("long-clips"), QStringLiteral("Every clip lasts four minutes."));
    const QCommandLineOption perPage(QStringLiteral("per-page"), QStringLiteral("Entries on a result page."),
                                     QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption chartPerPage(QStringLiteral("chart-per-page"), QStringLiteral("Songs on a chart page."),
                                          QStringLiteral("N"), QStringLiteral("6"));
    const QCommandLineOption highlight(QStringLiteral("highlight"), QStringLiteral("Mark matched words in titles."));
    const QCommandLineOption fault(QStringLiteral("fault"), QStringLiteral("Misbehave on every request (modes above)."),
                                   QStringLiteral("MODE"));
    const QCommandLineOption faultPath(QStringLiteral("fault-path"),
                                       QStringLiteral("Only requests for this path (or below it) misbehave."),
                                       QStringLiteral("PREFIX"));
    const QCommandLineOption secret(QStringLiteral("secret"), QStringLiteral("Secret of the stream tokens."),
                                    QStringLiteral("TEXT"));
    const QCommandLineOption magic(QStringLiteral("magic-word"), QStringLiteral("Magic word of the update reply."),
                                   QStringLiteral("TEXT"));
    const QCommandLineOption updResult(QStringLiteral("update-result"), QStringLiteral("Result of the update reply."),
                                       QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption updInfo(QStringLiteral("update-info"), QStringLiteral("Text of the update reply."),
                                     QStringLiteral("TEXT"));
    const QCommandLineOption updPage(QStringLiteral("update-page"), QStringLiteral("Page of the update reply."),
                                     QStringLiteral("URL"));
    const QCommandLineOption noRanges(QStringLiteral("no-ranges"),
                                      QStringLiteral("Media answers ignore Range: always the whole file, no entity tag."));
    const QCommandLineOption mediaRevision(QStringLiteral("media-revision"),
                                           QStringLiteral("Above 0, every song streams another clip, as if its file had changed."),
                                           QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Write every request to standard error."));
    const QCommandLineOption withParent(QStringLiteral("exit-with-parent"),
                                        QStringLiteral("End when the starting process ends."));
    parser.addOptions({port, data, cache, longClips, perPage, chartPerPage, highlight, fault, faultPath, secret, magic,
                       updResult, updInfo, updPage, noRanges, mediaRevision, log, withParent});
    parser.process(app);

    // Linux only: when the starting process dies, the kernel sends SIGTERM, which takes the same
    // orderly path as any other SIGTERM.
    if (parser.isSet(withParent))
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);

    bool ok = false;
    // Non-numbers such as "-1" fail toUInt, and values above 65535 are rejected before the cast to
    // quint16.
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber > 65535)
        return Fail(QStringLiteral("bad port %1").arg(parser.value(port)));

    TSiteOptions options;
    // A non-number or zero gives toInt 0, which is raised to 1 so every page holds at least one
    // entry.
    options.FPerPage = qMax(1, parser.value(perPage).toInt());
    options.FChartPerPage = qMax(1, parser.value(chartPerPage).toInt());
    options.FHighlight = parser.isSet(highlight);
    // --fault-path is read only together with --fault; on its own it changes nothing.
    if (parser.isSet(fault)) {
        options.FRunFault = TFault::Parse(parser.value(fault), &ok);
        if (!ok)
            return Fail(QStringLiteral("unknown fault %1").arg(parser.value(fault)));
        options.FRunFaultPrefix = parser.value(faultPath);
    }
    // Without --secret, a random 64-bit number written in base 36 is used, so it differs from run
    // to run.
    options.FSecret = parser.isSet(secret) ? parser.value(secret)
                                           : QString::number(QRandomGenerator::system()->generate64(), 36);
    // When unset, FMagicWord keeps its default from TSiteOptions.
    if (parser.isSet(magic))
        options.FMagicWord = parser.value(magic);
    // A non-number gives 0.
    options.FUpdateResult = parser.value(updResult).toInt();
    options.FUpdateInfo = parser.value(updInfo);
    options.FUpdatePage = parser.value(updPage);
    options.FNoRanges = parser.isSet(noRanges);
    // Negative revisions are clamped to 0.
    options.FMediaRevision = qMax(0, parser.value(mediaRevision).toInt());

    // Defaults to a site-data folder beside the executable.
    const QString dataDir = parser.isSet(data)
        ? parser.value(data)
        : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("site-data"));
    TSiteCatalog catalog;
    QString error;
    if (!catalog.Load(dataDir, &error))
        return Fail(error);

    const QString cacheDir = parser.isSet(cache)
        ? parser.value(cache)
        : QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Media is prepared before the catalog check below, which asks it for each song's clip.
    TMediaCache media(cacheDir, parser.isSet(longClips));
    if (!media.Prepare(&error))
        return Fail(error);
    // Every song must name a known clip; this is checked once at start rather than on each
    // request.
    for (const TSiteSong &song : catalog.Songs())
        if (!media.Clip(song.FMedia))
            return Fail(QStringLiteral("song %1 names the unknown clip %2").arg(song.FId, song.FMedia));

    // Signals end the event loop, so connections and the listener are closed in order.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return Fail(QStringLiteral("socketpair failed"));
    // Activation calls quit, so exec below returns and the objects on this stack are destroyed in
    // reverse order.
    QSocketNotifier notifier(g_signalFds[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    // Writing to a socket the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    // Thumbnails use the same folder as the generated media.
    TThumbCache thumbs(cacheDir);
    if (!thumbs.Prepare(&error))
        return Fail(error);

    // The server keeps a reference to the handler. The handler is declared first, so it outlives
    // the server.
    TSiteHandler handler(catalog, media, thumbs, options);
    TSiteServer server(handler, parser.isSet(log));
    if (!server.Listen(quint16(portNumber), &error))
        return Fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(portNumber).arg(error));
    // This is set after Listen because, with port 0, the real number is known only then.
    handler.SetPort(server.Port());

    // Flushed at once because standard output is block-buffered when piped, and a parent waiting
    // for this line would otherwise not see it.
    std::printf("listening on http://127.0.0.1:%u/\n", unsigned(server.Port()));
    std::fflush(stdout);
    // Runs until a signal's byte or a parent-death SIGTERM triggers quit.
    const int rc = app.exec();
    ::close(g_signalFds[0]);
    ::close(g_signalFds[1]);
    return rc;
}
