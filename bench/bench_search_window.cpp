// velmaro-bench search-window: the real main window (offscreen, real web engine) against the
// stand-in site. From the keyword submitted to the result page loaded, minus the same page
// fetched alone (the core's fetch component, same address), median over the runs; the same
// for a page flip. overhead_ms is what the window adds: the loading page, cutting up,
// rendering and the engine's load of the page.
#include "Bench.h"
#include "BenchSupport.h"

#ifdef VELMARO_BENCH_GUI

#include "gui/browse/CenterView.h"
#include "core/net/SingleDownloader.h"
#include "core/common/UserPrompt.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"
#include "gui/main/MainWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velmaro::bench {
namespace {

// Answers every message with Ok after printing its key to standard error, so a run never stops on
// a dialog. Only its address is handed to the engine, which is why it is declared before the
// engine below and so outlives it.
class TQuietPrompt : public IUserPrompt {
public:
    PromptAnswer ShowMessage(const QString &strKey, const QString &, PromptButtons, PromptKind, int) override
    {
        std::fprintf(stderr, "search-window: message %s\n", qPrintable(strKey));
        return PromptAnswer::Ok;
    }
};

// A program folder of its own: the installation data with every address on the site.
bool MakeProgramFolder(const QString &strFolder, const QString &strBase)
{
    // Copies const.dat and each file of res beside the bench binary into strFolder. It then writes
    // oem.const.dat under a [setting] header, holding each const.dat line that names the fixed
    // loopback address, with that address replaced by strBase. Returns false when const.dat cannot
    // be copied or reopened, or when nothing is written.
    const QDir bin(QCoreApplication::applicationDirPath());
    QDir().mkpath(strFolder + QStringLiteral("/res"));
    if (!QFile::copy(bin.filePath(QStringLiteral("const.dat")), strFolder + QStringLiteral("/const.dat")))
        return false;
    // A res file that fails to copy is not reported.
    for (const QString &name : QDir(bin.filePath(QStringLiteral("res"))).entryList(QDir::Files))
        QFile::copy(bin.filePath(QStringLiteral("res/") + name), strFolder + QStringLiteral("/res/") + name);
    QFile constDat(strFolder + QStringLiteral("/const.dat"));
    if (!constDat.open(QIODevice::ReadOnly))
        return false;
    QString oem = QStringLiteral("[setting]\n");
    for (const QString &line : QString::fromUtf8(constDat.readAll()).split(u'\n')) {
        if (line.contains(QStringLiteral("http://127.0.0.1:8765")) && !line.startsWith(u';'))
            oem += QString(line).replace(QStringLiteral("http://127.0.0.1:8765"), strBase).trimmed() + u'\n';
    }
    oem += QStringLiteral("Update.BeginAuto=0\nApp.Splash=0\n");
    QFile out(strFolder + QStringLiteral("/oem.const.dat"));
    return out.open(QIODevice::WriteOnly) && out.write(oem.toUtf8()) > 0;
}

// Runs the event loop in slices of at most 5 ms until cond holds or iMs passes, so signals and
// page loads are still delivered while waiting. The result is cond checked once more after the
// loop, so a condition that turns true right at the deadline still counts.
bool WaitFor(const std::function<bool()> &cond, int iMs)
{
    const QDeadlineTimer deadline(iMs);
    while (!cond() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return cond();
}

// Times one fetch of strUrl through the core's single downloader. The wait ends on either the
// string or the error signal, so a failed fetch is timed like a good one and nothing tells them
// apart. After 30 s with neither signal, the time up to then is returned.
double FetchAloneMs(const QString &strUrl)
{
    TSingleDownloader fetch;
    fetch.SetAcceptTypes(QStringLiteral("*/*"));
    fetch.SetHttpCharset(KUTF8);
    fetch.SetURL(strUrl);
    bool done = false;
    QObject::connect(&fetch, &TSingleDownloader::OnDoneString, [&] { done = true; });
    QObject::connect(&fetch, &TSingleDownloader::OnError, [&] { done = true; });
    QElapsedTimer timer;
    timer.start();
    fetch.GetString();
    WaitFor([&] { return done; }, 30000);
    return double(timer.nsecsElapsed()) / 1e6;
}

// v is taken by value, so sorting leaves the caller's vector alone. For an even count the two
// middle values are averaged: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives 2.5. An empty vector
// gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

int RunSearchWindow(const QStringList &args)
{
    int runs = 20;
    // A value after --runs that is not a number, or is below 1, gives one run.
    const int at = args.indexOf(QStringLiteral("--runs"));
    if (at >= 0 && at + 1 < args.size())
        runs = qMax(1, args.at(at + 1).toInt());

    TBenchSite site;
    if (!site.Start({QStringLiteral("--per-page"), QStringLiteral("20")}, 120000)) {
        std::fprintf(stderr, "search-window: velmaro-site did not start\n");
        return 1;
    }
    // Root of every folder the run writes. It is removed with its contents when it goes out of
    // scope at the end of the function.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    if (!MakeProgramFolder(program, site.Base())) {
        std::fprintf(stderr, "search-window: cannot prepare %s\n", qPrintable(program));
        return 1;
    }
    // Every data folder of the run in the temporary folder.
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, dir.filePath(QLatin1String(name)).toLocal8Bit());
    // Set before any of the engine objects below are built, so they are already in place when
    // those objects are constructed.
    qputenv("VELMARO_PROGRAM_DIR", program.toLocal8Bit());
    qputenv("VELMARO_USER_DATA_DIR", dir.filePath(QStringLiteral("user")).toLocal8Bit());
    qputenv("VELMARO_COMMON_DATA_DIR", dir.filePath(QStringLiteral("common")).toLocal8Bit());

