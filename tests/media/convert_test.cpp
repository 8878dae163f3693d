/*
 * Checks TMp3Converter, which turns fetched media into an MP3 (or the audio type a task names) off
 * the calling thread and reports back through its OnProgress and OnTerminate signals. Each test
 * builds a converter from the binary folder, a recording prompt and a text lookup, starts work
 * with ConvertToMp3 or Convert, and then spins an event loop until the expected number of
 * terminations has arrived. ffmpeg makes the source media on first use, and the suite shares them.
 * The results are judged with Probe and by which files remain in the output folder.
 * MakeOutputOptions and the "convert" command of velmaro-cli are checked as well.
 */
#include "core/media/Mp3Converter.h"

#include "core/common/UserPrompt.h"

#include "CliRunner.h"
#include "MediaTools.h"
#include "SiteSuite.h"
#include "QtPrinters.h"
#include "TagTestFiles.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace velmaro;
using namespace velmaro::test;

namespace {

// Answers Ok to every message and records each key and text; Kind and Buttons keep only the values
// of the last call.
class TRecordingPrompt : public IUserPrompt {
public:
    PromptAnswer ShowMessage(const QString &strKey, const QString &strText, PromptButtons buttons,
                             PromptKind kind, int) override
    {
        Keys << strKey;
        Texts << strText;
        Kind = kind;
        Buttons = buttons;
        return PromptAnswer::Ok;
    }
    QStringList Keys, Texts;
    PromptKind Kind = PromptKind::Information;
    PromptButtons Buttons = PromptButtons::YesNo;
};

QString AppText(const QString &strKey)
{
    // Only the load-failure key has a text; any other key comes back unchanged, so an untranslated
    // key shows up as itself.
    return strKey == QLatin1String("MsgBox.AVLibLoadFailed") ? QStringLiteral("AVLib Load Failed.") : strKey;
}

// Runs the event loop until iCount conversions have ended (bounded by a generous timeout).
QList<TTerminateInfo> WaitForTerminations(TMp3Converter &converter, int iCount)
{
    QList<TTerminateInfo> ended;
    QEventLoop loop;
    // The lambda's context is the loop, so the connection ends when the loop goes out of scope;
    // the loop quits once iCount terminations have arrived.
    QObject::connect(&converter, &TMp3Converter::OnTerminate, &loop, [&](const TTerminateInfo &info) {
        ended << info;
        if (ended.size() >= iCount)
            loop.quit();
    });
    // Gives up after 240000 ms; the returned list is then shorter than iCount, and the callers'
    // size checks fail.
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    loop.exec();
    return ended;
}

QStringList FilesIn(const QString &strFolder)
{
    // Sorted by name and including hidden files, so a leftover work file is visible and
    // comparisons with fixed lists do not depend on order.
    return QDir(strFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Source media in every container, made once with the ffmpeg program.
class Conversion : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder and the map live from the start of the suite to its end, so a source made by
        // one test serves the later tests in the same process.
        s_dir = new QTemporaryDir;
        s_sources = new QHash<QString, QString>;
    }
    static void TearDownTestSuite()
    {
        delete s_sources;
        delete s_dir;
    }
    // Made on first use: ctest runs every test in a process of its own.
    static QString Source(const QString &strKind)
    {
        // "long" becomes a 60-second m4a; every other kind becomes 5 seconds of the container it
        // names. A failed MakeMedia is stored as an empty path, so it is not retried, and each
        // caller gets the EXPECT failure below.
        if (!s_sources->contains(strKind)) {
            const bool isLong = strKind == QLatin1String("long");
            const QString path = s_dir->filePath(QStringLiteral("source-") + strKind);
            s_sources->insert(strKind, MakeMedia(path, isLong ? QStringLiteral("m4a") : strKind, isLong ? 60.0 : 5.0)
                                           ? path
                                           : QString());
        }
        const QString path = s_sources->value(strKind);
        EXPECT_FALSE(path.isEmpty()) << "ffmpeg could not make " << strKind.toStdString();
        return path;
    }

    static QTemporaryDir *s_dir;
    static QHash<QString, QString> *s_sources;
    QTemporaryDir m_out;
    TRecordingPrompt m_prompt;
};
QTemporaryDir *Conversion::s_dir = nullptr;
QHash<QString, QString> *Conversion::s_sources = nullptr;

struct ContainerCase {
    const char *kind;
    int bitrate;
    int length;        // seconds given with the task, 0: none
};

class ConversionOf : public Conversion, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(ConversionOf, BecomesStereoMp3At44100HzAndTheChosenRate)
{
    const ContainerCase &c = GetParam();
    const QString source = Source(QString::fromLatin1(c.kind));
    ASSERT_FALSE(source.isEmpty());
    TMp3Converter converter(BinDir(), &m_prompt, AppText);
    const QString output = m_out.filePath(QStringLiteral("Song.mp3"));
    // ConvertToMp3 returns the task's index, or a negative value when the conversion cannot start.
    ASSERT_GE(converter.ConvertToMp3(source, output, QStringLiteral(".mp3"), c.bitrate, c.length), 0);
    const auto ended = WaitForTerminations(converter, 1);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_TRUE(ended[0].Finished) << ended[0].ExceptionMsg.toStdString();
    EXPECT_EQ(ended[0].FileName, output);

