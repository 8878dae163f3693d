/*
 * Queues audio conversions on a thread pool through a conversion module loaded at run time, and
 * reports their progress and end on the converter's own thread. Convert loads the module when
 * needed, records each job in FJobs under a rising task index and gives the worker a copy of the
 * module's entry points. The worker builds a VcOptions from the job, calls Open, Run, Loudness and
 * Close, then queues JobEnded, which drops the job from FJobs and emits OnTerminate. Cancelling
 * only sets the job's Cancel flag, which the module reads while Run is going.
 */
#include "core/media/Mp3Converter.h"

#include "core/common/Trace.h"
#include "core/common/UserPrompt.h"
#include "core/media/ConvertModuleApi.h"
#include "core/media/WorkFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace velmaro {

namespace {
const QString KModuleName = QStringLiteral("velmaro-convert");
const QString KTraceTag = QStringLiteral("Convert");

QString WithoutLeadingDot(const QString &strType)
{
    return strType.startsWith(QLatin1Char('.')) ? strType.mid(1) : strType;
}
} // namespace

TOutputOptions MakeOutputOptions(const QString &strSavePath, const QString &strConvertType,
                                 qint64 iLength, qint64 iBitrate)
{
    TOutputOptions options;
    // "mp3" and ".mp3" both give "mp3", so FileExt is ".mp3" in either case.
    const QString type = WithoutLeadingDot(strConvertType);
    options.FileName = strSavePath;
    options.FileExt = QLatin1Char('.') + type;
    options.TimeStart = 0;
    // Seconds to microseconds: 30 s gives 30000000; 0 stays 0 and converts the whole input.
    options.TimeLength = iLength * 1000000;
    // Any other type leaves AudioCodec empty, which the worker passes as a null codec.
    if (type == QLatin1String("aac"))
        options.AudioCodec = QStringLiteral("aac");
    else if (type == QLatin1String("mp3"))
        options.AudioCodec = QStringLiteral("libmp3lame");
    // kbit/s to bit/s: 192 gives 192000.
    options.AudioBitrate = iBitrate * 1000;
    return options;
}

// ---------------------------------------------------------------------------------------------

struct TConvertModule::Api {
    // Each pointer stays null until Load has resolved all six and checked the interface version.
    VcApiVersionFn ApiVersion = nullptr;
    VcOpenFn Open = nullptr;
    VcRunFn Run = nullptr;
    VcErrorFn Error = nullptr;
    VcCloseFn Close = nullptr;
    VcLoudnessFn Loudness = nullptr;
};

TConvertModule::TConvertModule(const QString &strFolder)
    : FLibrary(QDir(strFolder).filePath(KModuleName)), FApi(std::make_shared<Api>())
{
    // The module and FFmpeg stay loaded until the process ends: unloading codec libraries
    // while another conversion object may still use them gains nothing.
    FLibrary.setLoadHints(QLibrary::PreventUnloadHint);
}

bool TConvertModule::Load()
{
    // Once loaded, every later call returns at once; a failed Load leaves FLoaded false, so the
    // next Convert tries again.
    if (FLoaded)
        return true;
    if (!FLibrary.load()) {
        FError = FLibrary.errorString();
        return false;
    }
    Api api;
    api.ApiVersion = reinterpret_cast<VcApiVersionFn>(FLibrary.resolve("vc_api_version"));
    api.Open = reinterpret_cast<VcOpenFn>(FLibrary.resolve("vc_open"));
    api.Run = reinterpret_cast<VcRunFn>(FLibrary.resolve("vc_run"));
    api.Error = reinterpret_cast<VcErrorFn>(FLibrary.resolve("vc_error"));
    api.Close = reinterpret_cast<VcCloseFn>(FLibrary.resolve("vc_close"));
    api.Loudness = reinterpret_cast<VcLoudnessFn>(FLibrary.resolve("vc_loudness"));
    if (!api.ApiVersion || !api.Open || !api.Run || !api.Error || !api.Close || !api.Loudness) {
        FError = QStringLiteral("%1 lacks the conversion entry points").arg(FLibrary.fileName());
        return false;
    }
    if (api.ApiVersion() != VC_API_VERSION) {
        FError = QStringLiteral("%1 has interface version %2, not %3")
                     .arg(FLibrary.fileName())
                     .arg(api.ApiVersion())
                     .arg(VC_API_VERSION);
        return false;
    }
    *FApi = api;
    FLoaded = true;
    return true;
}

