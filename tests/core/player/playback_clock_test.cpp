/*
 * Runs PlaybackClock against the real steady clock and checks the media time it reports while
 * stopped, running, paused and changing speed. The tests cannot know how long a sleep really
 * lasts, so they avoid exact values for a running clock. Lower bounds rest on sleep_for() waiting
 * at least the time asked for; upper bounds come from wall time measured around the calls or from
 * a wide allowance for scheduling delays.
 */
#include "core/player/playback_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quorvex::core {
namespace {

using namespace std::chrono_literals;

// Generous upper bound for scheduler delays on a loaded CI machine.
constexpr long long kSlackUs = 2'000'000;

// If a stopped clock counted wall time, the sleep would add at least 2000 us to the 1234.
TEST(PlaybackClockTest, StoppedClockHoldsItsTime) {
    PlaybackClock clock;
    EXPECT_EQ(clock.getTimeUs(), 0);
    EXPECT_DOUBLE_EQ(clock.getSpeed(), 1.0);
    clock.setTimeUs(1234);
    std::this_thread::sleep_for(2ms);
    EXPECT_EQ(clock.getTimeUs(), 1234);
    EXPECT_EQ(clock.getTimeUs(), 1234);
}

// Had the second start() taken effect, the time would fall back to about 0, well below 5 s.
TEST(PlaybackClockTest, StartOnRunningClockChangesNothing) {
    PlaybackClock clock;
    clock.start(5'000'000);
    clock.start(0);
    EXPECT_GE(clock.getTimeUs(), 5'000'000);
}

struct SpeedCase {
    double speed;
    long long startUs;
};

void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << "speed=" << c.speed << " start=" << c.startUs;
}

class PlaybackClockSpeedTest : public ::testing::TestWithParam<SpeedCase> {};

// Media time moves by speed x wall time, in the direction of the speed's sign.
TEST_P(PlaybackClockSpeedTest, AdvancesAtSignedSpeed) {
    const auto [speed, startUs] = GetParam();
    PlaybackClock clock;
    clock.setSpeed(speed);
    // Wall time is read before start() and again after getTimeUs(), so wallUs spans at least the
    // interval the clock measured and bounds it from above. At speed 2 the 30 ms sleep gives a
    // movement of at least 60000 us; the extra 1 absorbs truncation to whole microseconds.
    const auto wallBefore = std::chrono::steady_clock::now();
    clock.start(startUs);
    std::this_thread::sleep_for(30ms);
    const long long media = clock.getTimeUs();
    const auto wallUs = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - wallBefore)
                            .count();
    const long long moved = media - startUs;
    if (speed > 0) {
        EXPECT_GE(moved, static_cast<long long>(30'000 * speed));
        EXPECT_LE(moved, static_cast<long long>(wallUs * speed) + 1);
    } else if (speed < 0) {
        // Both comparisons turn round in reverse: at speed -4 the movement is -120000 us or lower.
        EXPECT_LE(moved, static_cast<long long>(30'000 * speed));
        EXPECT_GE(moved, static_cast<long long>(wallUs * speed) - 1);
    } else {
        EXPECT_EQ(moved, 0);
    }
    EXPECT_LT(std::llabs(moved), kSlackUs * 16);
}

INSTANTIATE_TEST_SUITE_P(Speeds, PlaybackClockSpeedTest,
                         ::testing::Values(SpeedCase{1.0, 0}, SpeedCase{2.0, 100},
                                           SpeedCase{-1.0, 2'000'000}, SpeedCase{-4.0, 2'000'000},
                                           SpeedCase{0.5, 7}, SpeedCase{0.0, 42}));

TEST(PlaybackClockTest, PauseFreezesAndResetReturnsToZeroKeepingSpeed) {
    PlaybackClock clock;
    clock.setSpeed(-2.0);
    clock.start(1'000'000);
    std::this_thread::sleep_for(5ms);
    clock.pause();
    const long long frozen = clock.getTimeUs();
    // At speed -2 the 5 ms sleep takes off at least 10000 us.
    EXPECT_LE(frozen, 1'000'000 - 10'000);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(clock.getTimeUs(), frozen);
    clock.reset();
    EXPECT_EQ(clock.getTimeUs(), 0);
    EXPECT_DOUBLE_EQ(clock.getSpeed(), -2.0);
}

TEST(PlaybackClockTest, SpeedChangeWhileRunningKeepsTimeContinuous) {
    PlaybackClock clock;
    clock.start(0);
    std::this_thread::sleep_for(10ms);
    const auto wallBefore = std::chrono::steady_clock::now();
    const long long before = clock.getTimeUs();
    // The new speed may apply only from this moment. If it also covered the 10 ms already played,
    // the time would jump from about 10 ms to 20 ms, far beyond twice the short interval measured
    // here.
    clock.setSpeed(2.0);
    const long long after = clock.getTimeUs();
    const auto wallBetween = std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - wallBefore)
                                 .count();
    EXPECT_GE(after, before);
    EXPECT_LE(after - before, 2 * wallBetween + 2);
}

TEST(PlaybackClockTest, SetTimeWhileRunningRestartsFromThatTime) {
    PlaybackClock clock;
    clock.start(0);
    std::this_thread::sleep_for(5ms);
    clock.setTimeUs(-500);
    const long long t = clock.getTimeUs();
    // The clock runs forward from -500, so it cannot read less, while the upper bound leaves room
    // for a delayed thread.
    EXPECT_GE(t, -500);
    EXPECT_LT(t, -500 + kSlackUs);
}

}  // namespace
}  // namespace quorvex::core
