// Media time in microseconds derived from wall time at a signed speed (negative in reverse).
// Every operation holds the clock's own mutex, so the GL, decode and UI threads may share it.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

namespace quorvex::core {

class PlaybackClock {
public:
    using SteadyClock = std::chrono::steady_clock;
    // Where wall time comes from; the steady clock unless a test injects its own.
    using TimeSource = std::function<SteadyClock::time_point()>;

    PlaybackClock() = default;
    explicit PlaybackClock(TimeSource timeSource) : now_(std::move(timeSource)) {}

    // Only a stopped clock starts; a running one ignores the call.
    void start(long long timeUs);
    void pause();
    // Stops at media time 0; the speed is kept.
    void reset();
    // Re-times a running clock so the media time stays continuous.
    void setSpeed(double speed);
    double getSpeed() const;
    long long getTimeUs() const;
    void setTimeUs(long long timeUs);

private:
    SteadyClock::time_point now() const { return now_ ? now_() : SteadyClock::now(); }

    // Media microseconds since startTime at the current speed, truncated toward zero.
    long long elapsedLocked(SteadyClock::time_point wall) const;

    // All guarded by mutex.
    bool running = false;
    double speed = 1.0;
    long long baseUs = 0;
    SteadyClock::time_point startTime{};
    mutable std::mutex mutex;
    const TimeSource now_;
};

}  // namespace quorvex::core
