#include "Bench.h"

#include <QCoreApplication>
#ifdef VELMARO_BENCH_GUI
#include "frame/WebEnvironment.h"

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
};
std::map<std::string, Entry> &Registry()
{
    static std::map<std::string, Entry> registry;
    return registry;
}
} // namespace

BenchCommand::BenchCommand(const char *name, const char *usage, BenchHandler handler)
{
    Registry()[name] = Entry{QString::fromUtf8(usage), std::move(handler)};
}

void Report(const char *name, double value)
{
    std::printf("%s: %.3f\n", name, value);
    std::fflush(stdout);
}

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
    std::unique_ptr<QCoreApplication> app;
#ifdef VELMARO_BENCH_GUI
    // The window benchmarks run the real windows, offscreen unless a platform is asked for.
    if (argc > 1 && std::string(argv[1]).rfind("window-", 0) == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        velmaro::PrepareWebEnvironment();
        app = std::make_unique<QApplication>(argc, argv);
    }
#endif
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: velmaro-bench NAME [ARGS...]\n");
        for (const auto &[name, entry] : Registry())
            std::fprintf(stderr, "  %s\n", entry.usage.toUtf8().constData());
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
