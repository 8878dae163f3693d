// velmaro-bench start: from process start to the main window shown with its first page loaded,
// against a reference program that shows one web view with the same local page, in the same
// run (ratio_start); the memory of the whole process tree at that moment (ratio_rss, by
// proportional set size, so pages shared between the engine's processes count once); and how
// long a second start takes to hand its parameter to the running one and end (handover_ms).
// velmaro reports its moments on standard output when VELMARO_REPORT_START is set.
#include "Bench.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace velmaro::bench {

namespace {

QProcessEnvironment IsolatedEnvironment(const QString &strRoot)
{
    // Every child process gets this environment, which puts home, temp, the XDG folders and the
    // program's data folders under strRoot. Each folder is created first. All starts in one
    // benchmark share these folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList dirs = {QStringLiteral("home"), QStringLiteral("tmp"), QStringLiteral("data"),
                              QStringLiteral("config"), QStringLiteral("cache"), QStringLiteral("run"),
                              QStringLiteral("user"), QStringLiteral("common")};
    for (const QString &d : dirs)
        QDir().mkpath(strRoot + QLatin1Char('/') + d);
    // The XDG base directory rules require the runtime folder to be accessible by its owner only.
    QFile::setPermissions(strRoot + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), strRoot + QStringLiteral("/home"));
    env.insert(QStringLiteral("TMPDIR"), strRoot + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), strRoot + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), strRoot + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), strRoot + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), strRoot + QStringLiteral("/run"));
    env.insert(QStringLiteral("VELMARO_USER_DATA_DIR"), strRoot + QStringLiteral("/user"));
    env.insert(QStringLiteral("VELMARO_COMMON_DATA_DIR"), strRoot + QStringLiteral("/common"));
    // A platform or engine flags value already set by the caller is kept. These defaults only fill
    // gaps.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!env.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")))
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
    // Set unconditionally, since every measurement waits for the lines the program prints under
    // it.
    env.insert(QStringLiteral("VELMARO_REPORT_START"), QStringLiteral("1"));
    return env;
}

// Proportional set size (kB) of a process and all its descendants.
qint64 TreePssKb(qint64 rootPid)
{
    std::vector<std::pair<qint64, qint64>> parents; // pid, parent pid
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The last ')' is used because the command name in parentheses may itself hold ')' or
        // spaces. After it come the state and then the parent pid, so fields.at(1) is the parent.
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parents.emplace_back(pid, fields.at(1).toLongLong());
    }
    std::vector<qint64> tree = {rootPid};
    // Indexing rather than iterators stays valid while push_back grows tree, and each appended pid
    // is scanned in turn for its own children. For example, root 100 with children 101 and 102,
    // where 101 has child 103, gives {100, 101, 102, 103}.
    for (size_t i = 0; i < tree.size(); ++i)
        for (const auto &[pid, ppid] : parents)
            if (ppid == tree[i])
                tree.push_back(pid);
    qint64 total = 0;
    for (qint64 pid : tree) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        // Only the "Pss:" line counts; lines such as "Pss_Anon:" do not match. "Pss:   12345 kB"
        // adds 12345. Processes that have ended or cannot be read are skipped.
        for (const QByteArray &line : rollup.readAll().split('\n'))
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return total;
}

struct Sample {
    // -1 means the expected line was never seen.
    double ms = -1;
    qint64 pssKb = 0;
};

// Polls standard output in 20 ms waits and appends each read to seen, so a line split across reads
// is still found. Standard error is read and dropped so its pipe does not fill. The loop stops at
// the deadline or when the process exits, and pSeen receives all the output read.
bool WaitForLine(QProcess &process, const QByteArray &line, int iTimeoutMs, QByteArray *pSeen = nullptr)
{
    QByteArray seen;
    const QDeadlineTimer deadline(iTimeoutMs);
    while (!seen.contains(line)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            break;
        process.waitForReadyRead(20);
        seen += process.readAllStandardOutput();
        process.readAllStandardError();
    }
    if (pSeen)
        *pSeen = seen;
    return seen.contains(line);
}

void End(QProcess &process)
{
    // Asks the process to end first, and kills it only if it is still running after 10 s.
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}

