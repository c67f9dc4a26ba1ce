// How long an export run has stood paused: the spans between a pause and its resume (or cancel)
// added up, the one under way counted up to the moment asked. A job leaves out of its own time
// what this grew by while it ran, wherever the run waited the pause out.
#pragma once

#include <chrono>
#include <mutex>

namespace quorvex::app {

class PausedTime {
public:
    using Clock = std::chrono::steady_clock;

    // Any thread. A pause starts at now; nothing when one is under way.
    void begin(Clock::time_point now);
    // Any thread. The pause under way ends at now; nothing when none is.
    void end(Clock::time_point now);
    // Any thread. All the paused time up to now.
    Clock::duration total(Clock::time_point now) const;

private:
    mutable std::mutex mutex_;
    bool underWay_ = false;    // guarded by mutex_
    Clock::time_point since_;  // guarded by mutex_; start of the pause under way
    Clock::duration ended_{};  // guarded by mutex_; the pauses that have ended
};

}  // namespace quorvex::app
