// velmaro-bench convert / batch: our conversion and download pipeline against the ffmpeg
// program and yt-dlp on the same input, measured in the same run.
#include "Bench.h"
#include "BenchSupport.h"

#include "core/common/UserPrompt.h"
#include "core/media/Mp3Converter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace velmaro::bench {
namespace {

// The outcome of one child process as RunChild measures it; every field stays at its default when
// the spawn or the wait fails.
struct TChildRun {
    bool Ok = false;
    double Ms = 0;
    double CpuMs = 0;
    double PeakRssMb = 0;
};

// User plus system time: 1 s 200000 µs of user time and 0 s 300000 µs of system time give 1000 +
// 500 = 1500 ms.
double CpuMsOf(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs a program to its end, with the wall time and the peak resident memory of the child.
TChildRun RunChild(const QString &strProgram, const QStringList &args, const QProcessEnvironment &env)
{
    // argv[0] is the program name, encoded for the file system; the arguments follow as UTF-8.
    std::vector<QByteArray> argBytes{QFile::encodeName(strProgram)};
    for (const QString &a : args)
        argBytes.push_back(a.toUtf8());
    // The pointers point into argBytes, which lives until the function returns, past the spawn.
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment is passed as NAME=VALUE strings, so the child sees only env and not this
    // process's own variables.
    std::vector<QByteArray> envBytes;
    for (const QString &e : env.toStringList())
        envBytes.push_back(e.toUtf8());
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to /dev/null, so the child's output does not mix with the "name: value"
    // report lines.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // With VELMARO_BENCH_SHOW_CHILD set, the child's standard error stays on the terminal for
    // diagnosis.
    if (!qEnvironmentVariableIsSet("VELMARO_BENCH_SHOW_CHILD"))
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    TChildRun run;
    QElapsedTimer timer;
    // The timer starts before the spawn, so the wall time includes the child's start-up.
    timer.start();
    pid_t pid = 0;
    // posix_spawnp searches PATH for a name without a slash, so "ffmpeg" and "yt-dlp" resolve
    // there, while the full path to velmaro-cli is used as given.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    // wait4 blocks until this child ends and fills in the resource usage of that child alone.
    if (::wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.Ms = double(timer.nsecsElapsed()) / 1e6;
    // ru_maxrss is in kilobytes on Linux: 204800 gives 200 MB.
    run.PeakRssMb = double(usage.ru_maxrss) / 1024.0;
    run.CpuMs = CpuMsOf(usage);
    // Only a normal exit with status 0 counts as success; death by a signal does not.
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Makes an iSeconds-long stereo AAC track at 128 kbit/s in an MP4 file by mixing a 330 Hz sine
// with noise. ffmpeg is found through PATH.
bool MakeSong(const QString &strPath, int iSeconds)
{
    const QString secs = QString::number(iSeconds);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=330:duration=") + secs,
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anoisesrc=a=0.1:d=") + secs,
                  QStringLiteral("-filter_complex"), QStringLiteral("amix=inputs=2,aformat=channel_layouts=stereo"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
                  QStringLiteral("-f"), QStringLiteral("mp4"), strPath});
    // False on a non-zero exit, or when ffmpeg is still running after five minutes.
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0;
}

// Answers every prompt with Ok and prints its text to stderr, so a conversion never waits for a
// person.
class TQuietPrompt : public IUserPrompt {
public:
    PromptAnswer ShowMessage(const QString &, const QString &strText, PromptButtons, PromptKind, int) override
    {
        std::fprintf(stderr, "%s\n", strText.toUtf8().constData());
        return PromptAnswer::Ok;
    }
};

// Wall time of one conversion in this process; pCpuMs gets the processor time it took.
double OurConversionMs(const QString &strInput, const QString &strOutput, ELoudness loudness, double *pCpuMs)
{
    // The prompt and the converter are locals and are destroyed when this function returns.
    TQuietPrompt prompt;
    TMp3Converter converter(QCoreApplication::applicationDirPath(), &prompt, {});
    QEventLoop loop;
    bool finished = false;
    // Records whether the conversion finished and ends the wait; the loop is the connection's
    // context.
    QObject::connect(&converter, &TMp3Converter::OnTerminate, &loop, [&](const TTerminateInfo &info) {
        finished = info.Finished;
        if (!info.Finished)
            std::fprintf(stderr, "conversion failed: %s\n", info.ExceptionMsg.toUtf8().constData());
        loop.quit();
    });
    // RUSAGE_SELF covers the whole process and all its threads, so any other work in this process
    // during the conversion is counted too.
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    // The 192 matches the 192k that RunConvert gives the ffmpeg program.
    TOutputOptions options = MakeOutputOptions(strOutput, QStringLiteral(".mp3"), 0, 192);
    options.Loudness = loudness;
    // A negative return means the conversion did not start, so the function returns before
    // entering the loop.
    if (converter.Convert(strInput, options) < 0)
        return -1;
    // Blocks until OnTerminate quits the loop; there is no timeout here.
    loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    ::getrusage(RUSAGE_SELF, &after);
    *pCpuMs = CpuMsOf(after) - CpuMsOf(before);
    // A conversion that reported failure gives -1, though pCpuMs is still filled in.
    return finished ? ms : -1;
}

// With no FILE argument it synthesises a 240-second song in the temporary folder. Any failed
// conversion or ffmpeg run ends the benchmark with exit code 1.
int RunConvert(const QStringList &args)
{
    // Removed at return, together with the song and every output file.
    QTemporaryDir dir;
    QString input = args.value(0);
    if (input.isEmpty()) {
        input = dir.filePath(QStringLiteral("song.mp4"));
        if (!MakeSong(input, 240)) {
            std::fprintf(stderr, "ffmpeg could not make the test song\n");
            return 1;
        }
    }
    const QString ours = dir.filePath(QStringLiteral("ours.mp3"));
    const QString theirs = dir.filePath(QStringLiteral("ffmpeg.mp3"));
    // ffmpeg drops the video and writes stereo MP3 at 44100 Hz and 192 kbit/s.
    const QStringList ffmpegArgs = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                    QStringLiteral("-y"), QStringLiteral("-i"), input, QStringLiteral("-vn"),
                                    QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"), QStringLiteral("44100"),
                                    QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                                    QStringLiteral("192k"), theirs};
    // Alternating runs, the best of each side: other load on the machine hits both alike.
    // Ours runs as users get it (gain tags), without any loudness work, and normalising.
    struct TSide {
        ELoudness Loudness;
        // Starts at 1e18, so the first measured run always becomes the minimum.
        double Ms = 1e18;
        double CpuMs = 1e18;
    };
    TSide tagged{ELoudness::KTag}, plain{ELoudness::KOff}, normalised{ELoudness::KNormalise};
    double bestFfmpeg = 1e18, bestFfmpegCpu = 1e18;
    // Five rounds; each runs the three variants of ours and then one ffmpeg pass, and each side
    // keeps its best time.
    for (int i = 0; i < 5; ++i) {
        for (TSide *side : {&tagged, &plain, &normalised}) {
            // Removing the previous output makes each conversion write a new file.
            QFile::remove(ours);
            double cpu = 0;
            const double ms = OurConversionMs(input, ours, side->Loudness, &cpu);
            if (ms < 0)
                return 1;
            side->Ms = std::min(side->Ms, ms);
            side->CpuMs = std::min(side->CpuMs, cpu);
        }
        // ffmpeg gets this process's environment unchanged.
        const TChildRun ff = RunChild(QStringLiteral("ffmpeg"), ffmpegArgs, QProcessEnvironment::systemEnvironment());
        if (!ff.Ok) {
            std::fprintf(stderr, "the ffmpeg program failed\n");
            return 1;
        }
        bestFfmpeg = std::min(bestFfmpeg, ff.Ms);
        bestFfmpegCpu = std::min(bestFfmpegCpu, ff.CpuMs);
    }
    // The input size in MiB: 4,194,304 bytes give 4.0.
    Report("convert_input_mb", double(QFileInfo(input).size()) / (1 << 20));
    Report("convert_ours_ms", tagged.Ms);
    Report("convert_ours_plain_ms", plain.Ms);
    Report("convert_ours_normalise_ms", normalised.Ms);
    Report("convert_ffmpeg_ms", bestFfmpeg);
    Report("convert_ours_cpu_ms", tagged.CpuMs);
    Report("convert_ours_plain_cpu_ms", plain.CpuMs);
    Report("convert_ffmpeg_cpu_ms", bestFfmpegCpu);
    // Below 1 means ours is faster: 900 ms against 1200 ms gives 0.75.
    Report("ratio_convert", tagged.Ms / bestFfmpeg);
    Report("ratio_convert_cpu", tagged.CpuMs / bestFfmpegCpu);
    // Gain tags and normalising are both measured against the plain run; for example, 1100 ms
    // tagged against 1000 ms plain gives 1.1.
    Report("ratio_loudness", tagged.Ms / plain.Ms);
    Report("ratio_normalise", normalised.Ms / plain.Ms);
    return 0;
}

// Constructed during static initialisation, which registers the command before main runs.
const BenchCommand convertCmd("convert",
                              "convert [FILE]   one conversion at 192 kbit/s against the ffmpeg program; with gain tags,\n"
                              "                 without and normalising",
                              RunConvert);

// ---------------------------------------------------------------------------------------------

// The program folder of the batch: the command, the conversion module and the installation
// data, with the site's addresses in oem.const.dat.
bool MakeProgramFolder(const QString &strBin, const QString &strFolder, const TBenchSite &site)
{
    // The three files below must copy or the function fails; QFile::copy does not overwrite, so
    // the folder must be new.
    QDir().mkpath(strFolder);
    for (const QString &name : {QStringLiteral("velmaro-cli"), QStringLiteral("libvelmaro-convert.so"), QStringLiteral("const.dat")})
        if (!QFile::copy(QDir(strBin).filePath(name), QDir(strFolder).filePath(name)))
            return false;
    // The lang and res trees are copied with their relative paths kept. A file that fails to copy
    // here does not stop the function, unlike the three files above.
    for (const QString &sub : {QStringLiteral("lang"), QStringLiteral("res")}) {
        QDirIterator it(QDir(strBin).filePath(sub), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = QDir(strFolder).filePath(QDir(strBin).relativeFilePath(from));
            QDir().mkpath(QFileInfo(to).absolutePath());
            QFile::copy(from, to);
        }
    }
    QFile shipped(QDir(strBin).filePath(QStringLiteral("const.dat")));
    if (!shipped.open(QIODevice::ReadOnly))
        return false;
    // The override file is one [setting] section built from the shipped file's lines.
    QByteArray oem = "[setting]\n";
    for (const QString &line : QString::fromUtf8(shipped.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char(';')) || !line.contains(QStringLiteral("http://127.0.0.1:8765")))
            continue;
        oem += QString(line.trimmed()).replace(QStringLiteral("http://127.0.0.1:8765"), site.Base()).toUtf8() + '\n';
    }
    QFile out(QDir(strFolder).filePath(QStringLiteral("oem.const.dat")));
    // True only when the whole buffer was written.
    return out.open(QIODevice::WriteOnly) && out.write(oem) == oem.size();
}

// The direct media address of a song, as the site's information query gives its token.
QString MediaAddress(QNetworkAccessManager &net, const TBenchSite &site, const QString &strId)
{
    // Asks the site for the song's information; the token in the answer builds the direct media
    // address.
    QNetworkReply *reply = net.get(QNetworkRequest(QUrl(site.Base() + QStringLiteral("/get_video_info?video_id=") + strId)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Waits at most 30 seconds. After a timeout the reply may hold no token, which yields the
    // empty address.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // The body is read as a URL query string, name=value pairs joined by '&'.
    const QUrlQuery answer(QString::fromUtf8(reply->readAll()));
    // The reply is freed once control returns to an event loop.
    reply->deleteLater();
    const QString token = answer.queryItemValue(QStringLiteral("token"));
    // An empty token gives an empty string, which RunBatch checks for.
    return token.isEmpty() ? QString() : site.Base() + QStringLiteral("/get_video?video_id=%1&t=%2").arg(strId, token);
}

int CountFiles(const QString &strFolder, const QString &strPattern)
{
    // Counts only the folder's own files, not those in subfolders.
    return int(QDir(strFolder).entryList({strPattern}, QDir::Files).size());
}

int RunBatch(const QStringList &)
{
    const QString bin = QCoreApplication::applicationDirPath();
    QTemporaryDir dir;
    TBenchSite site;
    // The first start of a build tree makes the four-minute clips, which takes a while.
    if (!site.Start({QStringLiteral("--long-clips")}, 600000)) {
        std::fprintf(stderr, "velmaro-site did not start\n");
        return 1;
    }
    const QString program = dir.filePath(QStringLiteral("program"));
    if (!MakeProgramFolder(bin, program, site)) {
        std::fprintf(stderr, "cannot make the program folder\n");
        return 1;
    }
    const QStringList ids = CatalogIds(10);
    QNetworkAccessManager net;
    QStringList addresses;
    for (const QString &id : ids)
        addresses << MediaAddress(net, site, id);
    // Fails when the catalogue gave fewer than ten ids or any song has no media address.
    if (ids.size() != 10 || addresses.contains(QString())) {
        std::fprintf(stderr, "the site's catalog or media addresses are missing\n");
        return 1;
    }

    // Every data folder of both programs inside the temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = dir.filePath(QStringLiteral("home"));
    // Each variable points to a folder inside the temporary folder, so both programs start with
    // empty configuration, data and caches.
    for (const auto &[name, sub] : {std::pair{"HOME", "home"}, {"XDG_DATA_HOME", "home/.local/share"},
                                    {"XDG_CONFIG_HOME", "home/.config"}, {"XDG_CACHE_HOME", "home/.cache"},
                                    {"VELMARO_USER_DATA_DIR", "user"}, {"VELMARO_COMMON_DATA_DIR", "common"}}) {
        QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
        env.insert(QString::fromLatin1(name), dir.filePath(QString::fromLatin1(sub)));
    }

    const QString oursDir = dir.filePath(QStringLiteral("ours"));
    // One velmaro-cli process fetches all ten ids, at most five tasks at once. It runs from the
    // program folder, which holds the oem.const.dat with the site's addresses.
    const TChildRun ours = RunChild(QDir(program).filePath(QStringLiteral("velmaro-cli")),
                                    QStringList{QStringLiteral("download")} + ids +
                                        QStringList{QStringLiteral("--max-tasks"), QStringLiteral("5"), QStringLiteral("--bitrate"),
                                                    QStringLiteral("192"), QStringLiteral("--dir"), oursDir},
                                    env);
    const QString theirsDir = dir.filePath(QStringLiteral("yt-dlp"));
    QDir().mkpath(theirsDir);
    double theirsMs = 0;
    bool theirsOk = true;
    // yt-dlp fetches one address per process, one after another, and the wall times are summed.
    for (int i = 0; i < addresses.size(); ++i) {
        const TChildRun one = RunChild(QStringLiteral("yt-dlp"),
                                       {QStringLiteral("--no-config"), QStringLiteral("--no-cache-dir"), QStringLiteral("-q"),
                                        QStringLiteral("--no-progress"), QStringLiteral("-x"), QStringLiteral("--audio-format"),
                                        QStringLiteral("mp3"), QStringLiteral("--audio-quality"), QStringLiteral("192K"),
                                        QStringLiteral("-o"), QDir(theirsDir).filePath(QStringLiteral("song%1.%(ext)s").arg(i)),
                                        addresses.at(i)},
                                       env);
        theirsMs += one.Ms;
        // A failed song marks the yt-dlp side as failed, but the remaining songs still run.
        theirsOk = theirsOk && one.Ok;
    }
    Report("batch_songs_ours", CountFiles(oursDir, QStringLiteral("*.mp3")));
    Report("batch_songs_ytdlp", CountFiles(theirsDir, QStringLiteral("*.mp3")));
    if (!ours.Ok || !theirsOk)
        std::fprintf(stderr, "warning: a run did not end successfully (ours %d, yt-dlp %d)\n", int(ours.Ok), int(theirsOk));
    Report("batch_ours_ms", ours.Ms);
    Report("batch_ytdlp_ms", theirsMs);
    // This is the peak memory of the velmaro-cli process only.
    Report("peak_rss_mb", ours.PeakRssMb);
    Report("ratio_batch", ours.Ms / theirsMs);
    // Every value is reported even after a failure; the exit code then becomes 1.
    return ours.Ok && theirsOk ? 0 : 1;
}

const BenchCommand batchCmd("batch", "batch   10 four-minute songs: velmaro-cli download --max-tasks 5 against yt-dlp one by one",
                            RunBatch);

} // namespace
} // namespace velmaro::bench
