/*
 * Runs one thread that turns half-float pictures into scope data and passes each result to a
 * callback. The caller fills a buffer from takeBuffer() and hands it to submit(), which stores it
 * in a single waiting slot; run() takes it from there, computes without the lock and returns the
 * storage to the spares.
 */
#include "app/ui/widgets/display_scope_worker.h"

#include <utility>

#include "app/ui/widgets/half_float.h"

namespace quorvex::app::ui {

// thread_ is declared last, so the mutex, flags and callback exist before run() uses them.
DisplayScopeWorker::DisplayScopeWorker(std::function<void(core::ScopeData)> deliver)
    : deliver_(std::move(deliver)), thread_([this] { run(); }) {}

DisplayScopeWorker::~DisplayScopeWorker() {
    {
        // Setting the flag under the lock keeps the wake-up from falling between the worker's
        // check and its wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

DisplayScopeWorker::Buffer DisplayScopeWorker::takeBuffer(size_t count) {
    Buffer buffer;
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    // A new buffer has capacity 0 and a recycled one may be too small; either gets fresh storage.
    if (buffer.capacity < count) {
        buffer.halves = std::make_unique_for_overwrite<uint16_t[]>(count);
        buffer.capacity = count;
    }
    return buffer;
}

void DisplayScopeWorker::submit(Buffer pixels, int width, int height) {
    {
        std::lock_guard lock(mutex_);
        if (waiting_) keepSpareLocked(std::move(pixels_));
        pixels_ = std::move(pixels);
        width_ = width;
        height_ = height;
        waiting_ = true;
    }
    wake_.notify_one();
}

void DisplayScopeWorker::keepSpareLocked(Buffer buffer) {
    if (buffer.halves && spare_.size() < kSpareBuffers) spare_.push_back(std::move(buffer));
}

void DisplayScopeWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || waiting_; });
        if (stopping_) return;
        Buffer pixels = std::move(pixels_);
        const int width = width_;
        const int height = height_;
        waiting_ = false;
        // Unlocked, so submit() and takeBuffer() need not wait for the computation or the
        // callback.
        lock.unlock();
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        if (floats_.size() < count) floats_.resize(count);
        halfsToFloats(pixels.halves.get(), floats_.data(), count);
        core::ScopeData data = core::computeScopeDataRgba32f(floats_.data(), width, height, 4 * width, width);
        deliver_(std::move(data));
        lock.lock();
        keepSpareLocked(std::move(pixels));
    }
}

}  // namespace quorvex::app::ui
