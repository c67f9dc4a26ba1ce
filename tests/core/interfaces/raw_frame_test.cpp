/*
 * Checks how raw frames share samples when copied or moved, their default metadata, and the
 * timestamp and pattern-name helpers.
 */
#include "core/interfaces/raw_frame.h"

#include <gtest/gtest.h>

using namespace quorvex::core;

TEST(RawFrame, CopiesShareSamplesAndMovesEmptyTheSource) {
    RawFrame a;
    a.data = std::make_shared<SampleBuffer>(16, 100);
    a.sourceData = a.data;
    a.width = a.height = a.stride = 4;
    RawFrame b = a;
    (*b.data)[3] = 7;
    EXPECT_EQ((*a.data)[3], 7);
    // Two frames each hold the buffer twice, as data and as sourceData.
    EXPECT_EQ(a.data.use_count(), 4);

    RawFrame c;
    c = std::move(b);
    EXPECT_FALSE(b.data);
    EXPECT_FALSE(b.sourceData);
    // Moving empties the pointers but leaves plain numbers in the source.
    EXPECT_EQ(b.width, 4u);
    EXPECT_EQ(c.data, a.data);
}

TEST(RawFrame, DefaultsAndTimestamps) {
    RawFrame f;
    EXPECT_EQ(f.metadata.whiteLevel, 1023.0f);
    EXPECT_EQ(f.metadata.blackLevel[2], 32.0f);
    EXPECT_EQ(f.metadata.wbGains[1], 2.7840884f);
    EXPECT_EQ(f.metadata.bayerPattern, BayerPattern::Unknown);
    EXPECT_EQ(f.metadata.colorTemperature, 6500u);
    EXPECT_EQ(f.metadata.bitDepth, 10);
    EXPECT_EQ(f.metadata.iso, 0);
    EXPECT_EQ(frameTimestampUs(0, 24), 0);
    // 1,000,000 / 24 is 41666.67, and the fraction is dropped.
    EXPECT_EQ(frameTimestampUs(1, 24), 41666);
    EXPECT_EQ(frameTimestampUs(48, 24), 2000000);
    // A zero frame rate gives 0 instead of a division.
    EXPECT_EQ(frameTimestampUs(48, 0), 0);
    EXPECT_EQ(bayerPatternFromText("GBRG"), BayerPattern::GBRG);
    EXPECT_EQ(bayerPatternFromText("grbg"), BayerPattern::Unknown);
}
