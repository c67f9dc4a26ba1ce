#include "app/ui/widgets/display_scope_worker.h"

#include <utility>

namespace quorvex::app::ui {

DisplayScopeWorker::DisplayScopeWorker(std::function<void(core::ScopeData)> deliver)
    : deliver_(std::move(deliver)), thread_([this] { run(); }) {}

DisplayScopeWorker::~DisplayScopeWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

std::vector<float> DisplayScopeWorker::takeBuffer(size_t floats) {
    std::vector<float> buffer;
    {
        std::lock_guard lock(mutex_);
        buffer.swap(spare_);
    }
    buffer.resize(floats);
    return buffer;
}

void DisplayScopeWorker::submit(std::vector<float> pixels, int width, int height) {
    {
        std::lock_guard lock(mutex_);
        if (waiting_ && spare_.empty()) spare_.swap(pixels_);
        pixels_ = std::move(pixels);
        width_ = width;
        height_ = height;
        waiting_ = true;
    }
    wake_.notify_one();
}

void DisplayScopeWorker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || waiting_; });
        if (stopping_) return;
        std::vector<float> pixels = std::move(pixels_);
        const int width = width_;
        const int height = height_;
        waiting_ = false;
        lock.unlock();
        core::ScopeData data = core::computeScopeDataRgba32f(pixels.data(), width, height, 4 * width, width);
        deliver_(std::move(data));
        lock.lock();
        if (spare_.empty()) spare_ = std::move(pixels);
    }
}

}  // namespace quorvex::app::ui