    // engineMs gets an entry from every timed call, the warm-up one included, so its median is
    // taken over 2·runs+1 values.
    std::vector<double> searchOverhead, flipOverhead, searchMs, fetchMs, engineMs;
    {
        TQuietPrompt prompt;
        TCLMultiLangData lang;
        // Built inside the inner block, so the engine and the window are destroyed before
        // FreeCLSettings below.
        TCLEngine engine(CLSettings(), lang);
        engine.SetPromptOverride(&prompt);
        TfrmMain window(engine);
        window.show();
        TfrmCenterView *center = window.frmCenterView;
        QWebEngineView *view = center->wbMain;
        if (!WaitFor([&] { return center->ShownKind(view) == TfrmCenterView::KWelcomePage; }, 60000)) {
            std::fprintf(stderr, "search-window: the welcome page did not load\n");
            return 1;
        }
        const QString keyword = QStringLiteral("the");
        // The same query as keyword, so the fetch alone asks for the same address the window's
        // search does, with the page number appended.
        const QString searchUrl = site.Base() + QStringLiteral("/results?search_query=the&page=");
        // When the core handed the page over: the rest is the engine's.
        QElapsedTimer timer;
        // Set by OnShowPage relative to the timer restarted in timed. If the signal does not fire
        // during a call, the previous call's value stays.
        double shownAt = 0;
        QObject::connect(&center->Browser(), &TSearchBrowser::OnShowPage, &window,
                         [&] { shownAt = double(timer.nsecsElapsed()) / 1e6; });
        // Starts the timer, then either searches for page 1 or flips to page, and waits up to 30 s
        // for the content page. It returns the elapsed milliseconds, or -1 on timeout. The
        // engine's share is total minus shownAt.
        auto timed = [&](int page) {
            timer.start();
            if (page == 1)
                window.StartSearch(keyword, 1);
            else {
                TUrlInfo flip;
                flip.Action = UA_FLIPPAGE;
                flip.Page = page;
                window.DoUrlAction(flip);
            }
            const bool ok = WaitFor([&] { return center->ShownKind(view) == TfrmCenterView::KContentPage; }, 30000);
            const double total = double(timer.nsecsElapsed()) / 1e6;
            engineMs.push_back(total - shownAt);
            return ok ? total : -1.0;
        };
        // One of each first, so caches and the engine's first-use costs are out of the runs.
        timed(1);
        // A warm-up fetch whose time is discarded.
        FetchAloneMs(searchUrl + u'1');
        for (int i = 0; i < runs; ++i) {
            // Each round runs fetch, search, fetch, flip, so every overhead subtracts a fetch of
            // the same page taken just before it. For example, a search of 180 ms with a fetch of
            // 30 ms gives 150 ms.
            const double fetch = FetchAloneMs(searchUrl + u'1');
            const double search = timed(1);
            const double fetch2 = FetchAloneMs(searchUrl + u'2');
            const double flip = timed(2);
            if (search < 0 || flip < 0) {
                std::fprintf(stderr, "search-window: a result page did not load\n");
                return 1;
            }
            searchMs.push_back(search);
            fetchMs.push_back(fetch);
            searchOverhead.push_back(search - fetch);
            flipOverhead.push_back(flip - fetch2);
        }
        // Called while the window still exists; the window is destroyed when the block ends.
        window.Exit();
    }
    // Comes after the block, once the engine that took CLSettings() is gone.
    FreeCLSettings();
    site.Stop();
    Report("search_ms", Median(searchMs));
    Report("fetch_ms", Median(fetchMs));
    Report("overhead_ms", Median(searchOverhead));
    Report("flip_overhead_ms", Median(flipOverhead));
    Report("engine_load_ms", Median(engineMs));
    return 0;
}

BenchCommand searchWindow("search-window", "search-window [--runs N]", RunSearchWindow, true);

} // namespace
} // namespace velmaro::bench

#endif
