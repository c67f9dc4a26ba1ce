/*
 * Adds up pause spans under one mutex, and includes a running span only while underWay_ is set.
 */
#include "app/manager/paused_time.h"

namespace quorvex::app {

void PausedTime::begin(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (underWay_) return;
    underWay_ = true;
    since_ = now;
}

void PausedTime::end(Clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!underWay_) return;
    underWay_ = false;
    // A now at or before since_ adds nothing, so ended_ never shrinks.
    if (now > since_) ended_ += now - since_;
}

PausedTime::Clock::duration PausedTime::total(Clock::time_point now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return underWay_ && now > since_ ? ended_ + (now - since_) : ended_;
}

}  // namespace quorvex::app
