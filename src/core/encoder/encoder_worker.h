// Decouples the GPU render loop from encoding: a bounded queue of processed frames and one
// encode thread that feeds them to an FFmpegEncoder. A full queue makes the producer wait in
// 100 ms slices, so a slow encoder or disk slows rendering down instead of filling memory, while
// a cancel still gets through quickly.
//
// Threads: the export thread calls start, pushFrame, pause, resume, stop and the getters (stop
// from one thread at a time); the encode thread runs threadMain; the encoder has its own writer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/encoder/ffmpeg_encoder.h"
#include "core/encoder/rgb_frame.h"

namespace quorvex::core {

class EncoderWorker {
public:
    static constexpr int64_t kUnlimitedTimeout = std::numeric_limits<int64_t>::max();

    EncoderWorker() = default;
    ~EncoderWorker();
    EncoderWorker(const EncoderWorker&) = delete;
    EncoderWorker& operator=(const EncoderWorker&) = delete;

    // Opens a fresh encoder and starts the encode thread with a queue of at most maxQueue frames.
    // False when already running or when the encoder does not open (see getEncoderError).
    bool start(const FFmpegEncoder::Settings& settings, uint64_t maxQueue);

    // Queues a frame, waiting while the queue is full until there is room, `abort` is set, the
    // timeout passes or the worker stops accepting. True when queued (the frame was moved from).
    bool pushFrame(RGBFrame&& frame, const std::atomic<bool>* abort, int64_t timeoutMs);
    bool pushFrame(RGBFrame&& frame) { return pushFrame(std::move(frame), nullptr, kUnlimitedTimeout); }

    void pause();
    void resume();
    uint64_t queuedFrames() const { return queuedCount.load(); }

    // finish true: encodes what is queued, then closes the file properly; false: abandons it at
    // once. Returns (and keeps) whether the file was finished.
    bool stop(bool finish);

    std::string getEncoderError() const;
    std::string getOpenedEncoderName() const;
    std::string getFatalErrorMessage() const;
    // The FFmpeg results (AVERROR, 0 for none) behind the two texts: see
    // FFmpegEncoder::getLastErrorCode.
    int getEncoderErrorCode() const;
    int getFatalErrorCode() const;
    // Packets written: the open encoder's count, or the count taken when it was closed.
    int64_t writtenPackets() const;

    // Published state, read by the exporter without locks. The exporter also asks `encoder` for
    // getNegotiatedFormat() and isMSBAligned() right after start.
    std::unique_ptr<FFmpegEncoder> encoder;
    std::atomic<bool> running{false};
    std::atomic<bool> accepting{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> fatal{false};
    std::atomic<int64_t> inFlight{0};
    std::atomic<int64_t> encodedFrames{0};
    std::atomic<int64_t> writtenPacketsFinal{0};
    std::atomic<int64_t> queueFullWaits{0};
    std::atomic<int64_t> queueFullWaitMs{0};
    std::atomic<uint64_t> maxQueueDepth{0};

private:
    void threadMain();
    void raiseWrittenPacketsFinal();
    // Keeps the text and FFmpeg result of the failure that ended the worker, then sets `fatal`.
    void setFatalError(const std::string& message, int code);

    std::deque<RGBFrame> frameQueue;  // guarded by queueMutex
    std::mutex queueMutex;
    std::condition_variable queueCv;
    std::thread encodeThread;
    std::atomic<uint64_t> queuedCount{0};  // written under queueMutex
    bool lastCloseOk = true;  // owner thread
    // Set by stop before it clears `accepting`; read by the encode thread after it sees that.
    std::atomic<bool> drainOnStop{true};
    mutable std::mutex errorMutex;  // guards the two texts and codes; never held with queueMutex
    std::string fatalErrorMessage;
    int fatalErrorCode = 0;
    std::string encoderError;
    int encoderErrorCode = 0;
    std::atomic<uint64_t> capacity{256};
};

}  // namespace quorvex::core
