/*
 * Decodes the planned frames on its own thread, corrects them if a corrector was given, and hands
 * them over in order through a bounded queue. One mutex and one condition variable serve both
 * sides: the producer waits while the queue is full, the consumer while it is empty. A failure
 * travels as the last item, and ended_ then tells the consumer that no more will come. After
 * start() the decoder must be left alone until stop() has joined the thread.
 */
#include "app/video/video_frame_source.h"

#include <exception>

#include "core/decoder/decoder.h"
#include "core/raw/raw_post_processor.h"
#include "core/utils/logger.h"

namespace quorvex::app {

using namespace quorvex::core;

namespace {

std::function<void()>& fullQueueHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void VideoFrameSource::SetFullQueueHookForTesting(std::function<void()> hook) {
    fullQueueHook() = std::move(hook);
}

VideoFrameSource::VideoFrameSource(std::shared_ptr<Decoder> decoder, std::shared_ptr<RawPostProcessor> corrector,
                                   const VideoFramePlan& plan)
    : decoder_(std::move(decoder)), corrector_(std::move(corrector)), plan_(plan) {}

VideoFrameSource::~VideoFrameSource() { stop(); }

void VideoFrameSource::start() {
    if (thread_.joinable()) return;
    thread_ = std::thread(&VideoFrameSource::run, this);
}

VideoFrameSource::Item VideoFrameSource::next() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Frames already queued are handed out before the end is reported. Without a started thread
    // this returns at once instead of waiting forever.
    changed_.wait(lock, [this] { return !items_.empty() || ended_ || !thread_.joinable(); });
    if (items_.empty()) return Item{};
    Item item = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    changed_.notify_all();
    return item;
}

void VideoFrameSource::stop() {
    {
        // Under the lock: a source thread that has just found the queue full either has not yet
        // waited (it sees the flag before it waits) or is waiting (the notification reaches it).
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    // The thread is joined by now. Clearing the queue lets go of frames nobody took, and ended_
    // keeps a later next() from blocking.
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
    ended_ = true;
}

bool VideoFrameSource::deliver(Item&& item) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (items_.size() >= kFramesAhead && !stopping_) {
        // The hook runs with the mutex held, so it must not call next() or stop() on this object.
        if (const std::function<void()>& hook = fullQueueHook()) hook();
        changed_.wait(lock);
    }
    // A stop drops the item; false tells run() to leave its loop.
    if (stopping_) return false;
    items_.push_back(std::move(item));
    lock.unlock();
    changed_.notify_all();
    return true;
}

void VideoFrameSource::run() {
    try {
        int64_t previous = -1;
        for (uint64_t n = 0; n < plan_.outputCount && !stopping_; ++n) {
            Item item;
            item.index = n;
            item.sourceFrame = plan_.sourceFrame(n);
            // Frames 0, 1, 2 need no seek. With 0, 2, 4 there is one before 2, as 1 was due, and
            // with 9, 8, 7 there is one before each frame.
            if (item.sourceFrame != previous + 1) decoder_->seek(item.sourceFrame);
            if (!decoder_->decodeNextFrame(item.frame)) {
                item.outcome = Outcome::DecodeFailed;
                deliver(std::move(item));
                break;
            }
            previous = item.sourceFrame;
            if (corrector_) {
                // Nothing reads the uncorrected plane again: without it the correction works in
                // place, in the decoder's buffer, which the decoder does not reuse while this
                // frame holds it. No frame-sized copy is made.
                item.frame.sourceData.reset();
                if (!corrector_->process(item.frame)) {
                    item.outcome = Outcome::CorrectionFailed;
                    deliver(std::move(item));
                    break;
                }
            }
            item.outcome = Outcome::Frame;
            if (!deliver(std::move(item))) break;
        }
    } catch (const std::exception& e) {
        LogBuilder(Logger::Error) << "VideoFrameSource: UNHANDLED EXCEPTION: " << e.what();
        // An exception must not leave the thread function, which would end the process, so it
        // reaches the consumer as a failed decode.
        Item failed;
        failed.outcome = Outcome::DecodeFailed;
        deliver(std::move(failed));
    } catch (...) {
        Logger::log(Logger::Error, "VideoFrameSource: UNHANDLED UNKNOWN EXCEPTION");
        Item failed;
        failed.outcome = Outcome::DecodeFailed;
        deliver(std::move(failed));
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

}  // namespace quorvex::app
