// velmaro-cli convert: turns a media file into an audio file the way a finished download is
// converted (2 channels, 44100 Hz, the given bit rate), without tags.
#include "CliCommand.h"
#include "TaskListCli.h"

#include "common/FileUtils.h"
#include "common/StringUtils.h"
#include "download/Mp3Converter.h"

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
    if (args.size() != 2) {
        Err(QStringLiteral("usage: velmaro-cli convert [--bitrate KBIT] [--length SECONDS] [--type .mp3] INPUT OUTPUT"));
        return 2;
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
    if (converter.ConvertToMp3(args.at(0), output, type, SafeStrToInt(bitrate, 128),
                               SafeStrToInt(length, 0)) < 0)
        return 1;
    loop.exec();
    if (!result.Finished) {
        Err(QStringLiteral("velmaro-cli convert: ") + result.ExceptionMsg);
        return 1;
    }
    Out(result.FileName);
    return 0;
}

const CliCommand cmd("convert", "convert [--bitrate KBIT] [--length SECONDS] [--type .mp3] INPUT OUTPUT",
                     RunConvert);

} // namespace
} // namespace velmaro::cli
