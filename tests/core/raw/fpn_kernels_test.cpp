/*
 * Checks the column correction kernels sample by sample, with coefficients chosen so that the
 * expected value is known. correct_float_c corrects a raw sample, adds a dither value, rounds and
 * clamps to the truncated white; correct_float_intermediate stops before dither and rounding and
 * yields floats. A cell is a 2x2 block of G1, R, B and G2, and its column selects the
 * coefficients. Channel rows below the half argument use the top coefficients, the others the
 * bottom ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/raw/dither_table.h"
#include "core/raw/fpn_kernels.h"
#include "tests/core/raw/fpn_coefficient_set.h"

namespace quorvex::core {
namespace {

using test::FpnCoefficientSet;

// Prefilled into outputs to reveal samples that were not written. It lies above the white of 1023
// used here, so no corrected sample can equal it.
constexpr uint16_t kSentinel = 7777;

// Channel of pixel (row, column) in the GRBG numbering.
int channelAt(int row, int column) { return 2 * (row & 1) + (column & 1); }

TEST(CorrectFloat, RoundsHalvesToEven) {
    // One channel row, two cells: make the dithered value land exactly on x.5.
    const int width = 4;
    const int height = 2;
    // The frame has two cells, hence two dither values. The test needs the very table the kernel
    // uses, because it cancels the dither through c0.
    const auto dither = get_dither(2);
    FpnCoefficientSet set(width);
    const double raw = 10.0;
    // Per channel and cell: the exact value before rounding, and the expected sample.
    const double targets[4][2] = {{2.5, 3.5}, {0.5, 1.5}, {-0.5, 4.5}, {5.5, 6.5}};
    const uint16_t expected[4][2] = {{2, 4}, {0, 2}, {0, 4}, {6, 6}};
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 2; ++j) {
            // v = d + (raw - c0) with mu = 0, c1 = c2 = 0: all exact in double.
            set.c0(k, false)[j] = raw - targets[k][j] + (*dither)[j];
        }
    }
    std::vector<uint16_t> frame(width * height, static_cast<uint16_t>(raw));
    correct_float_c(frame.data(), frame.data(), height, width, 1, set.coeffs(), 1023.0);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            EXPECT_EQ(frame[r * width + c], expected[channelAt(r, c)][c / 2]) << r << "," << c;
        }
    }
}

TEST(CorrectFloat, ClampsToZeroAndTruncatedWhite) {
    const int width = 4;
    const int height = 2;
    FpnCoefficientSet set(width);
    for (int k = 0; k < 4; ++k) set.c0(k, false) = {-900.0, 900.0};  // +900 / -900 on the two cells
    // White 1023.5 truncates to 1023. Row 0: G1 1000 + 900 clamps to white; R 1024 is saturated
    // and comes out as white; G1 100 - 900 clamps to 0. Row 1: B 50 + 900; G2 1023 + 900 clamps;
    // B and G2 minus 900 clamp to 0.
    std::vector<uint16_t> frame = {1000, 1024, 100, 1000,   //
                                   50, 1023, 50, 500};
    correct_float_c(frame.data(), frame.data(), height, width, 1, set.coeffs(), 1023.5);
    EXPECT_EQ(frame[0], 1023);
    EXPECT_EQ(frame[1], 1023);
    EXPECT_EQ(frame[2], 0);
    // 1000 - 900 = 100 and 50 + 900 = 950 stay within the range, so dither can move them by one.
    // The clamped samples are too far outside for dither to matter and are compared exactly.
    EXPECT_NEAR(frame[3], 100, 1);
    EXPECT_NEAR(frame[4], 950, 1);
    EXPECT_EQ(frame[5], 1023);
    EXPECT_EQ(frame[6], 0);
    EXPECT_EQ(frame[7], 0);
}

TEST(CorrectFloat, SaturatedSamplesComeOutAsTruncatedWhite) {
    FpnCoefficientSet set(16);
    // An offset of 50 would bring 1023 down to about 973 if saturated samples were corrected like
    // the others.
    for (int k = 0; k < 4; ++k) set.c0(k, false).assign(8, 50.0);
    std::vector<uint16_t> frame(16 * 2, 1023);
    frame[5] = 1200;
    correct_float_c(frame.data(), frame.data(), 2, 16, 1, set.coeffs(), 1023.0);
    for (uint16_t v : frame) EXPECT_EQ(v, 1023);
}

TEST(CorrectFloat, FourSamplesOfACellShareOneDitherValue) {
    const int width = 8;
    const int height = 6;
    FpnCoefficientSet set(width);
    std::vector<uint16_t> src(width * height, 500);
    std::vector<uint16_t> dst(src.size(), kSentinel);
    // The half argument 99 lies beyond the three channel rows, so the top coefficients apply
    // throughout. They are zero, which leaves 500 plus dither as the value before rounding.
    correct_float_c(src.data(), dst.data(), height, width, 99, set.coeffs(), 1023.0);
    const auto dither = get_dither((width / 2) * (height / 2));
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            // The table is indexed by cell in row order. Pixel (3, 5) is cell row 1, cell column
            // 2, and takes entry 1 * 4 + 2 = 6.
            const double d = (*dither)[(r / 2) * (width / 2) + c / 2];
            EXPECT_EQ(dst[r * width + c], static_cast<uint16_t>(std::nearbyint(500.0 + d))) << r << "," << c;
        }
    }
}

TEST(CorrectFloat, OddEdgesAndTinyFramesAreLeftAlone) {
    FpnCoefficientSet set(6);
    for (int k = 0; k < 4; ++k) set.c0(k, false).assign(3, 100.0);
    {
        const int width = 5, height = 5;
        std::vector<uint16_t> src(width * height, 600);
        std::vector<uint16_t> dst(src.size(), kSentinel);
        // A 5x5 frame holds only 2x2 whole cells. The fifth row and column belong to no cell and
        // must keep the sentinel.
        correct_float_c(src.data(), dst.data(), height, width, 9, set.coeffs(), 1023.0);
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                const uint16_t v = dst[r * width + c];
                if (r == height - 1 || c == width - 1) {
                    EXPECT_EQ(v, kSentinel) << r << "," << c;
                } else {
                    EXPECT_NEAR(v, 500, 1) << r << "," << c;
                }
            }
        }
    }
    {
        std::vector<uint16_t> dst(6, kSentinel);
        const std::vector<uint16_t> src(6, 600);
        // With a single row or a single column there is no complete cell, so neither call may
        // write anything.
        correct_float_c(src.data(), dst.data(), 1, 6, 9, set.coeffs(), 1023.0);
        correct_float_c(src.data(), dst.data(), 6, 1, 9, set.coeffs(), 1023.0);
        for (uint16_t v : dst) EXPECT_EQ(v, kSentinel);
    }
}

TEST(CorrectFloat, ChannelRowsFromHalfUseBottomCoefficients) {
    const int width = 4;
    const int height = 6;
    FpnCoefficientSet set(width);
    for (int k = 0; k < 4; ++k) set.c0(k, true).assign(2, 200.0);
    std::vector<uint16_t> frame(width * height, 600);
    correct_float_c(frame.data(), frame.data(), height, width, 2, set.coeffs(), 1023.0);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            // The half argument is 2, so pixel rows 4 and 5, which form channel row 2, are the
            // first to use the bottom offset: 600 - 200 = 400.
            EXPECT_NEAR(frame[r * width + c], r / 2 >= 2 ? 400 : 600, 1) << r << "," << c;
        }
    }
}

TEST(CorrectFloatIntermediate, ComputesTheUnditheredValueInDouble) {
    const int width = 4;
    const int height = 5;  // an odd last row is still written here
    FpnCoefficientSet set(width);
    for (int k = 0; k < 4; ++k) {
        for (bool bottom : {false, true}) {
            set.c0(k, bottom) = {1.5 + k, -2.0 - k};
            set.c1(k, bottom) = {0.01 * (k + 1), bottom ? -0.02 : 0.03};
            set.c2(k, bottom) = {1e-4, bottom ? 2e-5 : -3e-5};
        }
        set.mu[k] = 64.0 + k;
    }
    std::vector<uint16_t> src(width * height);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(100 + 37 * i);
    // The one sample at white must come out as exactly 1023.0f, without any offset or gain
    // applied.
    src[3] = 1023;
    std::vector<float> plane(src.size(), -1.0f);
    // Taken after mu and the vectors are filled, because coeffs() copies mu into the table at the
    // time of the call.
    const auto* coeffs = set.coeffs();
    correct_float_intermediate(src.data(), plane.data(), height, width, 1, coeffs, 1023.0);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const int k = channelAt(r, c);
            // Half is 1 here, so only pixel rows 0 and 1 use the top set. The odd row 4 is channel
            // row 2 and uses the G1 and R bottom coefficients.
            const bool bottom = r / 2 >= 1;
            const int j = c / 2;
            const double raw = src[r * width + c];
            const float expected =
                raw >= 1023.0 ? 1023.0f
                              : static_cast<float>(fpn_value(raw, set.c0(k, bottom)[j], set.c1(k, bottom)[j],
                                                             set.c2(k, bottom)[j], set.mu[k]));
            // Exact equality holds only if the arithmetic is done in double and narrowed to float
            // once, at the end.
            EXPECT_EQ(plane[r * width + c], expected) << r << "," << c;
        }
    }
}

// Converting a double that does not fit the integer type is undefined in C++, so the limits and
// NaN must be settled before the cast. A white of 100000 is itself capped at 65535.
TEST(QuantizeSample, SaturatesInsteadOfOverflowing) {
    EXPECT_EQ(quantize_sample(70000.0, white_as_int(100000.0)), 65535);
    EXPECT_EQ(quantize_sample(-3.0, 1023), 0);
    EXPECT_EQ(quantize_sample(std::nan(""), 1023), 0);
    EXPECT_EQ(white_as_int(1023.9), 1023);
}

}  // namespace
}  // namespace quorvex::core
