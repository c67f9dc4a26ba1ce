/*
 * Each method holds the mutex for its whole body, so testing the flag and writing the job numbers
 * is one step that a concurrent cancel cannot split.
 */
#include "app/export/run_cancel.h"

namespace quorvex::app {

int RunCancel::cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    flag_.store(true, std::memory_order_release);
    return wholeJob_;
}

bool RunCancel::startJob(int fileIndex) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (flag_.load(std::memory_order_relaxed)) return false;
    job_ = fileIndex;
    wholeJob_ = -1;
    return true;
}

bool RunCancel::outputWhole() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (flag_.load(std::memory_order_relaxed)) return false;
    wholeJob_ = job_;
    return true;
}

}  // namespace quorvex::app
