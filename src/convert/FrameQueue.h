#pragma once

extern "C" {
#include <libavutil/frame.h>
}

#include <condition_variable>
#include <deque>
#include <mutex>

// Frames on their way from the decoding thread to the encoding thread. Bounded, so a fast
// decoder never holds more than a moment of audio. Owns the frames it holds.
class FrameQueue {
public:
    explicit FrameQueue(size_t iCapacity) : FCapacity(iCapacity) {}
    ~FrameQueue()
    {
        for (AVFrame *frame : FFrames)
            av_frame_free(&frame);
    }
    FrameQueue(const FrameQueue &) = delete;
    FrameQueue &operator=(const FrameQueue &) = delete;

    // Takes the frame; false (frame freed) once the queue is aborted.
    bool Push(AVFrame *frame)
    {
        std::unique_lock lock(FMutex);
        // A full queue is let to drain to half before the producer goes on: it wakes once per
        // many frames instead of once per frame the encoder takes.
        if (FFrames.size() >= FCapacity)
            FNotFull.wait(lock, [this] { return FAborted || FFrames.size() <= FCapacity / 2; });
        if (FAborted) {
            av_frame_free(&frame);
            return false;
        }
        FFrames.push_back(frame);
        FNotEmpty.notify_one();
        return true;
    }

    // The next frame; nullptr when the producer has finished and all is taken, or on abort.
    AVFrame *Pop()
    {
        std::unique_lock lock(FMutex);
        FNotEmpty.wait(lock, [this] { return FAborted || FFinished || !FFrames.empty(); });
        if (FAborted || FFrames.empty())
            return nullptr;
        AVFrame *frame = FFrames.front();
        FFrames.pop_front();
        if (FFrames.size() == FCapacity / 2)
            FNotFull.notify_one();
        return frame;
    }

    void Finish()
    {
        std::lock_guard lock(FMutex);
        FFinished = true;
        FNotEmpty.notify_all();
    }

    void Abort()
    {
        std::lock_guard lock(FMutex);
        FAborted = true;
        FNotEmpty.notify_all();
        FNotFull.notify_all();
    }

    bool Aborted()
    {
        std::lock_guard lock(FMutex);
        return FAborted;
    }

private:
    const size_t FCapacity;
    std::mutex FMutex;
    std::condition_variable FNotEmpty, FNotFull;
    std::deque<AVFrame *> FFrames;
    bool FFinished = false;
    bool FAborted = false;
};
