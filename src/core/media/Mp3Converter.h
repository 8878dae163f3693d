#pragma once

#include "core/common/SettingLookup.h"
#include "core/media/LoudnessSetting.h"

#include <QHash>
#include <QLibrary>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace velmaro {

class IUserPrompt;

// Output options of one conversion. Anything not named here keeps the engine's default.
struct TOutputOptions {
    QString FileName;          // the task's SavePath
    QString FileExt;           // "." + the convert type without its leading "."
    bool DisableVideo = true;
    int AudioChannels = 2;
    int AudioSampleRate = 44100;
    qint64 TimeStart = 0;      // microseconds
    qint64 TimeLength = 0;     // microseconds; 0 converts the whole input
    QString AudioCodec;        // "libmp3lame", "aac" or empty (the format's default)
    qint64 VideoBitrate = 200000;
    qint64 AudioBitrate = 0;   // bit/s
    ELoudness Loudness = ELoudness::KTag;
};

// iLength in seconds, iBitrate in kbit/s; both products are formed in 64 bits.
TOutputOptions MakeOutputOptions(const QString &strSavePath, const QString &strConvertType,
                                 qint64 iLength, qint64 iBitrate);

// How a conversion ended, handed to OnTerminate on the converter's thread.
struct TTerminateInfo {
    int TaskIndex = -1;
    bool Finished = false;    // the output file is complete under FileName
    bool Cancelled = false;
    bool Exception = false;   // failed; ExceptionMsg says why
    QString ExceptionMsg;
    QString FileName;
    TLoudnessResult Loudness;   // when Finished
};

// The conversion module (libvelmaro-convert.so) and its entry points.
class TConvertModule {
public:
    explicit TConvertModule(const QString &strFolder);
    // Loads the module and, through it, FFmpeg; true when loaded (also when already loaded).
    bool Load();
    bool Loaded() const { return FLoaded; }
    QString ErrorString() const { return FError; }
    QString FileName() const { return FLibrary.fileName(); }

    struct Api;
    const Api &Functions() const { return *FApi; }

private:
    QLibrary FLibrary;
    std::shared_ptr<Api> FApi;
    bool FLoaded = false;
    QString FError;
};

// Converts fetched media into the user's audio files on a pool of worker threads (as many as
// the machine has cores). Lives on one thread (the user-interface thread); its signals come
// there. Destroying it cancels the running conversions and waits for them.
class TMp3Converter : public QObject {
    Q_OBJECT
public:
    // strModuleFolder holds the conversion module (the program folder); prompt and appText
    // tell the user when it cannot be loaded (either may be empty).
    // settings, when given, says what each conversion does about loudness (LoudnessSetting.h),
    // read when it is queued; without it songs get ReplayGain tags.
    TMp3Converter(const QString &strModuleFolder, IUserPrompt *prompt, TTextLookup appText,
                  QObject *parent = nullptr);
    TMp3Converter(const QString &strModuleFolder, IUserPrompt *prompt, TTextLookup appText,
                  TSettingLookup settings, QObject *parent = nullptr);
    ~TMp3Converter() override;

    // Queues the conversion of strInput into strSavePath; iBitrate in kbit/s, iLength in
    // seconds (0: the whole input). Returns the conversion's task index, or -1 when nothing
    // was queued because the module cannot be loaded (the user has been told).
    int ConvertToMp3(const QString &strInput, const QString &strSavePath,
                     const QString &strConvertType, int iBitrate, int iLength);
    int Convert(const QString &strInput, const TOutputOptions &options);

    void Cancel(int iTaskIndex);
    void CancelAll();
    // Waits for every queued conversion; their OnTerminate events are still to be delivered.
    bool WaitForDone(int iMsecs = -1);
    int RunningCount() const { return int(FJobs.size()); }

    TConvertModule &Module() { return FModule; }

signals:
    void OnProgress(int iTaskIndex, qint64 iDoneUs, qint64 iTotalUs);
    void OnTerminate(const velmaro::TTerminateInfo &info);

private:
    struct TJob;
    void JobEnded(const TTerminateInfo &info);

    TConvertModule FModule;
    IUserPrompt *FPrompt;
    TTextLookup FAppText;
    TSettingLookup FSettings;
    QThreadPool FPool;
    QHash<int, std::shared_ptr<TJob>> FJobs;
    int FNextIndex = 0;
};

} // namespace velmaro

Q_DECLARE_METATYPE(velmaro::TTerminateInfo)
