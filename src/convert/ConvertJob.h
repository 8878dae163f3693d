#pragma once

#include "convert/FrameQueue.h"
#include "convert/LoudnessMeter.h"
#include "convert/OutputMeter.h"
#include "core/media/ConvertModuleApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

// One conversion: demux and decode the audio of the input, resample it, encode it and mux it
// into a working file that replaces the output only at the end.
class ConvertJob {
public:
    explicit ConvertJob(const VcOptions &options);
    ~ConvertJob();
    ConvertJob(const ConvertJob &) = delete;
    ConvertJob &operator=(const ConvertJob &) = delete;

    int Run(VcProgressFn progress, void *user, const int *cancel);
    const std::string &Error() const { return FError; }
    const VcLoudness &Loudness() const { return FLoudnessResult; }

private:
    bool Open();
    bool OpenInput();
    bool OpenEncoder();
    bool OpenOutput();
    bool SetupResampler(const AVFrame *frame);
    bool Decode(const AVPacket *packet);   // nullptr drains the decoder
    bool Resample(const AVFrame *frame);   // nullptr drains the resampler
    bool Queue(uint8_t **samples, int iCount);   // into the FIFO, after the start offset
    bool EncodeFromFifo(bool bFinal);      // hands whole frames to the encoding thread
    void EncodeLoop();                     // the encoding thread
    bool Encode(AVFrame *frame);           // nullptr drains the encoder; encoding thread only
    bool StopEncoding(bool bAbort);        // ends and joins the encoding thread
    int ReadAll();                         // VC_OK, VC_CANCELLED or VC_FAILED
    bool MeasureFirstPass(int &iResult);   // normalising: the gain, then the input afresh
    void MeasureFrame(AVFrame *frame, int iSamples);
    void FinishLoudness();                 // the result, and the tags into the working file
    bool Fail(const std::string &strWhat, int iAvError = 0);
    bool Cancelled() const;
    void ReportProgress(bool bForce);
    void RemoveWorkFile();

    // Options, copied so the caller's strings may go away.
    std::string FInput, FOutput, FFormat, FFileExt, FCodec;
    int FChannels = 2;
    int FSampleRate = 44100;
    int64_t FBitrate = 128000;
    int64_t FStartSamples = 0;     // output samples to skip
    int64_t FLimitSamples = -1;    // output samples to keep, -1: all
    int FLoudness = VC_LOUDNESS_OFF;

    std::string FError;
    bool FOpened = false;
    std::string FWorkFile;

    AVFormatContext *FIn = nullptr;
    AVCodecContext *FDecoder = nullptr;
    int FStreamIndex = -1;
    AVFormatContext *FOut = nullptr;
    AVCodecContext *FEncoder = nullptr;
    AVStream *FOutStream = nullptr;
    SwrContext *FSwr = nullptr;
    AVChannelLayout FSwrInLayout{};
    int FSwrInFormat = -1;
    int FSwrInRate = 0;
    AVAudioFifo *FFifo = nullptr;
    uint8_t **FScratch = nullptr;   // resampler output before it enters the FIFO
    int FScratchSamples = 0;
    AVFrame *FDecoded = nullptr;
    AVPacket *FPacket = nullptr;
    AVPacket *FEncoded = nullptr;

    int64_t FSkipped = 0;     // output samples skipped for the start offset
    int64_t FQueued = 0;      // samples taken into the FIFO (after skipping)
    int64_t FEncodedSamples = 0;
    bool FLimitReached = false;

    // Loudness: the first pass of normalising only measures (with the true peak, for the
    // ceiling); the encoded samples are measured for the tags.
    bool FFirstPass = false;
    LoudnessMeter FFirstPassMeter;
    LoudnessMeter FMeter;
    double FGain = 1.0;
    AVFrame *FMeasureFrame = nullptr;
    // An MP3 is measured as it decodes, what players and other meters hear.
    std::unique_ptr<OutputMeter> FOutputMeter;
    VcLoudness FLoudnessResult{};

    // Encoding and muxing run on their own thread while this one reads and decodes.
    FrameQueue FQueue{64};
    std::thread FEncoderThread;
    std::string FEncodeError;       // written by the encoding thread, read after joining it
    bool FEncodeFailed = false;

    VcProgressFn FProgress = nullptr;
    void *FUser = nullptr;
    const int *FCancel = nullptr;
    int64_t FTotalUs = 0;
    int64_t FLastReportUs = -1;
};
