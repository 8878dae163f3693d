/*
 * Wraps external media tools for tests; RunTool runs a program with bounded waits, and the other
 * helpers build on it. MakeMedia assembles an ffmpeg command that mixes a tone with noise, adds a
 * video source for the video kinds, and names the container explicitly. Probe and MeasureLoudness
 * parse ffprobe's JSON and the ebur128 summary. The mutagen helpers run a Python script with the
 * interpreter MutagenPython finds once. CopyProgramFolder gives a test its own copy of built
 * programs and data.
 */
#include "MediaTools.h"

#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>

#include <gtest/gtest.h>

namespace velmaro::test {

// Standard error is kept apart and discarded, so pOut holds only standard output. It is filled
// even when the exit code is non-zero, but a run killed at the time limit leaves it untouched.
bool RunTool(const QString &strProgram, const QStringList &args, QByteArray *pOut, int iTimeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(strProgram, args);
    if (!process.waitForStarted(10000))
        return false;
    if (!process.waitForFinished(iTimeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (pOut)
        *pOut = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool MakeMedia(const QString &strPath, const QString &strKind, double dSeconds)
{
    // Uses the shortest form, e.g. 2.5 becomes "2.5" and 3 becomes "3". Input 0 is the tone, input
    // 1 the noise, and input 2 (video kinds only) the colour source.
    const QString seconds = QString::number(dSeconds);
    // A chord with some noise, so the encoders have real work to do.
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:duration=") + seconds, QStringLiteral("-f"),
                        QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anoisesrc=a=0.05:d=") + seconds};
    // A tiny frame at 5 frames a second keeps video encoding cheap.
    const QStringList video = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("color=c=blue:size=64x48:rate=5:duration=") + seconds};
    const QStringList mix = {QStringLiteral("-filter_complex"), QStringLiteral("[0:a][1:a]amix=inputs=2[a]"),
                             QStringLiteral("-map"), QStringLiteral("[a]")};
    // Index 2 holds only because the video input is appended after both audio inputs.
    const QStringList mapVideo = {QStringLiteral("-map"), QStringLiteral("2:v")};
    // An unknown kind returns false before ffmpeg runs.
    if (strKind == QLatin1String("mp4"))
        args << video << mix << mapVideo << QStringLiteral("-c:v") << QStringLiteral("mpeg4")
             << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k");
    else if (strKind == QLatin1String("webm"))
        args << video << mix << mapVideo << QStringLiteral("-c:v") << QStringLiteral("libvpx")
             << QStringLiteral("-c:a") << QStringLiteral("libopus") << QStringLiteral("-b:a") << QStringLiteral("96k");
    else if (strKind == QLatin1String("flv"))
        args << video << mix << mapVideo << QStringLiteral("-c:v") << QStringLiteral("flv1")
             << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-ar")
             << QStringLiteral("22050");
    else if (strKind == QLatin1String("m4a"))
        args << mix << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k");
    else if (strKind == QLatin1String("mono-wav"))
        args << mix << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-ar") << QStringLiteral("8000");
    else if (strKind == QLatin1String("mp3"))
        args << mix << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-b:a")
             << QStringLiteral("128k") << QStringLiteral("-id3v2_version") << QStringLiteral("0")
             << QStringLiteral("-write_id3v1") << QStringLiteral("0");
    else
        return false;
    // Maps each accepted kind to an ffmpeg muxer name: m4a uses "ipod" and mono-wav uses "wav".
    // Every kind accepted above has an entry.
    static const QHash<QString, QString> formats = {
        {QStringLiteral("mp4"), QStringLiteral("mp4")}, {QStringLiteral("webm"), QStringLiteral("webm")},
        {QStringLiteral("flv"), QStringLiteral("flv")}, {QStringLiteral("m4a"), QStringLiteral("ipod")},
        {QStringLiteral("mono-wav"), QStringLiteral("wav")}, {QStringLiteral("mp3"), QStringLiteral("mp3")}};
    // The container is named, so the file name need not say it (a download ends in ".mtd").
    args << QStringLiteral("-shortest") << QStringLiteral("-f") << formats.value(strKind) << strPath;
    return RunTool(QStringLiteral("ffmpeg"), args);
}

// Only the first audio stream is read, and Ok is set only when one exists. Format and duration are
// filled from any successful ffprobe run.
TProbe Probe(const QString &strPath)
{
    TProbe probe;
    QByteArray out;
    // A failed ffprobe run returns the default probe with Ok false.
    if (!RunTool(QStringLiteral("ffprobe"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"), QStringLiteral("json"),
                  QStringLiteral("-show_format"), QStringLiteral("-show_streams"), strPath},
                 &out))
        return probe;
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    const QJsonArray streams = root.value(QStringLiteral("streams")).toArray();
    for (const QJsonValue &v : streams) {
        const QJsonObject s = v.toObject();
        if (s.value(QStringLiteral("codec_type")).toString() != QLatin1String("audio"))
            continue;
        probe.Codec = s.value(QStringLiteral("codec_name")).toString();
        probe.Channels = s.value(QStringLiteral("channels")).toInt();
        // ffprobe gives sample_rate and bit_rate as JSON strings, hence the conversion; a missing
        // bit_rate reads as 0.
        probe.SampleRate = s.value(QStringLiteral("sample_rate")).toString().toInt();
        probe.BitRate = s.value(QStringLiteral("bit_rate")).toString().toLongLong();
        probe.Ok = true;
        break;
    }
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    probe.Format = format.value(QStringLiteral("format_name")).toString();
    probe.Duration = format.value(QStringLiteral("duration")).toString().toDouble();
    return probe;
}

QString MutagenPython()
{
    // Tried once per process, preferring /usr/bin/python3 over the first python3 on PATH. The
    // first that imports mutagen wins.
    static const QString found = [] {
        for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
            if (RunTool(candidate, {QStringLiteral("-c"), QStringLiteral("import mutagen")}))
                return candidate;
        return QString();
    }();
    return found;
}

namespace {
QString Script() { return SourceDir() + QStringLiteral("/tests/support/mutagen_tags.py"); }
} // namespace

TLoudnessProbe MeasureLoudness(const QString &strPath)
{
    QProcess process;
    // The ebur128 filter logs to standard error, so the channels are merged. "-f null -" decodes
    // without writing a file.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                                             QStringLiteral("-i"), strPath, QStringLiteral("-af"),
                                             QStringLiteral("ebur128=peak=true"), QStringLiteral("-f"),
                                             QStringLiteral("null"), QStringLiteral("-")});
    TLoudnessProbe probe;
    // peak=true is what makes the filter print the "True peak:" section.
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000) || process.exitCode() != 0)
        return probe;
    // The summary at the end: "I:  -23.0 LUFS" and, under "True peak:", "Peak:  -1.2 dBFS".
    const QString text = QString::fromUtf8(process.readAll());
    // Per-frame log lines also contain "I:". Matching starts at the last "Summary:" so only the
    // final figures are read.
    const qsizetype summary = text.lastIndexOf(QLatin1String("Summary:"));
    if (summary < 0)
        return probe;
    const QRegularExpression integrated(QStringLiteral(R"(I:\s+(-?[0-9.]+|-inf) LUFS)"));
    const QRegularExpression peak(QStringLiteral(R"(True peak:\s+Peak:\s+(-?[0-9.]+|-inf) dBFS)"));
    const auto i = integrated.match(text, summary);
    const auto p = peak.match(text, summary);
    if (!i.hasMatch() || !p.hasMatch())
        return probe;
    // Silence reports "-inf", which becomes negative infinity. "I:  -23.0 LUFS" gives -23.0.
    probe.IntegratedLufs = i.captured(1) == QLatin1String("-inf") ? -HUGE_VAL : i.captured(1).toDouble();
    probe.TruePeakDbtp = p.captured(1) == QLatin1String("-inf") ? -HUGE_VAL : p.captured(1).toDouble();
    probe.Ok = true;
    return probe;
}