// ---------------------------------------------------------------------------------------------

struct TMp3Converter::TJob {
    int Index = -1;
    QString Input;
    TOutputOptions Options;
    // Written by Cancel on the converter's thread while the worker's module reads it.
    int Cancel = 0;   // read by the module through __atomic_load_n
};

namespace {

struct TProgressTarget {
    TMp3Converter *Owner;
    int Index;
};

// Called on the worker a few hundred times per song at most; the event is raised on the
// converter's own thread.
void PostProgress(void *user, int64_t done_us, int64_t total_us)
{
    // The target lives on the worker's stack only while Run lasts; owner and index are copied into
    // the queued call, so that call does not depend on the target afterwards.
    const auto *target = static_cast<const TProgressTarget *>(user);
    TMp3Converter *owner = target->Owner;
    const int index = target->Index;
    QMetaObject::invokeMethod(
        owner, [owner, index, done_us, total_us] { emit owner->OnProgress(index, done_us, total_us); },
        Qt::QueuedConnection);
}

} // namespace

TMp3Converter::TMp3Converter(const QString &strModuleFolder, IUserPrompt *prompt,
                             TTextLookup appText, QObject *parent)
    : TMp3Converter(strModuleFolder, prompt, std::move(appText), TSettingLookup(), parent)
{
}

