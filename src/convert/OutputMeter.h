#pragma once

#include "convert/LoudnessMeter.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

// The loudness of an encoded stream as a player hears it: its packets are decoded and
// measured on a thread of their own, so the encoding thread (the slowest part of a
// conversion) only hands them on. Encoders change the level a little (LAME loses a few
// tenths of a dB, more at low rates), so this is what other meters find in the file.
class OutputMeter {
public:
    OutputMeter() = default;
    ~OutputMeter();
    OutputMeter(const OutputMeter &) = delete;
    OutputMeter &operator=(const OutputMeter &) = delete;

    // Opens a decoder for what encoder makes and starts the thread; false when either fails.
    bool Start(const AVCodecContext *encoder);
    // Takes a reference to the packet's data; waits while many packets are still queued.
    void Push(const AVPacket *packet);
    // Measures what is queued, then ends the thread; Meter() is complete afterwards.
    void Finish();
    const LoudnessMeter &Meter() const { return FMeter; }

private:
    void Run();
    void Measure(const AVPacket *packet);   // nullptr drains the decoder
    void Stop(bool bDrain);

    AVCodecContext *FDecoder = nullptr;
    AVFrame *FFrame = nullptr;
    int64_t FSkip = 0;   // the encoder's priming samples still to leave out
    LoudnessMeter FMeter;

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<AVPacket *> FPackets;
    bool FFinished = false;
    bool FAborted = false;
    std::thread FThread;
};
