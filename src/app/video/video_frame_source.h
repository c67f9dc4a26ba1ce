// The decode stage of a video export: a thread of its own decodes the source frames of the
// output frame plan in output order and runs the RAW post-processor on them, a few frames ahead
// of the render loop, which takes them in order. The next frames are decoded and corrected while
// the GL stage develops this one.
//
// Threads: the export thread starts the source, takes frames and stops it; between start and the
// join in stop (or the destructor) the source thread alone uses the decoder and calls the RAW
// post-processor.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/video/video_export_plan.h"
#include "core/interfaces/raw_frame.h"

namespace quorvex::core {
class Decoder;
class RawPostProcessor;
}  // namespace quorvex::core

namespace quorvex::app {

class VideoFrameSource {
public:
    enum class Outcome {
        Frame,             // `frame` holds output frame `index`, corrected when a corrector is set
        DecodeFailed,      // the decoder delivered no frame for output frame `index`
        CorrectionFailed,  // the RAW post-processor refused it
        Stopped,           // stop was called
    };
    struct Item {
        Outcome outcome = Outcome::Stopped;
        uint64_t index = 0;        // output frame
        int64_t sourceFrame = 0;   // the clip frame it shows
        quorvex::core::RawFrame frame;
    };

    // Frames decoded ahead of the render loop: the one developing waits in the GL stage, these
    // are the next ones.
    static constexpr size_t kFramesAhead = 2;

    // corrector may be null. The decoder stays positioned wherever the source left it.
    VideoFrameSource(std::shared_ptr<quorvex::core::Decoder> decoder,
                     std::shared_ptr<quorvex::core::RawPostProcessor> corrector, const VideoFramePlan& plan);
    ~VideoFrameSource();  // stop()
    VideoFrameSource(const VideoFrameSource&) = delete;
    VideoFrameSource& operator=(const VideoFrameSource&) = delete;

    void start();
    // The next item in output order, waiting for it; after a failure or the last frame the
    // source has ended and further calls return Stopped.
    Item next();
    // Ends the thread (a decode in progress finishes first) and joins it; idempotent.
    void stop();

    // Tests widen the moment between the source thread finding the queue full and its wait:
    // while set, the hook runs there, with the queue's lock held. Set it while no source runs;
    // an empty function clears it.
    static void SetFullQueueHookForTesting(std::function<void()> hook);

private:
    void run();
    // Queues an item unless stopping; waits while kFramesAhead items are queued.
    bool deliver(Item&& item);

    std::shared_ptr<quorvex::core::Decoder> decoder_;
    std::shared_ptr<quorvex::core::RawPostProcessor> corrector_;
    const VideoFramePlan plan_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> items_;     // guarded by mutex_
    bool ended_ = false;         // guarded by mutex_: the thread delivers nothing more
    // Set under mutex_, so that a wait for room never misses it; read without it between frames.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace quorvex::app
