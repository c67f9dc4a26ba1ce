#include <gtest/gtest.h>

#include <thread>

#include "app/video/video_exporter.h"

namespace {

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

}  // namespace
