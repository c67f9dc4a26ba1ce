// The preview's reduced mosaic against a direct computation of what it stands for: per output
// pixel and Bayer position, the power mean of that position's samples over the pixel's area,
// each sample standing for the two pixels around it in either direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/isp/preview_mosaic.h"
#include "core/utils/row_workers.h"

namespace quorvex::core {
namespace {

RawFrame rampFrame(int width, int height) {
    RawFrame frame;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    frame.stride = frame.width;
    frame.metadata.bayerPattern = BayerPattern::GRBG;
    const float black[4] = {30.0f, 34.0f, 28.0f, 32.0f};
    for (int t = 0; t < 4; ++t) frame.metadata.blackLevel[t] = black[t];
    frame.metadata.whiteLevel = 1023.0f;
    frame.data = std::make_shared<SampleBuffer>(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Fine detail on a ramp, some samples below black and some clipped.
            const int value = 10 + x * 19 + y * 7 + ((x * 5 + y * 3) % 4) * 60 + ((x + y) % 11 == 0 ? 2000 : 0);
            (*frame.data)[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(std::min(value, 1300));
        }
    }
    return frame;
}

// The overlap of [a0, a1) with [b0, b1).
double overlap(double a0, double a1, double b0, double b1) { return std::max(0.0, std::min(a1, b1) - std::max(a0, b0)); }

// The level of position (dx, dy) of output pixel (ox, oy), straight from the definition.
double expectedLevel(const RawFrame& frame, const PreviewRegion& region, int ox, int oy, int dx, int dy) {
    const double px0 = region.x0 + (region.x1 - region.x0) * ox / region.width;
    const double px1 = region.x0 + (region.x1 - region.x0) * (ox + 1) / region.width;
    const double py0 = region.y0 + (region.y1 - region.y0) * oy / region.height;
    const double py1 = region.y0 + (region.y1 - region.y0) * (oy + 1) / region.height;
    const int t = dx + 2 * dy;
    const double black = frame.metadata.blackLevel[t];
    double sum = 0.0, weight = 0.0;
    for (int qy = 0; qy < static_cast<int>(frame.height) / 2; ++qy) {
        // The sample at pixel row 2 qy + dy stands for rows 2 qy + dy - 0.5 .. + 1.5.
        const double wy = overlap(py0, py1, 2 * qy + dy - 0.5, 2 * qy + dy + 1.5);
        if (wy <= 0.0) continue;
        for (int qx = 0; qx < static_cast<int>(frame.width) / 2; ++qx) {
            const double wx = overlap(px0, px1, 2 * qx + dx - 0.5, 2 * qx + dx + 1.5);
            if (wx <= 0.0) continue;
            const double v = std::min<double>((*frame.data)[static_cast<size_t>(2 * qy + dy) * frame.width + 2 * qx + dx],
                                              frame.metadata.whiteLevel);
            sum += wx * wy * std::pow(std::max(0.0, v - black), 1.0 / 2.4);
            weight += wx * wy;
        }
    }
    return black + std::pow(sum / weight, 2.4);
}

TEST(PreviewMosaic, EachQuadIsThePowerMeanOfItsPositionOverThePixelArea) {
    const RawFrame frame = rampFrame(48, 28);
    // The whole frame by 4.8 and by 2, a part of it by 2.6 x 1.9, and one not on the pixel grid.
    const PreviewRegion regions[] = {{0, 0, 48, 28, 10, 6}, {0, 0, 48, 28, 24, 14}, {6, 2, 32, 21, 10, 10},
                                     {5.3, 3.7, 41.9, 26.2, 9, 7}};
    RowWorkers workers(2);
    for (const PreviewRegion& region : regions) {
        SCOPED_TRACE(testing::Message() << region.x0 << "," << region.y0 << " .. " << region.x1 << "," << region.y1
                                        << " on " << region.width << "x" << region.height);
        const RawFrame mosaic = reducePreviewMosaic(frame, region, nullptr);
        ASSERT_TRUE(mosaic.data);
        ASSERT_EQ(mosaic.width, 2u * region.width);
        ASSERT_EQ(mosaic.height, 2u * region.height);
        EXPECT_EQ(mosaic.frameIndex, frame.frameIndex);
        // 10-bit samples keep six fractional bits, with the levels scaled alike.
        EXPECT_EQ(mosaic.metadata.whiteLevel, 1023.0f * 64);
        EXPECT_EQ(mosaic.metadata.blackLevel[1], 34.0f * 64);
        for (int oy = 0; oy < region.height; ++oy) {
            for (int ox = 0; ox < region.width; ++ox) {
                for (int t = 0; t < 4; ++t) {
                    const int dx = t & 1, dy = t >> 1;
                    const double expected = expectedLevel(frame, region, ox, oy, dx, dy) * 64;
                    const double actual = (*mosaic.data)[static_cast<size_t>(2 * oy + dy) * mosaic.width + 2 * ox + dx];
                    ASSERT_NEAR(actual, expected, 2.0) << "pixel " << ox << "," << oy << " position " << t;
                }
            }
        }
        EXPECT_EQ(*reducePreviewMosaic(frame, region, &workers).data, *mosaic.data);
    }
}

TEST(PreviewMosaic, AFlatFrameStaysFlatAndASpareBufferIsReused) {
    RawFrame frame = rampFrame(64, 32);
    std::fill(frame.data->begin(), frame.data->end(), uint16_t{500});
    const PreviewRegion region{0, 0, 64, 32, 13, 7};
    auto spare = std::make_shared<SampleBuffer>(4 * 13 * 7, uint16_t{9});
    const SampleBuffer* spareAddress = spare.get();
    const RawFrame mosaic = reducePreviewMosaic(frame, region, nullptr, spare);
    ASSERT_EQ(mosaic.data.get(), spareAddress);
    for (uint16_t v : *mosaic.data) EXPECT_EQ(v, 500 * 64);
    // A spare of another size is left alone.
    auto small = std::make_shared<SampleBuffer>(3);
    EXPECT_NE(reducePreviewMosaic(frame, region, nullptr, small).data.get(), small.get());
}

TEST(PreviewMosaic, NothingForAnInvalidRegionOrFrame) {
    const RawFrame frame = rampFrame(16, 16);
    EXPECT_FALSE(reducePreviewMosaic(frame, PreviewRegion{0, 0, 16, 16, 0, 4}, nullptr).data);
    EXPECT_FALSE(reducePreviewMosaic(frame, PreviewRegion{8, 0, 8, 16, 4, 4}, nullptr).data);
    RawFrame empty = frame;
    empty.data.reset();
    EXPECT_FALSE(reducePreviewMosaic(empty, PreviewRegion{0, 0, 16, 16, 4, 4}, nullptr).data);
    RawFrame shortBuffer = frame;
    shortBuffer.data = std::make_shared<SampleBuffer>(16 * 15);
    EXPECT_FALSE(reducePreviewMosaic(shortBuffer, PreviewRegion{0, 0, 16, 16, 4, 4}, nullptr).data);
    EXPECT_DOUBLE_EQ((PreviewRegion{0, 0, 4608, 3072, 952, 635}.reduction()), 3072.0 / 635);
}

}  // namespace
}  // namespace quorvex::core