TMp3Converter::TMp3Converter(const QString &strModuleFolder, IUserPrompt *prompt,
                             TTextLookup appText, TSettingLookup settings, QObject *parent)
    : QObject(parent), FModule(strModuleFolder), FPrompt(prompt), FAppText(std::move(appText)),
      FSettings(std::move(settings))
{
    // Lets TTerminateInfo travel through queued signal connections.
    qRegisterMetaType<velmaro::TTerminateInfo>();
    // At least one worker, whatever idealThreadCount reports.
    FPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TMp3Converter::~TMp3Converter()
{
    // Cancel first, so the wait below is not held up by conversions that would otherwise run to
    // their end.
    CancelAll();
    FPool.waitForDone();
}

int TMp3Converter::ConvertToMp3(const QString &strInput, const QString &strSavePath,
                                const QString &strConvertType, int iBitrate, int iLength)
{
    TOutputOptions options = MakeOutputOptions(strSavePath, strConvertType, iLength, iBitrate);
    // Read when the conversion is queued, so a changed setting only affects conversions queued
    // after it.
    options.Loudness = LoudnessFrom(FSettings);
    return Convert(strInput, options);
}

int TMp3Converter::Convert(const QString &strInput, const TOutputOptions &options)
{
    if (!FModule.Load()) {
        TraceTag(KTraceTag, QStringLiteral("cannot load the conversion module: ") + FModule.ErrorString());
        if (FPrompt) {
            const QString key = QStringLiteral("MsgBox.AVLibLoadFailed");
            FPrompt->ShowMessage(key, FAppText ? FAppText(key) : key, PromptButtons::Ok,
                                 PromptKind::Error);
        }
        // The prompt is shown again on each failed call.
        return -1;
    }
    auto job = std::make_shared<TJob>();
    // Indexes start at 0 and rise with each queued conversion, so a converter never reuses one.
    const int index = FNextIndex++;
    job->Index = index;
    job->Input = strInput;
    job->Options = options;
    // Recorded before the worker starts, so Cancel can reach the job at once.
    FJobs.insert(job->Index, job);
    // The user's folder may have gone since the task was made.
    QDir().mkpath(QFileInfo(options.FileName).absolutePath());
    // What a killed run left of this song's conversion or tag rewrite goes now; the new
    // working file is made later, with a name of its own.
    RemoveStaleWorkFiles(options.FileName);

    // Copied by value, so the worker reads its own set of entry points and never touches FModule.
    const TConvertModule::Api api = FModule.Functions();
    FPool.start([this, job, api] {
        // These arrays live until the worker's lambda ends, which keeps the pointers placed in vo
        // valid through Open and Run.
        const QByteArray input = QFile::encodeName(job->Input);
        const QByteArray output = QFile::encodeName(job->Options.FileName);
        const QByteArray ext = job->Options.FileExt.toUtf8();
        const QByteArray codec = job->Options.AudioCodec.toUtf8();
        VcOptions vo{};
        vo.api_version = VC_API_VERSION;
        vo.input = input.constData();
        vo.output = output.constData();
        vo.format = nullptr;
        vo.file_ext = ext.constData();
        vo.audio_codec = codec.isEmpty() ? nullptr : codec.constData();
        vo.audio_channels = job->Options.AudioChannels;
        vo.audio_sample_rate = job->Options.AudioSampleRate;
        vo.audio_bitrate = job->Options.AudioBitrate;
        vo.time_start_us = job->Options.TimeStart;
        vo.time_length_us = job->Options.TimeLength;
        vo.loudness = job->Options.Loudness == ELoudness::KNormalise ? VC_LOUDNESS_NORMALISE
                      : job->Options.Loudness == ELoudness::KTag     ? VC_LOUDNESS_TAG
                                                                     : VC_LOUDNESS_OFF;

        TTerminateInfo info;
        info.TaskIndex = job->Index;
        info.FileName = job->Options.FileName;
        TProgressTarget progressTarget{this, job->Index};
        VcJob *vc = api.Open(&vo);
        // Without a job from Open there is nothing to run or close.
        if (!vc) {
            info.Exception = true;
            info.ExceptionMsg = QStringLiteral("the conversion could not be set up");
        } else {
            // A result other than the three known codes leaves Finished, Cancelled and Exception
            // all false.
            const int result = api.Run(vc, &PostProgress, &progressTarget, &job->Cancel);
            info.Finished = result == VC_OK;
            info.Cancelled = result == VC_CANCELLED;
            info.Exception = result == VC_FAILED;
            if (info.Exception)
                info.ExceptionMsg = QString::fromUtf8(api.Error(vc));
            if (info.Finished) {
                VcLoudness loudness{};
                api.Loudness(vc, &loudness);
                info.Loudness.Measured = loudness.measured != 0;
                info.Loudness.IntegratedLufs = loudness.integrated_lufs;
                info.Loudness.Peak = loudness.peak;
                info.Loudness.TrackGainDb = loudness.track_gain_db;
                info.Loudness.AppliedGainDb = loudness.applied_gain_db;
                info.Loudness.GainLimited = loudness.gain_limited != 0;
                info.Loudness.TagsWritten = loudness.tags_written != 0;
            }
            // Closed only after Error and Loudness have been read from vc.
            api.Close(vc);
        }
        // info is copied into the call, so JobEnded runs on the converter's thread with no data
        // shared with the worker.
        QMetaObject::invokeMethod(this, [this, info] { JobEnded(info); }, Qt::QueuedConnection);
    });
    TraceTag(KTraceTag, QStringLiteral("queued %1 -> %2").arg(strInput, options.FileName));
    return index;
}

void TMp3Converter::JobEnded(const TTerminateInfo &info)
{
    // Removed before the event, so RunningCount inside an OnTerminate handler no longer counts
    // this task.
    FJobs.remove(info.TaskIndex);
    // For example "task 3 failed: " followed by the module's message; a finished or cancelled task
    // ends with an empty message.
    TraceTag(KTraceTag, QStringLiteral("task %1 %2 %3")
                            .arg(info.TaskIndex)
                            .arg(info.Finished ? QStringLiteral("finished")
                                 : info.Cancelled ? QStringLiteral("cancelled")
                                                  : QStringLiteral("failed:"))
                            .arg(info.ExceptionMsg));
    emit OnTerminate(info);
}

void TMp3Converter::Cancel(int iTaskIndex)
{
    // An unknown or already ended index finds no job, and nothing happens.
    if (const auto job = FJobs.value(iTaskIndex))
        __atomic_store_n(&job->Cancel, 1, __ATOMIC_RELAXED);
}

void TMp3Converter::CancelAll()
{
    // Only jobs whose JobEnded has not yet run are flagged.
    for (const auto &job : std::as_const(FJobs))
        __atomic_store_n(&job->Cancel, 1, __ATOMIC_RELAXED);
}

bool TMp3Converter::WaitForDone(int iMsecs)
{
    // False when iMsecs runs out first; -1 waits without a limit.
    return FPool.waitForDone(iMsecs);
}

} // namespace velmaro
