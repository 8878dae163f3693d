#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>

// Each benchmark prints "name: value" lines, ratios as "ratio_...: X".
namespace velmaro::bench {

using BenchHandler = std::function<int(const QStringList &args)>;

struct BenchCommand {
    // bWindows: the benchmark shows windows (an application object with the web engine).
    BenchCommand(const char *name, const char *usage, BenchHandler handler, bool bWindows = false);
};

void Report(const char *name, double value);

// Milliseconds of the best of iRepeats runs of fn.
double BestOfMs(int iRepeats, const std::function<void()> &fn);

} // namespace velmaro::bench
