// Loudness of converted songs: the ReplayGain tags agree with FFmpeg's own ebur128 meter, and
// normalising reaches its target under the true-peak ceiling without changing the length.
#include "core/media/LoudnessSetting.h"
#include "core/media/Mp3Converter.h"
#include "core/media/SongTags.h"

#include "CliRunner.h"
#include "MediaTools.h"
#include "QtPrinters.h"
#include "TestEnv.h"

#include <QEventLoop>
#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace velmaro;
using namespace velmaro::test;

namespace {

// One clip to convert, together with what the conversion should report and what the meter should
// find.
struct TClip {
    const char *name;
    const char *source;   // an ffmpeg lavfi source, made stereo AAC in an .m4a container
    bool measurable;      // enough sound for a loudness: the song gets gain tags
    bool ceilingLimits;   // normalising cannot reach -16 LUFS under the true-peak ceiling
};

// Clips at clearly different loudness, and the cases a meter must not turn into a wild gain.
const TClip KClips[] = {
    {"Quiet", "anoisesrc=c=pink:a=0.03:d=10", true, false},
    {"Loud", "anoisesrc=c=pink:a=0.9:d=10", true, false},
    {"NearClipping", "sine=f=997:d=10,volume=0.97", true, false},
    {"LongSilentStart", "aevalsrc=exprs='if(lt(t,20),0,0.2*sin(2*PI*440*t))':s=44100:d=30", true, false},
    // A quiet tone with sharp clicks: the clicks hold the gain under the ceiling.
    {"QuietWithClicks", "aevalsrc=exprs='0.02*sin(2*PI*300*t)+if(lt(mod(t,2),0.001),0.95,0)':s=44100:d=10",
     true, true},
    {"Silent", "anullsrc=r=44100:cl=stereo:d=10", false, false},
    {"TooShort", "sine=f=440:d=0.2", false, false},
};

// The ".mtd" name gives ffmpeg no format, so "-f ipod" forces the .m4a container. "-y" allows
// overwriting an existing clip.
bool MakeClip(const QString &strPath, const char *source)
{
    return RunTool(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QString::fromLatin1(source), QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                    QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("160k"), QStringLiteral("-f"),
                    QStringLiteral("ipod"), strPath});
}

