/*
 * Pins down the arithmetic of a video export with fixed numbers. A plan is built from start frame,
 * frame count, speed and direction, and then maps each output index to a source frame. The queue
 * tests change one encoder settings object step by step and compare frame size and queue capacity
 * at each stage, so their lines depend on the ones before.
 */
#include "app/video/video_export_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using quorvex::app::BuildVideoFramePlan;
using quorvex::core::FFmpegEncoder;

std::vector<int64_t> offsets(const quorvex::app::VideoFramePlan& plan) {
    std::vector<int64_t> out;
    for (uint64_t n = 0; n < plan.outputCount; ++n) out.push_back(plan.sourceFrame(n) - plan.startFrame);
    return out;
}

TEST(VideoFramePlan, SpeedAndReverse) {
    // Ten frames at speed 2.5 give 10 / 2.5 = 4 outputs, and output n shows offset n * 2.5 rounded
    // down, so 7.5 becomes 7.
    auto plan = BuildVideoFramePlan(100, 10, 2.5, false);
    EXPECT_EQ(plan.outputCount, 4u);
    EXPECT_EQ(offsets(plan), (std::vector<int64_t>{0, 2, 5, 7}));
    EXPECT_EQ(plan.sourceFrame(0), 100);
    // Reverse subtracts the same rounded steps from the last offset: 9 - 0, 9 - 2, 9 - 5, 9 - 7.
    plan = BuildVideoFramePlan(100, 10, 2.5, true);
    EXPECT_EQ(offsets(plan), (std::vector<int64_t>{9, 7, 4, 2}));
    // A partial last step still yields a frame: 100 / 16 = 6.25 becomes 7 outputs, the last at
    // offset 96.
    plan = BuildVideoFramePlan(0, 100, 20.0, false);  // speed 16
    EXPECT_EQ(offsets(plan), (std::vector<int64_t>{0, 16, 32, 48, 64, 80, 96}));
    plan = BuildVideoFramePlan(0, 3, 0.5, true);  // speed 1
    EXPECT_EQ(offsets(plan), (std::vector<int64_t>{2, 1, 0}));
    plan = BuildVideoFramePlan(7, 0, 1.0, false);  // no frames counts as one
    EXPECT_EQ(plan.outputCount, 1u);
    EXPECT_EQ(plan.sourceFrame(0), 7);
}

TEST(VideoFramePlan, QueueCapacityAndFrameBytes) {
    FFmpegEncoder::Settings s;
    s.codec = FFmpegEncoder::H264;
    s.width = 7680;
    s.height = 4320;
    // H.264 input takes 1.5 bytes a pixel here: 7680 * 4320 * 1.5. 512 MiB holds 10 such frames.
    EXPECT_EQ(quorvex::app::EstimateEncoderInputFrameBytes(s), 49766400u);
    EXPECT_EQ(quorvex::app::ComputeEncoderQueueCapacity(s), 10u);
    s.codec = FFmpegEncoder::H265;
    EXPECT_EQ(quorvex::app::ComputeEncoderQueueCapacity(s), 5u);
    s.force8Bit = true;
    EXPECT_EQ(quorvex::app::ComputeEncoderQueueCapacity(s), 10u);
    s.codec = FFmpegEncoder::ProRes;
    s.proresProfile = "hq";
    EXPECT_EQ(quorvex::app::ComputeEncoderQueueCapacity(s), 64u);
    s.proresProfile = "4444";
    EXPECT_EQ(quorvex::app::EstimateEncoderInputFrameBytes(s), 7680u * 4320 * 6);
    EXPECT_EQ(quorvex::app::ComputeEncoderQueueCapacity(s), 2u);  // 512 MiB / 199 MB
    // A quarter of the pixels makes a frame of about 50 MB, and here the limit is 64 frames, not
    // the 512 MiB share.
    s.width = 3840;
    s.height = 2160;
    EXPECT_EQ(quorvex::app::ComputeEncoderQueueCapacity(s), 64u);
    // One frame is now 768 MiB, more than the whole budget, yet the capacity does not fall below
    // 2.
    s.width = 16384;
    s.height = 8192;
    EXPECT_EQ(quorvex::app::ComputeEncoderQueueCapacity(s), 2u);
}

// An export's queue holds at most 64 MiB of frames, and at least one.
TEST(VideoFramePlan, ExportQueueStaysWithinItsMemory) {
    struct Case {
        FFmpegEncoder::CodecType codec;
        int width, height;
        uint64_t capacity;
    };
    // For H.264 at 1920x1080 a frame is 3110400 bytes, so 64 MiB holds 21. At 640x360 it would
    // hold 194, which the limit of 64 cuts.
    const Case cases[] = {{FFmpegEncoder::ProRes, 4608, 3072, 1},
                          {FFmpegEncoder::ProRes, 3840, 2160, 2},
                          {FFmpegEncoder::H264, 1920, 1080, 21},
                          {FFmpegEncoder::H264, 640, 360, 64},
                          {FFmpegEncoder::H264, 16384, 8192, 1}};
    for (const Case& c : cases) {
        FFmpegEncoder::Settings s;
        s.codec = c.codec;
        s.proresProfile = c.codec == FFmpegEncoder::ProRes ? "hq" : "";
        s.width = c.width;
        s.height = c.height;
        EXPECT_EQ(quorvex::app::ExportEncoderQueueCapacity(s), c.capacity) << c.width << "x" << c.height;
    }
}

TEST(VideoFramePlan, ReadbackLayouts) {
    struct Case { int code; bool encoder; int layout, depth; };
    // Code 4 appears twice because the layout also depends on the encoder flag; the unlisted code
    // 42 falls back to layout 0 but keeps 10 bits.
    const Case cases[] = {{2, true, 0, 8}, {3, true, 1, 8},  {4, true, 4, 10}, {5, true, 2, 10},
                          {6, true, 3, 10}, {7, true, 5, 10}, {4, false, 0, 8}, {42, true, 0, 10}};
    for (const Case& c : cases) {
        const auto layout = quorvex::app::ReadbackLayoutForNegotiatedFormat(c.code, c.encoder);
        EXPECT_EQ(layout.yuvFormat, c.layout) << c.code;
        EXPECT_EQ(layout.bitDepth, c.depth) << c.code;
    }
}

TEST(VideoFramePlan, IncompleteMessage) {
    // With the source path gone, the message names that cause and leaves out the counts 3 and 9.
    EXPECT_EQ(quorvex::app::BuildIncompleteExportMessage("/nonexistent/clip.txt", 3, 9),
              "Source file became unavailable during export");
}

}  // namespace
