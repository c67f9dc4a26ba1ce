/*
 * Covers three rules an export run relies on: how much a job weighs in the overall progress, how a
 * fatal disk error is marked and shown, and how a worker waits while paused. Weights come from the
 * job's range, format and speed unless a planned frame count is given. The marker travels inside
 * the error text and is taken out before display. The wait ends with an outcome that tells the
 * caller whether to go on.
 */
#include "app/export/exporter_run_contract.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quorvex::app;

namespace {

// The range includes both ends, so 0 to 99 is 100 frames.
ExportItem itemOf(int32_t start, int32_t end, int32_t format, float speed, uint64_t planned = 0) {
    ExportItem item;
    item.range = {start, end};
    item.formatIndex = format;
    item.uiParams.playbackSpeedFactor = speed;
    item.plannedFrames = planned;
    return item;
}

TEST(ExporterRunContract, PlannedFrameWeight) {
    EXPECT_EQ(PlannedFrameWeight(itemOf(0, 0, 1, 16.0f)), 1u);      // one frame at speed 16
    EXPECT_EQ(PlannedFrameWeight(itemOf(0, 99, 1, 3.0f)), 34u);     // video: ceil(100 / 3)
    EXPECT_EQ(PlannedFrameWeight(itemOf(0, 99, 1, 0.5f)), 100u);    // speed below 1 counts as 1
    EXPECT_EQ(PlannedFrameWeight(itemOf(0, 99, 1, 40.0f)), 7u);     // speed clamped to 16
    EXPECT_EQ(PlannedFrameWeight(itemOf(0, 99, 0, 3.0f)), 100u);    // DNG rows keep the count
    EXPECT_EQ(PlannedFrameWeight(itemOf(0, 99, 99, 3.0f)), 100u);   // invalid row
    EXPECT_EQ(PlannedFrameWeight(itemOf(0, -1, 1, 1.0f)), 1u);      // no range
    EXPECT_EQ(PlannedFrameWeight(itemOf(0, 99, 1, 3.0f, 7)), 7u);   // planned frames win
    // The widest possible range holds 2^32 frames, which needs 64-bit arithmetic. The lowest value
    // is written as a subtraction because 2147483648 does not fit an int.
    EXPECT_EQ(PlannedFrameWeight(itemOf(-2147483647 - 1, 2147483647, 0, 1.0f)), 4294967296u);
}

TEST(ExporterRunContract, FatalDiskText) {
    EXPECT_TRUE(HasFatalDiskMarker("[FATAL_DISK] Low disk space. Need 2 GB"));
    // With the marker present, the text from "Need" on is cut. Without it the text stays whole, as
    // the last check of this test shows.
    EXPECT_EQ(FatalDiskDisplayText("[FATAL_DISK] Low disk space. Need 2 GB"), "Low disk space.");
    // The marker is internal wherever it stands.
    EXPECT_EQ(FatalDiskDisplayText("DNG write failed: [FATAL_DISK] full. Need more"), "DNG write failed: full.");
    EXPECT_EQ(FatalDiskDisplayText("DNG write failed: [FATAL_DISK] DNG file write failed: No space left on device"),
              "DNG write failed: DNG file write failed: No space left on device");
    EXPECT_FALSE(HasFatalDiskMarker("Disk full. Need 2 GB"));
    EXPECT_EQ(FatalDiskDisplayText("Disk full. Need 2 GB"), "Disk full. Need 2 GB");
}

TEST(ExporterRunContract, PauseWait) {
    std::atomic<bool> cancel{false}, paused{false};
    std::mutex mutex;
    std::condition_variable cv;
    EXPECT_EQ(WaitWhilePaused(nullptr, nullptr, nullptr, nullptr), PauseWaitOutcome::Continue);
    paused = true;
    // Paused but without a mutex there is no way to wait, so the call reports that instead of
    // blocking or spinning.
    EXPECT_EQ(WaitWhilePaused(&cancel, &paused, nullptr, &cv), PauseWaitOutcome::Unavailable);
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Setting the flag under the mutex keeps the wake-up from falling between the waiter's
        // test and its sleep. paused stays true, so cancelling alone must end the wait.
        std::lock_guard<std::mutex> lock(mutex);
        cancel = true;
        cv.notify_all();
    });
    EXPECT_EQ(WaitWhilePaused(&cancel, &paused, &mutex, &cv), PauseWaitOutcome::Cancelled);
    resume.join();
}

}  // namespace