// Runs one conversion to its end in a local event loop and returns the terminate info. The handler
// is connected before Convert, so a termination signalled at once is not lost. A negative Convert
// result returns the default-built info. After 240 s the loop quits on its own and whatever was
// received is returned.
TTerminateInfo ConvertWith(const QString &strInput, const QString &strOutput, ELoudness loudness)
{
    TMp3Converter converter(BinDir(), nullptr, {});
    TOutputOptions options = MakeOutputOptions(strOutput, QStringLiteral(".mp3"), 0, 192);
    options.Loudness = loudness;
    TTerminateInfo result;
    QEventLoop loop;
    QObject::connect(&converter, &TMp3Converter::OnTerminate, &loop, [&](const TTerminateInfo &info) {
        result = info;
        loop.quit();
    });
    if (converter.Convert(strInput, options) < 0)
        return result;
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// The user text frames of the song's ID3v2 tag as mutagen reports them, keyed by description.
QJsonObject UserTexts(const QString &strPath)
{
    const QJsonObject v2 = MutagenTags(strPath).value(QStringLiteral("v2")).toObject();
    return v2.value(QStringLiteral("txxx")).toObject();
}

// The gain tag's text as a number, checking its form ("-7.03 dB": sign, two decimals).
double GainOf(const QJsonObject &texts)
{
    const QString gain = texts.value(QStringLiteral("REPLAYGAIN_TRACK_GAIN")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^[+-][0-9]+\.[0-9]{2} dB$)")).match(gain).hasMatch()) << gain.toStdString();
    // The number is the text before the space: "-7.03 dB" gives -7.03.
    return gain.section(QLatin1Char(' '), 0, 0).toDouble();
}

// The peak is a linear value with one digit and six decimals, and it must be above zero.
void ExpectPeakText(const QJsonObject &texts)
{
    const QString peak = texts.value(QStringLiteral("REPLAYGAIN_TRACK_PEAK")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^[0-9]\.[0-9]{6}$)")).match(peak).hasMatch()) << peak.toStdString();
    EXPECT_GT(peak.toDouble(), 0.0);
}

class LoudnessOf : public ::testing::TestWithParam<TClip> {
protected:
    void SetUp() override
    {
        // Every check reads tags through mutagen, so the tests are skipped rather than failed
        // without it. Each test gets its own clip in its own temporary directory.
        if (MutagenPython().isEmpty())
            GTEST_SKIP() << "python3-mutagen is not installed";
        m_source = m_dir.filePath(QStringLiteral("clip.mtd"));
        ASSERT_TRUE(MakeClip(m_source, GetParam().source));
    }
    QTemporaryDir m_dir;
    QString m_source;
};

TEST_P(LoudnessOf, GainTagsAgreeWithFfmpegsMeterAndSurviveTheSongTags)
{
    const TClip &clip = GetParam();
    const QString song = m_dir.filePath(QStringLiteral("Song.mp3"));
    const TTerminateInfo info = ConvertWith(m_source, song, ELoudness::KTag);
    ASSERT_TRUE(info.Finished) << info.ExceptionMsg.toStdString();
    // Tagging only measures: a measurable clip gets tags, and no gain is applied to the audio.
    EXPECT_EQ(info.Loudness.Measured, clip.measurable);
    EXPECT_EQ(info.Loudness.TagsWritten, clip.measurable);
    EXPECT_EQ(info.Loudness.AppliedGainDb, 0.0);

    QJsonObject texts = UserTexts(song);
    if (!clip.measurable) {
        EXPECT_TRUE(texts.isEmpty()) << "no gain for a song without a loudness";
        return;
    }
    const TLoudnessProbe meter = MeasureLoudness(song);
    ASSERT_TRUE(meter.Ok);
    // The gain tag aims at -18 LUFS: a song metered at -11.2 LUFS should carry about -6.8 dB,
    // within 0.2.
    EXPECT_NEAR(GainOf(texts), -18.0 - meter.IntegratedLufs, 0.2);
    ExpectPeakText(texts);

    // The song's own tags are written after the conversion; the gain stays.
    ASSERT_TRUE(WriteSongTags(song, QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album")));
    const QJsonObject v2 = MutagenTags(song).value(QStringLiteral("v2")).toObject();
    EXPECT_EQ(v2.value(QStringLiteral("title")).toString(), QStringLiteral("Title"));
    // Two user text frames, gain and peak, with the same texts they had before the song tags were
    // written.
    EXPECT_EQ(v2.value(QStringLiteral("txxx_count")).toInt(), 2);
    EXPECT_EQ(v2.value(QStringLiteral("txxx")).toObject(), texts);
    EXPECT_TRUE(Probe(song).Ok);
}

TEST_P(LoudnessOf, NormalisingReachesTheTargetUnderTheCeilingAtTheSameLength)
{
    const TClip &clip = GetParam();
    const QString plain = m_dir.filePath(QStringLiteral("Plain.mp3"));
    const QString even = m_dir.filePath(QStringLiteral("Even.mp3"));
    // The plain conversion gives the length to compare against and shows that KOff writes no tags.
    const TTerminateInfo plainInfo = ConvertWith(m_source, plain, ELoudness::KOff);
    const TTerminateInfo info = ConvertWith(m_source, even, ELoudness::KNormalise);
    ASSERT_TRUE(plainInfo.Finished) << plainInfo.ExceptionMsg.toStdString();
    ASSERT_TRUE(info.Finished) << info.ExceptionMsg.toStdString();
    EXPECT_FALSE(plainInfo.Loudness.TagsWritten);
    EXPECT_TRUE(UserTexts(plain).isEmpty());

    const TProbe plainProbe = Probe(plain);
    const TProbe evenProbe = Probe(even);
    ASSERT_TRUE(plainProbe.Ok && evenProbe.Ok);
    // Normalising may change the length by at most 50 ms.
    EXPECT_NEAR(evenProbe.Duration, plainProbe.Duration, 0.05);
    if (!clip.measurable) {
        EXPECT_EQ(info.Loudness.AppliedGainDb, 0.0) << "silence is not turned up";
        EXPECT_TRUE(UserTexts(even).isEmpty());
        return;
    }
    const TLoudnessProbe meter = MeasureLoudness(even);
    ASSERT_TRUE(meter.Ok);
    // The true peak must stay at or below -1 dBTP whether or not the gain was limited.
    EXPECT_LE(meter.TruePeakDbtp, -1.0);
    EXPECT_EQ(info.Loudness.GainLimited, clip.ceilingLimits);
    // Only a clip whose peaks hold the gain back may stay well below the target. Every other clip
    // must land within 1 LU of -16.
    if (clip.ceilingLimits)
        EXPECT_LT(meter.IntegratedLufs, -17.0) << "the ceiling, not the target, sets the gain";
    else
        EXPECT_NEAR(meter.IntegratedLufs, -16.0, 1.0);
    // The tags describe the normalised audio.
    const QJsonObject texts = UserTexts(even);
    // The gain is measured after normalising, so a clip that reached -16 LUFS carries about -2 dB.
    EXPECT_NEAR(GainOf(texts), -18.0 - meter.IntegratedLufs, 0.2);
    ExpectPeakText(texts);
}

INSTANTIATE_TEST_SUITE_P(Clips, LoudnessOf, ::testing::ValuesIn(KClips),
                         [](const ::testing::TestParamInfo<TClip> &info) { return std::string(info.param.name); });

struct TSettingCase {
    const char *name;
    QHash<QString, QString> settings;
    ELoudness expected;
};

TEST(LoudnessSetting, TagsByDefaultAndEachSettingTurnsItsPart)
{
    // An unset name reads as an empty string and leaves the default, KTag. Normalising wins even
    // when tags are turned off, and values such as "yes" or an empty string leave the default.
    const TSettingCase cases[] = {
        {"nothing set", {}, ELoudness::KTag},
        {"gain tags off", {{KReplayGainSetting, QStringLiteral("0")}}, ELoudness::KOff},
        {"normalise on", {{KNormaliseSetting, QStringLiteral("1")}}, ELoudness::KNormalise},
        {"normalise on, tags off", {{KNormaliseSetting, QStringLiteral("1")}, {KReplayGainSetting, QStringLiteral("0")}},
         ELoudness::KNormalise},
        {"unreadable values", {{KNormaliseSetting, QStringLiteral("yes")}, {KReplayGainSetting, QStringLiteral("")}},
         ELoudness::KTag},
    };
    for (const TSettingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // LoudnessFrom sees settings only through a name-to-text function, here backed by each
        // case's hash.
        EXPECT_EQ(LoudnessFrom([&c](const QString &strName) { return c.settings.value(strName); }), c.expected);
    }
}

// The command line: --loudness chooses, anything else is refused before converting.
TEST(LoudnessCli, ChoosesWhatIsDoneAboutLoudness)
{
    if (MutagenPython().isEmpty())
        GTEST_SKIP() << "python3-mutagen is not installed";
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("clip.mtd"));
    ASSERT_TRUE(MakeClip(source, "anoisesrc=c=pink:a=0.3:d=5"));
    // gainTags is how many user text frames the output must carry: the gain and the peak, or none.
    const struct {
        const char *value;
        int exitCode;
        int gainTags;
    } cases[] = {{"off", 0, 0}, {"tag", 0, 2}, {"normalise", 0, 2}, {"loud", 2, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const QString out = dir.filePath(QStringLiteral("%1.mp3").arg(QString::fromLatin1(c.value)));
        const CliResult r = RunProgram(QStringLiteral("velmaro-cli"),
                                       {QStringLiteral("convert"), QStringLiteral("--loudness"),
                                        QString::fromLatin1(c.value), source, out},
                                       EnvWith({}), 120000);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.ErrText().toStdString();
        // A refused value ends with exit code 2 before converting, so no output file may exist.
        if (c.exitCode == 0)
            EXPECT_EQ(UserTexts(out).size(), c.gainTags);
        else
            EXPECT_FALSE(QFile::exists(out));
    }
}

} // namespace