Sample MeasureStart(const QString &strProgram, const QStringList &args, const QByteArray &line,
                    const QProcessEnvironment &env)
{
    Sample s;
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    // The timer starts before process.start, so the time includes launching the program.
    timer.start();
    process.start(strProgram, args);
    if (!WaitForLine(process, line, 120000)) {
        std::fprintf(stderr, "velmaro-bench start: %s did not report \"%s\"\n",
                     qPrintable(strProgram), line.constData());
        End(process);
        return s;
    }
    s.ms = double(timer.nsecsElapsed()) / 1e6;
    // Taken while the tree is still running, right after the report line and before End.
    s.pssKb = TreePssKb(process.processId());
    End(process);
    return s;
}

int RunStart(const QStringList &args)
{
    int runs = 3;
    const int at = args.indexOf(QStringLiteral("--runs"));
    // With --runs as the last argument, value returns an empty string, and its toInt of 0 becomes
    // one run.
    if (at >= 0)
        runs = qMax(1, args.value(at + 1).toInt());
    const QString velmaro = BinDir() + QStringLiteral("/velmaro");
    const QString reference = BinDir() + QStringLiteral("/velmaro-bench-view");
    const QString page = BinDir() + QStringLiteral("/res/welcome.html");
    for (const QString &f : {velmaro, reference, page})
        if (!QFile::exists(f)) {
            std::fprintf(stderr, "velmaro-bench start: %s is missing (build velmaro and velmaro-bench-view)\n",
                         qPrintable(f));
            return 1;
        }
    QTemporaryDir root;
    const QProcessEnvironment env = IsolatedEnvironment(root.path());
    const QByteArray velmaroLine("velmaro: first page loaded");
    const QByteArray referenceLine("reference: first page loaded");

    // One start of each first, so both find the libraries in the page cache.
    MeasureStart(velmaro, {}, velmaroLine, env);
    // These warm-up results are discarded.
    MeasureStart(reference, {page}, referenceLine, env);
    Sample best, bestRef;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so a busy moment of the machine falls on both.
        const Sample v = MeasureStart(velmaro, {}, velmaroLine, env);
        const Sample r = MeasureStart(reference, {page}, referenceLine, env);
        // A failed start in any round ends the benchmark with 1.
        if (v.ms < 0 || r.ms < 0)
            return 1;
        // The whole Sample is kept, so the memory reported belongs to the fastest start and not to
        // the smallest one.
        if (best.ms < 0 || v.ms < best.ms)
            best = v;
        if (bestRef.ms < 0 || r.ms < bestRef.ms)
            bestRef = r;
    }
    Report("start_ms", best.ms);
    Report("reference_start_ms", bestRef.ms);
    Report("ratio_start", best.ms / bestRef.ms);
    Report("pss_mb", double(best.pssKb) / 1024.0);
    Report("reference_pss_mb", double(bestRef.pssKb) / 1024.0);
    // Gives 0 rather than dividing by a zero reference.
    Report("ratio_rss", bestRef.pssKb > 0 ? double(best.pssKb) / double(bestRef.pssKb) : 0.0);

    // A later start that hands its parameter to the running one and ends.
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(velmaro, {});
    // The first instance must have loaded its page before any second start, or there would be
    // nothing to hand over to.
    if (!WaitForLine(first, velmaroLine, 120000)) {
        End(first);
        return 1;
    }
    double handover = -1;
    // Five second starts, each with its own parameter song0.txt to song4.txt; the fastest is kept.
    for (int i = 0; i < 5; ++i) {
        QProcess second;
        second.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        second.start(velmaro, {QStringLiteral("song%1.txt").arg(i)});
        // A second start passes only if it exits within 30 s and prints "handed over".
        if (!second.waitForFinished(30000) || !second.readAllStandardOutput().contains("handed over")) {
            std::fprintf(stderr, "velmaro-bench start: the second start did not hand over\n");
            End(second);
            End(first);
            return 1;
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (handover < 0 || ms < handover)
            handover = ms;
    }
    QByteArray seen;
    // Output the first instance has written since its start line is read now, so the message for
    // the last parameter is found even if it was printed earlier.
    const bool delivered = WaitForLine(first, QByteArray("command parameter song4.txt"), 10000, &seen);
    End(first);
    if (!delivered) {
        std::fprintf(stderr, "velmaro-bench start: the running instance did not get the parameter\n");
        return 1;
    }
    Report("handover_ms", handover);
    return 0;
}

const BenchCommand kStart("start", "start [--runs N]   start time and memory against one web view; hand-over",
                          RunStart);

} // namespace

} // namespace velmaro::bench
