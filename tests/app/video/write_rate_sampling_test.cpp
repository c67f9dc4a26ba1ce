#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/video/video_export_watch.h"
#include "app/video/video_exporter.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(WriteRateSampling, NeedsTwoSamplesOrAForcedOne) {
    quorvex::app::VideoExporter exporter;
    exporter.resetActualFpsSampling();
    EXPECT_EQ(exporter.sampleActualFps(0, true), 0.0);   // nothing written: no change
    EXPECT_EQ(exporter.sampleActualFps(10, true), 0.0);  // first sample starts the timer
    EXPECT_EQ(exporter.sampleActualFps(20, false), 0.0);  // under 2 s and not forced
    EXPECT_EQ(exporter.sampleActualFps(10, true), 0.0);   // no growth
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double rate = exporter.sampleActualFps(30, true);
    EXPECT_GT(rate, 0.0);
    EXPECT_LT(rate, 20.0 * 1000.0 / 20.0 + 1.0);
    EXPECT_EQ(exporter.sampleActualFps(30, true), rate);  // kept until the count grows
    exporter.resetActualFpsSampling();
    EXPECT_EQ(exporter.sampleActualFps(40, true), 0.0);
}

// 10 frames a second are written, and a pause of 6 s comes a second into a sample: the sample
// that ends a second after the resume spans 2 s of writing and gives 10 frames a second, so the
// remaining time right after the resume is as good as before the pause; the pause moves the
// file's and the run's start, the last progress and the last write as far.
TEST(WriteRateSampling, APauseCountsInTheRateNoMoreThanInTheClocks) {
    quorvex::app::VideoExporter exporter;
    exporter.resetActualFpsSampling();
    const Clock::time_point t = Clock::now();
    quorvex::app::VideoExportWatch watch;
    watch.fileStart = watch.exportStart = watch.lastProgressTime = watch.lastWriteTime = t;

    EXPECT_EQ(exporter.sampleActualFps(10, false, t), 0.0);
    EXPECT_EQ(exporter.sampleActualFps(30, false, t + 2s), 10.0);
    EXPECT_EQ(exporter.sampleActualFps(40, false, t + 3s), 10.0);  // a second: kept
    exporter.leavePauseOut(watch, 6s);                            // paused from 3 s to 9 s
    EXPECT_EQ(exporter.sampleActualFps(50, false, t + 10s), 10.0)
        << "20 frames over 8 s: the pause counted in the rate";

    EXPECT_EQ(watch.fileStart, t + 6s);
    EXPECT_EQ(watch.exportStart, t + 6s);
    EXPECT_EQ(watch.lastProgressTime, t + 6s);
    EXPECT_EQ(watch.lastWriteTime, t + 6s);
}

}  // namespace