QJsonObject MutagenTags(const QString &strPath)
{
    QByteArray out;
    // Gives an empty object when the script fails or prints something other than a JSON object.
    if (!RunTool(MutagenPython(), {Script(), QStringLiteral("read"), strPath}, &out))
        return {};
    return QJsonDocument::fromJson(out).object();
}

bool MutagenWrite(const QString &strPath, const QJsonObject &frames)
{
    // The frames go to the script as one compact JSON argument.
    return RunTool(MutagenPython(),
                   {Script(), QStringLiteral("write"), strPath,
                    QString::fromUtf8(QJsonDocument(frames).toJson(QJsonDocument::Compact))});
}

bool CopyProgramFolder(const QString &strFolder, const QStringList &programs)
{
    const QDir bin(BinDir());
    QStringList files = programs;
    // The conversion module and installation data go along with every set of programs.
    files << QStringLiteral("libvelmaro-convert.so") << QStringLiteral("const.dat");
    if (!QDir().mkpath(strFolder))
        return false;
    for (const QString &name : std::as_const(files)) {
        const QString to = QDir(strFolder).filePath(name);
        // QFile::copy does not overwrite, so an older copy is removed first.
        QFile::remove(to);
        if (!QFile::copy(bin.filePath(name), to))
            return false;
    }
    // The lang and res trees are copied recursively, keeping relative paths: bin/lang/a/b.qm lands
    // at strFolder/lang/a/b.qm. The first failed copy returns false.
    for (const QString &sub : {QStringLiteral("lang"), QStringLiteral("res")}) {
        QDirIterator it(bin.filePath(sub), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = QDir(strFolder).filePath(bin.relativeFilePath(from));
            QDir().mkpath(QFileInfo(to).absolutePath());
            if (!QFile::copy(from, to))
                return false;
        }
    }
    return true;
}

void ExpectStereoMp3(const TProbe &probe, int iKbit)
{
    // ASSERT_TRUE returns from this helper only, so the other checks are skipped while the calling
    // test goes on.
    ASSERT_TRUE(probe.Ok);
    EXPECT_EQ(probe.Format, QStringLiteral("mp3"));
    EXPECT_EQ(probe.Codec, QStringLiteral("mp3"));
    EXPECT_EQ(probe.Channels, 2);
    EXPECT_EQ(probe.SampleRate, 44100);
    // Compares in bits per second: iKbit 128 expects 128000.
    EXPECT_EQ(probe.BitRate, qint64(iKbit) * 1000);
}

} // namespace velmaro::test