    const TProbe probe = Probe(output);
    ASSERT_NO_FATAL_FAILURE(ExpectStereoMp3(probe, c.bitrate));
    // The source's length (or the limit), give or take the codecs' priming and padding.
    const double sourceSeconds = Probe(source).Duration;
    // Confirms the 5-second source, so the expected length below is checked against a known value.
    EXPECT_NEAR(sourceSeconds, 5.0, 0.1);
    // For example, the mp4 row with length 2 expects 2 s, and the flv row with 30 expects the
    // source's 5 s, because min(30, 5) = 5; rows with 0 expect the whole source.
    EXPECT_NEAR(probe.Duration, c.length > 0 ? std::min<double>(c.length, sourceSeconds) : sourceSeconds, 0.1);
    // Only the finished song may remain: no work files and nothing under a temporary name.
    EXPECT_EQ(FilesIn(m_out.path()), QStringList{QStringLiteral("Song.mp3")});
    // A successful conversion shows the user no message.
    EXPECT_TRUE(m_prompt.Keys.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Containers, ConversionOf,
    ::testing::Values(ContainerCase{"mp4", 64, 0}, ContainerCase{"webm", 128, 0}, ContainerCase{"flv", 192, 0},
                      ContainerCase{"m4a", 320, 0}, ContainerCase{"mono-wav", 128, 0}, ContainerCase{"mp4", 192, 2},
                      ContainerCase{"webm", 192, 3}, ContainerCase{"flv", 128, 30}),
    [](const auto &info) {
        // gtest names allow only letters, digits and underscores, so "mono-wav" loses its hyphen;
        // a name looks like "mp4_192k_len2".
        return std::string(info.param.kind == std::string("mono-wav") ? "monowav" : info.param.kind) + "_" +
               std::to_string(info.param.bitrate) + "k_len" + std::to_string(info.param.length);
    });

// Inputs are the type, the length in seconds and the bitrate in kbit/s; the rest are the expected
// extension, codec, TimeLength and AudioBitrate.
struct OptionsCase {
    const char *type;
    qint64 length;
    qint64 bitrate;
    const char *ext;
    const char *codec;
    qint64 timeLength;
    qint64 audioBitrate;
};

class OutputOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(OutputOptions, FollowTheTask)
{
    const OptionsCase &c = GetParam();
    const TOutputOptions o = MakeOutputOptions(QStringLiteral("/music/a.mp3"), QString::fromLatin1(c.type),
                                               c.length, c.bitrate);
    EXPECT_EQ(o.FileName, QStringLiteral("/music/a.mp3"));
    EXPECT_EQ(o.FileExt, QString::fromLatin1(c.ext));
    EXPECT_EQ(o.AudioCodec, QString::fromLatin1(c.codec));
    // The length is scaled by 1000000: 185 s gives 185000000, and 3000 s gives 3000000000, more
    // than a 32-bit int holds, so the field must be 64-bit.
    EXPECT_EQ(o.TimeLength, c.timeLength);
    // The bitrate is scaled by 1000: 192 gives 192000.
    EXPECT_EQ(o.AudioBitrate, c.audioBitrate);
    // These fields have fixed values for every row, whatever the inputs.
    EXPECT_TRUE(o.DisableVideo);
    EXPECT_EQ(o.AudioChannels, 2);
    EXPECT_EQ(o.AudioSampleRate, 44100);
    EXPECT_EQ(o.TimeStart, 0);
    EXPECT_EQ(o.VideoBitrate, 200000);
}

// "mp3" without a dot still becomes ".mp3"; the codec is named only for ".mp3" and ".aac", so
// ".ogg" and the upper-case ".MP3" get an empty codec, and the extension keeps its case.
INSTANTIATE_TEST_SUITE_P(Cases, OutputOptions,
                         ::testing::Values(OptionsCase{".mp3", 185, 192, ".mp3", "libmp3lame", 185000000, 192000},
                                           OptionsCase{"mp3", 3000, 320, ".mp3", "libmp3lame", 3000000000LL, 320000},
                                           OptionsCase{".aac", 0, 128, ".aac", "aac", 0, 128000},
                                           OptionsCase{".ogg", 60, 96, ".ogg", "", 60000000, 96000},
                                           OptionsCase{".MP3", 1, 64, ".MP3", "", 1000000, 64000}));

struct TypeCase {
    const char *name;
    const char *type;   // the task's convert type
    const char *file;   // its save path
    const char *codec;  // what ffprobe must find
};

class ConvertType : public Conversion, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ConvertType, DecidesTheAudioFormat)
{
    const TypeCase &c = GetParam();
    TMp3Converter converter(BinDir(), &m_prompt, AppText);
    const QString output = m_out.filePath(QString::fromLatin1(c.file));
    // The same flv source is converted in every row, so only the type and the save path differ.
    ASSERT_GE(converter.ConvertToMp3(Source(QStringLiteral("flv")), output, QString::fromLatin1(c.type), 128, 0), 0);
    const auto ended = WaitForTerminations(converter, 1);
    ASSERT_EQ(ended.size(), 1);
    ASSERT_TRUE(ended[0].Finished) << ended[0].ExceptionMsg.toStdString();
    const TProbe probe = Probe(output);
    EXPECT_EQ(probe.Codec, QString::fromLatin1(c.codec));
    EXPECT_EQ(probe.Channels, 2);
    EXPECT_EQ(probe.SampleRate, 44100);
}

// A task list of an older version may hold no convert type: the save path's name decides.
INSTANTIATE_TEST_SUITE_P(Types, ConvertType,
                         ::testing::Values(TypeCase{"Aac", ".aac", "Song.aac", "aac"},
                                           TypeCase{"NoType", "", "Song.mp3", "mp3"},
                                           TypeCase{"DotOnly", ".", "Song.mp3", "mp3"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct NameCase {
    const char *name;
    const char *input;
    const char *output;
};

class LocalName : public Conversion, public ::testing::WithParamInterface<NameCase> {};

// Names are files, whatever they look like: a colon does not make them an address. (The
// cases name protocols that stay on this machine, so a regression never goes to the network.)
TEST_P(LocalName, IsConvertedAsAFile)
{
    const NameCase &c = GetParam();
    // The m4a source is copied under the odd name into the output folder, which is also the CLI's
    // working folder, so the names reach velmaro-cli as relative paths.
    ASSERT_TRUE(QFile::copy(Source(QStringLiteral("m4a")), m_out.filePath(QString::fromUtf8(c.input))));
    const CliResult cli = RunProgram(QStringLiteral("velmaro-cli"),
                                     {QStringLiteral("convert"), QString::fromUtf8(c.input), QString::fromUtf8(c.output)},
                                     EnvWith({}), RunOptions().In(m_out.path()));
    ASSERT_TRUE(cli.finished);
    EXPECT_EQ(cli.exitCode, 0) << cli.err.toStdString();
    // Even "file:y.mp3" must come out as an MP3 file of that name in the working folder.
    EXPECT_EQ(Probe(m_out.filePath(QString::fromUtf8(c.output))).Codec, QStringLiteral("mp3"));
}

INSTANTIATE_TEST_SUITE_P(Names, LocalName,
                         ::testing::Values(NameCase{"Colon", "Live: x.m4a", "Live: x.mp3"},
                                           NameCase{"SchemeLike", "data:x.m4a", "file:y.mp3"}),
                         [](const auto &info) { return std::string(info.param.name); });

// An address given as the input is not fetched: the conversion only ever reads local files.
TEST_F(Conversion, AddressIsNotFetched)
{
    SiteProcess site;
    ASSERT_TRUE(Started(site));
    const QStringList clips = QDir(SiteProcess::MediaCacheDir()).entryList({QStringLiteral("c1-8s-*.mp4")}, QDir::Files);
    ASSERT_FALSE(clips.isEmpty());
    // The address of a real clip that the site serves.
    const QString address = site.Url(QStringLiteral("/media/") + clips.first());
    // Proves the address gives playable media, so the conversion's failure can only come from
    // refusing to fetch it.
    ASSERT_TRUE(Probe(address).Ok) << "the site does not serve " << address.toStdString();
    TMp3Converter converter(BinDir(), &m_prompt, AppText);
    ASSERT_GE(converter.ConvertToMp3(address, m_out.filePath(QStringLiteral("Net.mp3")), QStringLiteral(".mp3"), 128, 0), 0);
    const auto ended = WaitForTerminations(converter, 1);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_FALSE(ended[0].Finished);
    EXPECT_TRUE(FilesIn(m_out.path()).isEmpty());
}

// Fetched media come from a site. A playlist or a list of files given as the media must not
// make the conversion read a file of this machine into the song: the local file here is real
// audio, so a conversion that followed the list would succeed.
struct ListCase {
    const char *name;
    const char *text; // %1: the local file's full path
};

class MediaNamingFiles : public Conversion, public ::testing::WithParamInterface<ListCase> {};

TEST_P(MediaNamingFiles, AreNotConverted)
{
    const ListCase &c = GetParam();
    QTemporaryDir fetched;
    // A real MP3 placed beside the list; a conversion that followed the list would read it.
    const QString local = fetched.filePath(QStringLiteral("secret.mp3"));
    ASSERT_TRUE(QFile::copy(Source(QStringLiteral("mp3")), local));
    // The list is stored as fetched media with the ".mtd" extension and given to the converter as
    // its input.
    const QString media = fetched.filePath(QStringLiteral("Song.mp3.mtd"));
    QString text = QString::fromUtf8(c.text);
    text.replace(QStringLiteral("%1"), local);
    ASSERT_TRUE(WriteBytes(media, text.toUtf8()));
    TMp3Converter converter(BinDir(), &m_prompt, AppText);
    ASSERT_GE(converter.ConvertToMp3(media, m_out.filePath(QStringLiteral("Song.mp3")), QStringLiteral(".mp3"), 128, 0), 0);
    const auto ended = WaitForTerminations(converter, 1);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_FALSE(ended[0].Finished);
    // The conversion must end with an exception, not merely unfinished.
    EXPECT_TRUE(ended[0].Exception);
    EXPECT_TRUE(FilesIn(m_out.path()).isEmpty());
}

// An HLS playlist naming the file by full path, one naming it by a file: URL, and an ffconcat list
// naming it relative to the list's own folder.
INSTANTIATE_TEST_SUITE_P(
    Lists, MediaNamingFiles,
    ::testing::Values(
        ListCase{"HlsPath", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:5.0,\n%1\n#EXT-X-ENDLIST\n"},
        ListCase{"HlsFileUrl", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
                               "#EXTINF:5.0,\nfile:%1\n#EXT-X-ENDLIST\n"},
        ListCase{"FfconcatBesideIt", "ffconcat version 1.0\nfile 'secret.mp3'\n"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Conversion, FailureIsReportedAndLeavesNoFileAndAnOldFileUntouched)
{
    const QString notMedia = m_out.filePath(QStringLiteral("page.mtd"));
    // HTML where media is expected.
    ASSERT_TRUE(WriteBytes(notMedia, "<html>not a song</html>"));
    const QString old = m_out.filePath(QStringLiteral("Old.mp3"));
    ASSERT_TRUE(WriteBytes(old, "previous song"));
    TMp3Converter converter(BinDir(), &m_prompt, AppText);
    // Three failures: unreadable data into a new file, unreadable data over an existing file, and
    // an input that does not exist.
    converter.ConvertToMp3(notMedia, m_out.filePath(QStringLiteral("New.mp3")), QStringLiteral(".mp3"), 128, 0);
    converter.ConvertToMp3(notMedia, old, QStringLiteral(".mp3"), 128, 0);
    converter.ConvertToMp3(m_out.filePath(QStringLiteral("missing.mtd")), m_out.filePath(QStringLiteral("M.mp3")),
                           QStringLiteral(".mp3"), 128, 0);
    const auto ended = WaitForTerminations(converter, 3);
    ASSERT_EQ(ended.size(), 3);
    for (const TTerminateInfo &info : ended) {
        EXPECT_FALSE(info.Finished);
        EXPECT_TRUE(info.Exception);
        EXPECT_FALSE(info.ExceptionMsg.isEmpty());
    }
    // A failed conversion leaves the existing target untouched rather than truncating it.
    EXPECT_EQ(ReadBytes(old), QByteArray("previous song"));
    // Only the two files the test wrote remain; no New.mp3 or M.mp3 appears.
    EXPECT_EQ(FilesIn(m_out.path()), (QStringList{QStringLiteral("Old.mp3"), QStringLiteral("page.mtd")}));
}

TEST_F(Conversion, CancelledConversionLeavesNoFile)
{
    // Normalising reads the input twice: a cancel in either pass ends it.
    const struct {
        const char *name;
        ELoudness loudness;
        double after;   // cancelled once the progress is past this part of the way
    } cases[] = {{"tags", ELoudness::KTag, 0.0},
                 {"normalising, first pass", ELoudness::KNormalise, 0.0},
                 {"normalising, second pass", ELoudness::KNormalise, 0.6}};
    // Each case gets a fresh converter, so no task from an earlier case carries over.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TMp3Converter converter(BinDir(), &m_prompt, AppText);
        // A length of 0 sets no limit, so the whole 60-second source is converted.
        TOutputOptions options = MakeOutputOptions(m_out.filePath(QStringLiteral("Long.mp3")), QStringLiteral(".mp3"), 0, 128);
        options.Loudness = c.loudness;
        // Convert takes the full options, which lets Loudness be set, and returns the task index
        // like ConvertToMp3.
        const int index = converter.Convert(Source(QStringLiteral("long")), options);
        ASSERT_GE(index, 0);
        // Cancel in the middle of the conversion (for the first pass: before any work file).
        QEventLoop loop;
        QObject::connect(&converter, &TMp3Converter::OnProgress, &loop, [&](int iIndex, qint64 iDone, qint64 iTotal) {
            // With after 0.6 and a total of 1000, the first progress report above 600 triggers the
            // cancel; with 0.0, the first report above zero does.
            if (iIndex == index && iDone > 0 && double(iDone) > c.after * double(iTotal))
                converter.Cancel(index);
        });
        const auto ended = WaitForTerminations(converter, 1);
        ASSERT_EQ(ended.size(), 1);
        EXPECT_TRUE(ended[0].Cancelled);
        EXPECT_FALSE(ended[0].Finished);
        // A cancel in any pass leaves the output folder empty.
        EXPECT_TRUE(FilesIn(m_out.path()).isEmpty()) << FilesIn(m_out.path()).join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(Conversion, RunsOffTheCallingThreadAndReportsThroughItsEventLoop)
{
    TMp3Converter converter(BinDir(), &m_prompt, AppText);
    bool ended = false;
    int progress = 0;
    QThread *const mainThread = QThread::currentThread();
    // Both signals must arrive on the thread that made the converter, and no progress may come
    // after the termination.
    QObject::connect(&converter, &TMp3Converter::OnTerminate, [&](const TTerminateInfo &) {
        EXPECT_EQ(QThread::currentThread(), mainThread);
        ended = true;
    });
    QObject::connect(&converter, &TMp3Converter::OnProgress, [&](int, qint64, qint64) {
        EXPECT_EQ(QThread::currentThread(), mainThread);
        EXPECT_FALSE(ended);
        ++progress;
    });
    const QString output = m_out.filePath(QStringLiteral("Long.mp3"));
    ASSERT_GE(converter.ConvertToMp3(Source(QStringLiteral("long")), output, QStringLiteral(".mp3"), 128, 0), 0);
    EXPECT_FALSE(ended);   // completion never arrives inside the call
    const auto infos = WaitForTerminations(converter, 1);
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0].Finished);
    // The 60-second source must give more than two progress reports before it ends.
    EXPECT_GT(progress, 2);
}

TEST_F(Conversion, SeveralAtOnceAndDestroyedWhileRunning)
{
    // Both sources are made before the first conversion starts threads: a process that forks
    // ffmpeg while it has threads cannot start new ones under the thread sanitizer.
    ASSERT_FALSE(Source(QStringLiteral("mp4")).isEmpty());
    ASSERT_FALSE(Source(QStringLiteral("long")).isEmpty());
    {
        // Four tasks run on one converter at the same time.
        TMp3Converter converter(BinDir(), &m_prompt, AppText);
        for (int i = 0; i < 4; ++i)
            converter.ConvertToMp3(Source(QStringLiteral("mp4")), m_out.filePath(QStringLiteral("S%1.mp3").arg(i)),
                                   QStringLiteral(".mp3"), 128, 0);
        const auto ended = WaitForTerminations(converter, 4);
        ASSERT_EQ(ended.size(), 4);
        QSet<int> indexes;
        for (const TTerminateInfo &info : ended) {
            EXPECT_TRUE(info.Finished);
            indexes.insert(info.TaskIndex);
        }
        // Each termination carries a different task index, so the four reports are not mixed up.
        EXPECT_EQ(indexes.size(), 4);
    }
    QTemporaryDir other;
    {
        // The converter is destroyed while three long conversions are still running.
        TMp3Converter converter(BinDir(), &m_prompt, AppText);
        for (int i = 0; i < 3; ++i)
            converter.ConvertToMp3(Source(QStringLiteral("long")), other.filePath(QStringLiteral("L%1.mp3").arg(i)),
                                   QStringLiteral(".mp3"), 128, 0);
    }   // cancels and waits; nothing half-written stays behind
    EXPECT_TRUE(FilesIn(other.path()).isEmpty()) << FilesIn(other.path()).join(QLatin1Char(' ')).toStdString();
}

TEST_F(Conversion, MissingOrBrokenModuleTellsTheUserAndConvertsNothing)
{
    // One folder has no library at all; the other has a file by that name that is not a library.
    QTemporaryDir empty;
    QTemporaryDir broken;
    ASSERT_TRUE(WriteBytes(broken.filePath(QStringLiteral("libvelmaro-convert.so")), "not a library"));
    for (const QString &folder : {empty.path(), broken.path()}) {
        TRecordingPrompt prompt;
        TMp3Converter converter(folder, &prompt, AppText);
        bool ended = false;
        QObject::connect(&converter, &TMp3Converter::OnTerminate, [&](const TTerminateInfo &) { ended = true; });
        // ConvertToMp3 returns -1 when the library cannot be loaded.
        EXPECT_EQ(converter.ConvertToMp3(Source(QStringLiteral("mp4")), m_out.filePath(QStringLiteral("X.mp3")),
                                         QStringLiteral(".mp3"), 128, 0),
                  -1);
        // The failure raises exactly one error message with an Ok button, using the text that
        // AppText gives for the key.
        EXPECT_EQ(prompt.Keys, QStringList{QStringLiteral("MsgBox.AVLibLoadFailed")});
        EXPECT_EQ(prompt.Texts, QStringList{QStringLiteral("AVLib Load Failed.")});
        EXPECT_EQ(prompt.Kind, PromptKind::Error);
        EXPECT_EQ(prompt.Buttons, PromptButtons::Ok);
        // Lets any queued signal be delivered; none may arrive, because the task was never
        // started.
        QCoreApplication::processEvents();
        EXPECT_FALSE(ended);
    }
    EXPECT_TRUE(FilesIn(m_out.path()).isEmpty());
}

} // namespace
