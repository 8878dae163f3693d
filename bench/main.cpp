/*
 * Runs one named benchmark. Each benchmark file defines a static BenchCommand that puts its name,
 * usage text and handler into a map before main runs. main looks up the first argument and builds
 * a QApplication, offscreen unless a platform is already set, for window benchmarks, or a
 * QCoreApplication otherwise. It then passes the remaining arguments to the handler, whose return
 * value becomes the exit code.
 */
#include "Bench.h"

#include <QCoreApplication>
#ifdef VELMARO_BENCH_GUI
#include "gui/frame/WebEnvironment.h"

#include <QApplication>
#endif

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace velmaro::bench {

namespace {
struct Entry {
    QString usage;
    BenchHandler handler;
    bool windows = false;
};
// As a function-local static, the map is built on first use, so registering objects in other files
// can use it whatever their initialisation order.
std::map<std::string, Entry> &Registry()
{
    static std::map<std::string, Entry> registry;
    return registry;
}
} // namespace

// Registering a name a second time replaces the earlier entry.
BenchCommand::BenchCommand(const char *name, const char *usage, BenchHandler handler, bool bWindows)
{
    Registry()[name] = Entry{QString::fromUtf8(usage), std::move(handler), bWindows};
}

void Report(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
    std::fflush(stdout);
}

// Returns the fastest of iRepeats runs in milliseconds; with zero or fewer repeats it returns the
// largest double.
double BestOfMs(int iRepeats, const std::function<void()> &fn)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < iRepeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace velmaro::bench

int main(int argc, char **argv)
{
    using namespace velmaro::bench;
    // A benchmark of windows needs the window application (and the web engine prepared before
    // it); the rest run without a display.
    [[maybe_unused]] const auto chosen = argc > 1 ? Registry().find(argv[1]) : Registry().end();
    std::unique_ptr<QCoreApplication> application;
#ifdef VELMARO_BENCH_GUI
    // The lookup uses the raw argv because the kind of application must be chosen before one
    // exists.
    if (chosen != Registry().end()
        && (chosen->second.windows || chosen->first.rfind("window-", 0) == 0)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        velmaro::PrepareWebEnvironment();
        application = std::make_unique<QApplication>(argc, argv);
    }
#endif
    if (!application)
        application = std::make_unique<QCoreApplication>(argc, argv);
    // The arguments are read back from the application, after Qt has removed the options it
    // handles.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: velmaro-bench NAME [ARGS...]\n");
        for (const auto &[name, entry] : Registry())
            std::fprintf(stderr, "  %s\n", entry.usage.toUtf8().constData());
        // Usage errors exit with 2, apart from the 1 that handlers return on failure.
        return 2;
    }
    const std::string name = args.takeFirst().toStdString();
    const auto it = Registry().find(name);
    if (it == Registry().end()) {
        std::fprintf(stderr, "velmaro-bench: unknown benchmark \"%s\"\n", name.c_str());
        return 2;
    }
    return it->second.handler(args);
}
