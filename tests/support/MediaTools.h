#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Independent media tools for tests: the ffmpeg and ffprobe programs and python3-mutagen.
namespace velmaro::test {

// Runs a program to its end (at most iTimeoutMs); true when it exited with code 0.
bool RunTool(const QString &strProgram, const QStringList &args, QByteArray *pOut = nullptr,
             int iTimeoutMs = 120000);

// A sound file made by the ffmpeg program: strKind is "mp4" (AAC with a video track),
// "webm" (Opus with a video track), "flv" (MP3 at 22050 Hz with a video track), "m4a",
// "mono-wav" (8000 Hz, one channel) or "mp3" (no tags).
bool MakeMedia(const QString &strPath, const QString &strKind, double dSeconds);

struct TProbe {
    bool Ok = false;
    QString Format;      // container ("mp3")
    QString Codec;
    int Channels = 0;
    int SampleRate = 0;
    qint64 BitRate = 0;
    double Duration = 0;
};
TProbe Probe(const QString &strPath);
// Checks, as test expectations, that ffprobe saw an MP3 file: 2 channels, 44100 Hz, iKbit.
void ExpectStereoMp3(const TProbe &probe, int iKbit);

// Loudness as FFmpeg's own ebur128 filter measures it (with its true peak).
struct TLoudnessProbe {
    bool Ok = false;
    double IntegratedLufs = 0;
    double TruePeakDbtp = 0;
};
TLoudnessProbe MeasureLoudness(const QString &strPath);

// A python3 that has mutagen, or "" when there is none.
QString MutagenPython();
// The tags as mutagen reads them: {"v1": {title, artist, album, track, ...} or null,
// "v2": {version, title, artist, album, ..., txxx: {description: text}, txxx_count} or null}.
QJsonObject MutagenTags(const QString &strPath);
// Writes an ID3v2.3 tag with mutagen: frames as {"TIT2": "text", "COMM": "text", ...}.
bool MutagenWrite(const QString &strPath, const QJsonObject &frames);

// A program folder of its own for a test that changes its settings files: the named programs
// of build/bin, the conversion module and the installation data, copied into strFolder.
bool CopyProgramFolder(const QString &strFolder, const QStringList &programs);

} // namespace velmaro::test
