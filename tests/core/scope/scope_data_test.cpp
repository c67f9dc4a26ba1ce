/*
 * Checks the display scopes, which build a histogram and a waveform of the R, G and B channels
 * from float or 8-bit RGBA pixels. Both entry points take pixels, width, height, stride and
 * waveform column count, and return the same record type. Stride counts array elements, four per
 * pixel, not bytes or pixels. The waveform holds channel, then column, then 256 bins, and its
 * columns are independent of the picture width. Unusable input yields an empty record instead of
 * an error.
 */
#include "core/scope/scope_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quorvex::core {
namespace {

struct FloatBinCase {
    float value;
    int bin;
};

class FloatBinning : public ::testing::TestWithParam<FloatBinCase> {};

// One pixel and one column make the red waveform index equal to the bin. Green 0 and blue 1 pin
// the two ends of the scale in each case.
TEST_P(FloatBinning, RedValueLandsInItsBin) {
    const FloatBinCase c = GetParam();
    const float pixel[4] = {c.value, 0.0f, 1.0f, 0.5f};
    const ScopeData data = computeScopeDataRgba32f(pixel, 1, 1, 4, 1);
    EXPECT_EQ(data.histogram[0][c.bin], 1u) << c.value;
    EXPECT_EQ(data.waveform[static_cast<size_t>(c.bin)], 1u);
    EXPECT_EQ(data.histogram[1][0], 1u);
    EXPECT_EQ(data.histogram[2][255], 1u);
}

// Finite values outside 0 to 1 are clamped, so 2.0 goes to bin 255. NaN and both infinities go to
// bin 0; positive infinity is therefore treated as black, not as the brightest level.
INSTANTIATE_TEST_SUITE_P(
    Values, FloatBinning,
    ::testing::Values(FloatBinCase{1.0f, 255}, FloatBinCase{0.999f, 255},
                      FloatBinCase{0.5f, 128}, FloatBinCase{0.25f, 64}, FloatBinCase{0.0f, 0},
                      FloatBinCase{-0.1f, 0}, FloatBinCase{2.0f, 255},
                      FloatBinCase{std::numeric_limits<float>::quiet_NaN(), 0},
                      FloatBinCase{std::numeric_limits<float>::infinity(), 0},
                      FloatBinCase{-std::numeric_limits<float>::infinity(), 0}));

// Each case spoils one argument of a valid 2x2 call whose rows need 2 * 4 = 8 elements, which is
// why a stride of 7 is too short.
struct InvalidCase {
    const char* name;
    bool nullPixels;
    int width, height, stride, columns;
};

class InvalidDisplayInput : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidDisplayInput, GivesTheEmptyRecord) {
    const InvalidCase c = GetParam();
    const std::vector<float> floats(64, 0.5f);
    const std::vector<uint8_t> bytes(64, 128);
    // Both formats run through the same checks, so the float and 8-bit versions must reject the
    // same arguments.
    for (const ScopeData& data :
         {computeScopeDataRgba32f(c.nullPixels ? nullptr : floats.data(), c.width, c.height,
                                  c.stride, c.columns),
          computeScopeDataRgba8(c.nullPixels ? nullptr : bytes.data(), c.width, c.height,
                                c.stride, c.columns)}) {
        EXPECT_EQ(data.columns, 0);
        EXPECT_EQ(data.rows, 0);
        EXPECT_TRUE(data.waveform.empty());
        EXPECT_EQ(data.maxWaveformCount, 0u);
        // The histogram keeps its size in the empty record, so it is checked for zeros, while the
        // waveform must have no elements.
        for (const auto& channel : data.histogram)
            for (uint32_t v : channel) ASSERT_EQ(v, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvalidDisplayInput,
    ::testing::Values(InvalidCase{"null", true, 2, 2, 8, 2}, InvalidCase{"zeroWidth", false, 0, 2, 8, 2},
                      InvalidCase{"zeroHeight", false, 2, 0, 8, 2},
                      InvalidCase{"zeroColumns", false, 2, 2, 8, 0},
                      InvalidCase{"shortStride", false, 2, 2, 7, 2},
                      InvalidCase{"negativeStride", false, 2, 2, -8, 2}),
    [](const auto& info) { return info.param.name; });

// Four pixels in a row with red levels 0, 64, 128, 255 (8-bit).
std::vector<uint8_t> rampRow() {
    // Green and blue stay constant, so pixels that share a column pile up in one bin for those
    // channels but not for red.
    std::vector<uint8_t> row;
    for (uint8_t red : {0, 64, 128, 255}) row.insert(row.end(), {red, 10, 20, 255});
    return row;
}

TEST(DisplayScopes, MoreColumnsThanPixelsLeavesGapsAndFewerShareColumns) {
    const std::vector<uint8_t> row = rampRow();
    const ScopeData wide = computeScopeDataRgba8(row.data(), 4, 1, 16, 8);
    ASSERT_EQ(wide.waveform.size(), 3u * 8 * 256);
    const auto redAt = [](const ScopeData& d, int column, int bin) {
        return d.waveform[static_cast<size_t>(column) * 256 + static_cast<size_t>(bin)];
    };
    // Pixel x goes to column floor(x * 8 / 4) = 2x; odd columns stay empty.
    EXPECT_EQ(redAt(wide, 0, 0), 1u);
    EXPECT_EQ(redAt(wide, 2, 64), 1u);
    EXPECT_EQ(redAt(wide, 4, 128), 1u);
    EXPECT_EQ(redAt(wide, 6, 255), 1u);
    for (int odd : {1, 3, 5, 7})
        for (int b = 0; b < 256; ++b) ASSERT_EQ(redAt(wide, odd, b), 0u);

    // With two columns, x * 2 / 4 sends pixels 0 and 1 to column 0 and pixels 2 and 3 to column 1.
    // The sums accept the red levels only in their own half.
    const ScopeData narrow = computeScopeDataRgba8(row.data(), 4, 1, 16, 2);
    EXPECT_EQ(redAt(narrow, 0, 0) + redAt(narrow, 0, 64), 2u);
    EXPECT_EQ(redAt(narrow, 1, 128) + redAt(narrow, 1, 255), 2u);
    // Green 10 in both columns, channel-major layout.
    EXPECT_EQ(narrow.waveform[(1 * 2 + 0) * 256 + 10], 2u);
    EXPECT_EQ(narrow.waveform[(1 * 2 + 1) * 256 + 10], 2u);
    // The peak comes from green and blue, where two pixels meet in one bin; no red bin holds more
    // than one.
    EXPECT_EQ(narrow.maxWaveformCount, 2u);
}

TEST(DisplayScopes, PaddedRowsAreSkippedAndEveryPixelCountsOnce) {
    // 2 x 3 float picture with a stride of 3 pixels; the padding holds values that must not count.
    const int width = 2, height = 3, stride = 12;
    // Padding of 0.9 would land in bin 230, which is checked to be empty below.
    std::vector<float> pixels(static_cast<size_t>(stride) * height, 0.9f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) pixels[static_cast<size_t>(y * stride + x * 4 + c)] = 0.25f;
    const ScopeData data = computeScopeDataRgba32f(pixels.data(), width, height, stride, width);
    EXPECT_EQ(data.columns, 2);
    EXPECT_EQ(data.rows, 3);
    for (int c = 0; c < 3; ++c) {
        // All 2 * 3 pixels share one level, so bin 64 holds 6.
        EXPECT_EQ(data.histogram[c][64], 6u);
        EXPECT_EQ(data.histogram[c][230], 0u);
    }
    // The peak is per waveform column, and each of the two columns collects one pixel from each of
    // the three rows.
    EXPECT_EQ(data.maxWaveformCount, 3u);
}

TEST(DisplayScopes, RecordCopiesAreIndependent) {
    const std::vector<uint8_t> row = rampRow();
    ScopeData original = computeScopeDataRgba8(row.data(), 4, 1, 16, 4);
    const ScopeData copy = original;
    // Overwrites the waveform and one histogram bin, so both must be separate storage in the copy.
    original.waveform.assign(original.waveform.size(), 7u);
    original.histogram[0][0] = 99;
    EXPECT_EQ(copy.histogram[0][0], 1u);
    EXPECT_EQ(copy.waveform[0], 1u);
}

}  // namespace
}  // namespace quorvex::core
