/*
 * Keeps media time as a base plus the scaled wall time since startTime. pause and setSpeed fold
 * the elapsed part into the base, so time already played is not rescaled.
 */
#include "core/player/playback_clock.h"

namespace quorvex::core {

long long PlaybackClock::elapsedLocked(SteadyClock::time_point wall) const {
    const long long wallUs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(wall - startTime).count() / 1000;
    return static_cast<long long>(static_cast<double>(wallUs) * speed);
}

void PlaybackClock::start(long long timeUs) {
    std::lock_guard lock(mutex);
    if (running) return;
    baseUs = timeUs;
    startTime = now();
    running = true;
}

void PlaybackClock::pause() {
    std::lock_guard lock(mutex);
    if (!running) return;
    baseUs += elapsedLocked(now());
    running = false;
}

void PlaybackClock::reset() {
    std::lock_guard lock(mutex);
    running = false;
    baseUs = 0;
}

void PlaybackClock::setSpeed(double newSpeed) {
    std::lock_guard lock(mutex);
    if (running) {
        // One reading serves both lines; two would lose the time between them. After 1 s at speed
        // 2 the base grows by 2000000.
        const auto wall = now();
        baseUs += elapsedLocked(wall);
        startTime = wall;
    }
    speed = newSpeed;
}

double PlaybackClock::getSpeed() const {
    std::lock_guard lock(mutex);
    return speed;
}

long long PlaybackClock::getTimeUs() const {
    std::lock_guard lock(mutex);
    return running ? baseUs + elapsedLocked(now()) : baseUs;
}

void PlaybackClock::setTimeUs(long long timeUs) {
    std::lock_guard lock(mutex);
    baseUs = timeUs;
    // The stretch before this call must not count towards the new base.
    if (running) startTime = now();
}

}  // namespace quorvex::core
