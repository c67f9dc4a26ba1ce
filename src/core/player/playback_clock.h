// Media time in microseconds derived from wall time at a signed speed (negative in reverse).
// Every operation holds the clock's own mutex, so the GL, decode and UI threads may share it.
#pragma once

#include <chrono>
#include <mutex>

namespace quorvex::core {

class PlaybackClock {
public:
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
    using SteadyClock = std::chrono::steady_clock;

    // Media microseconds since startTime at the current speed, truncated toward zero.
    long long elapsedLocked(SteadyClock::time_point now) const;

    // All guarded by mutex.
    bool running = false;
    double speed = 1.0;
    long long baseUs = 0;
    SteadyClock::time_point startTime{};
    mutable std::mutex mutex;
};

}  // namespace quorvex::core
