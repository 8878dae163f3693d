// velmaro-cli convert: turns a media file into an audio file the way a finished download is
// converted (2 channels, 44100 Hz, the given bit rate), without song tags. --loudness says
// what is done about loudness (off, tag: ReplayGain tags, normalise: -16 LUFS and the tags);
// without it the settings decide.
#include "app/cli/CliCommand.h"
#include "app/cli/TaskListCli.h"

#include "core/common/FileUtils.h"
#include "core/common/StringUtils.h"
#include "core/media/Mp3Converter.h"
#include "core/frame/CLSettings.h"

#include <QEventLoop>
#include <QFileInfo>

namespace velmaro::cli {
namespace {

int RunConvert(const QStringList &argsIn)
{
    QStringList args = argsIn;
    QString bitrate = QStringLiteral("128"), length = QStringLiteral("0"), type = QStringLiteral(".mp3");
    TakeOption(args, QStringLiteral("--bitrate"), bitrate);
    TakeOption(args, QStringLiteral("--length"), length);
    TakeOption(args, QStringLiteral("--type"), type);
    QString loudnessText;
    const bool loudnessGiven = TakeOption(args, QStringLiteral("--loudness"), loudnessText);
    ELoudness loudness = ELoudness::KTag;
    if (args.size() != 2 || (loudnessGiven && !ParseLoudness(loudnessText, loudness))) {
        Err(QStringLiteral("usage: velmaro-cli convert [--bitrate KBIT] [--length SECONDS] [--type .mp3] "
                           "[--loudness off|tag|normalise] INPUT OUTPUT"));
        return 2;
    }
    if (!loudnessGiven) {
        TCLSettings &settings = CLSettings();
        loudness = LoudnessFrom([&settings](const QString &strName) { return settings.GetSettingString(strName); });
    }
    TPrintingPrompt prompt;
    TMp3Converter converter(ModuleFolder(), &prompt, AppTextLookup());
    const QString output = QFileInfo(args.at(1)).absoluteFilePath();
    QEventLoop loop;
    TTerminateInfo result;
    QObject::connect(&converter, &TMp3Converter::OnTerminate, &loop,
                     [&](const TTerminateInfo &info) {
                         result = info;
                         loop.quit();
                     });
    TOutputOptions options = MakeOutputOptions(output, type, SafeStrToInt(length, 0), SafeStrToInt(bitrate, 128));
    options.Loudness = loudness;
    if (converter.Convert(args.at(0), options) < 0)
        return 1;
    loop.exec();
    if (!result.Finished) {
        Err(QStringLiteral("velmaro-cli convert: ") + result.ExceptionMsg);
        return 1;
    }
    Out(result.FileName);
    return 0;
}

const CliCommand cmd("convert",
                     "convert [--bitrate KBIT] [--length SECONDS] [--type .mp3] [--loudness off|tag|normalise] INPUT OUTPUT",
                     RunConvert);

} // namespace
} // namespace velmaro::cli
