/*
 * Checks the integer half-field servo from its quantiser up to the whole call. The first tests
 * drive quantize_row and quantize_window directly: fractional corrections become int16 steps whose
 * running sum follows the exact sum, with a starting phase per row. The later ones build a Bayer
 * frame with a known step between its halves, run field_stream_servo_c and compare samples.
 * Channel rows are half the pixel rows, so 192 pixel rows put the boundary H at channel row 48.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "core/raw/field_servo_integer.h"
#include "tests/core/raw/synthetic_bayer.h"

namespace quorvex::core {
namespace {

using test::SyntheticBayer;

// A constant 0.25 exposes any loss in carrying the remainder from column to column: rounding each
// value alone would give 0 everywhere. The prefill of 99 makes an unwritten element fail the
// 0-or-1 check.
TEST(IntegerServoQuantization, QuarterValuesAddUpAcrossTheRow) {
    for (int n : {30, 32, 61}) {
        for (uint32_t row : {0u, 7u, 768u}) {
            const double phase = window_row_phase(row, 1);
            ASSERT_GE(phase, 0.0);
            ASSERT_LT(phase, 1.0);
            const std::vector<double> values(static_cast<size_t>(n), 0.25);
            std::vector<int16_t> q(static_cast<size_t>(n), 99);
            quantize_row(values.data(), n, 3, phase, q.data());
            for (int16_t v : q) ASSERT_TRUE(v == 0 || v == 1);
            // For n = 30 the exact sum is 7.5, so the row adds up to 7 with a phase below 0.5 and
            // to 8 otherwise. For n = 32 it is 8 with every phase, since the phase stays below 1.
            EXPECT_EQ(std::accumulate(q.begin(), q.end(), 0), static_cast<int>(std::floor(n / 4.0 + phase)));
        }
    }
}

TEST(IntegerServoQuantization, FractionBitsRoundTheValuesFirst) {
    // 0.3 at one fraction bit rounds to 0.5; below one bit the values round to integers.
    const std::vector<double> values(8, 0.3);
    std::vector<int16_t> q(8);
    quantize_row(values.data(), 8, 1, 0.0, q.data());
    // Eight values of 0.5 add up to 4. Carrying the unrounded 0.3 would reach only 2.4 and give 2,
    // so the total tells whether rounding comes before the accumulation.
    EXPECT_EQ(std::accumulate(q.begin(), q.end(), 0), 4);
    quantize_row(values.data(), 8, 0, 0.0, q.data());
    EXPECT_EQ(std::accumulate(q.begin(), q.end(), 0), 0);
}

// The results must stop at the two ends of int16_t, because a plain narrowing of 1e9 would wrap to
// an unrelated correction.
TEST(IntegerServoQuantization, SaturatesHugeCorrections) {
    const std::vector<double> values = {1e9, -1e9};
    std::vector<int16_t> q(2);
    quantize_row(values.data(), 2, 3, 0.0, q.data());
    EXPECT_EQ(q[0], 32767);
    EXPECT_EQ(q[1], -32768);
}

TEST(IntegerServoQuantization, WindowRowsAboveTheBoundaryStayZero) {
    const std::vector<double> values(16, 1.7);
    // The window covers rows 10 to 15 and its boundary is row 13, so rows 10 to 12 stay zero and
    // rows 13 to 15 carry values. The last argument, 18, must reach window_row_phase unchanged, or
    // the rows would not match the expected ones built below.
    const QuantizedWindow window = quantize_window(values, 10, 6, 13, 3, 18);
    EXPECT_EQ(window.firstRow, 10);
    EXPECT_EQ(window.rowCount, 6);
    EXPECT_EQ(window.columns, 16);
    for (int i = 0; i < 6; ++i) {
        std::vector<int16_t> expected(16, 0);
        if (10 + i >= 13) quantize_row(values.data(), 16, 3, window_row_phase(10 + i, 18), expected.data());
        const std::vector<int16_t> row(window.values.begin() + i * 16, window.values.begin() + (i + 1) * 16);
        EXPECT_EQ(row, expected) << "window row " << i;
    }
    // Each row gets its own phase.
    EXPECT_NE(window_row_phase(13, 18), window_row_phase(14, 18));
    // Rows with equal phases would round up in the same columns and show as vertical stripes, so
    // neighbouring rows need different ones.
    EXPECT_NE(application_row_phase(49, 1), application_row_phase(50, 1));
}

TEST(IntegerServo, RemovesAnIntegerStepExactly) {
    SyntheticBayer frame(64, 192, 400.0);
    // With a step of -6, G1 and R lie 6 below the level in the lower half and B and G2 lie 6 above
    // it. An integer step leaves no fraction to spread, which is why the result can be compared
    // exactly with 400.
    frame.addHalfFieldStep(-6.0);
    const std::vector<uint16_t> src = frame.samples();
    std::vector<uint16_t> dst(src.size());
    FieldServoDebug_t debug;
    ASSERT_EQ(field_stream_servo_c(src.data(), dst.data(), 192, 64, 1023, nullptr, &debug), 0);
    for (size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(dst[i], 400) << i;
    EXPECT_EQ(debug.status, 0);
    EXPECT_EQ(debug.zones, 8);
    EXPECT_EQ(debug.windowRows, 4);
}

TEST(IntegerServo, BoundaryRowsShareOnePatternAndLaterRowsVary) {
    const int width = 128, height = 192, H = 48;
    SyntheticBayer frame(width, height, 400.0);
    frame.addHalfFieldStep(-2.0);
    // Every other column pair steps one more, so the zone estimate is fractional (about -2.5).
    for (int r = 0; r < height; ++r) {
        const int i = r / 2;
        for (int c = 0; c < width; ++c) {
            // Half of the channel columns keep the step of -2 and the other half get -3, so their
            // mean is -2.5.
            if ((c / 2) % 2 == 0) continue;
            if ((r & 1) == 0 && i >= H + 1) frame.at(r, c) -= 1.0;
            if ((r & 1) == 1 && i >= H - 1) frame.at(r, c) += 1.0;
        }
    }
    const std::vector<uint16_t> src = frame.samples();
    // The call runs in place on a copy, and src keeps the input so that the applied correction can
    // be read back as a difference.
    std::vector<uint16_t> dst = src;
    ASSERT_EQ(field_stream_servo_c(dst.data(), dst.data(), height, width, 1023, nullptr, nullptr), 0);
    // B sits on odd pixel rows and even columns, so channel row i is pixel row 2 * i + 1. The
    // result is the signed change of each B sample in that row.
    auto correctionOfB = [&](int channelRow) {
        std::vector<int> out;
        for (int c = 0; c < width; c += 2) {
            const size_t at = static_cast<size_t>(2 * channelRow + 1) * width + c;
            out.push_back(dst[at] - src[at]);
        }
        return out;
    };
    // B is already corrected in channel row H - 1. That row and H must use the same mix of steps,
    // while from H + 1 on each row has its own phase and the mix moves to other columns.
    EXPECT_EQ(correctionOfB(H - 1), correctionOfB(H));
    EXPECT_NE(correctionOfB(H + 1), correctionOfB(H + 2));
    const std::vector<int> boundary = correctionOfB(H - 1);
    // B is lowered by about 2.5 in a mix of 2 and 3.
    EXPECT_NE(std::count(boundary.begin(), boundary.end(), -2), 0);
    EXPECT_NE(std::count(boundary.begin(), boundary.end(), -3), 0);
    EXPECT_EQ(std::count(boundary.begin(), boundary.end(), -2) + std::count(boundary.begin(), boundary.end(), -3),
              static_cast<long>(boundary.size()));
    // Above the boundary rows nothing changes; G1 and R start at H + 1.
    for (int r = 0; r < 2 * (H - 1) + 1; ++r) {
        for (int c = 0; c < width; ++c) ASSERT_EQ(dst[r * width + c], src[r * width + c]) << r << "," << c;
    }
    // Pixel row 96 holds G1 and R of channel row H, which still lies above their first corrected
    // row.
    for (int c = 0; c < width; ++c) EXPECT_EQ(dst[2 * H * width + c], src[2 * H * width + c]);
}

TEST(IntegerServo, ProtectsSaturationAndStaysInRange) {
    // A step of -10: G1 and R are raised by 10 from channel row H + 1, B and G2 lowered.
    SyntheticBayer frame(64, 192, 400.0);
    frame.addHalfFieldStep(-10.0);
    std::vector<uint16_t> src = frame.samples();
    const size_t row120 = static_cast<size_t>(120) * 64;  // G1/R, channel row 60
    const size_t row121 = static_cast<size_t>(121) * 64;  // B/G2, channel row 60
    src[row120 + 10] = 1009;  // G1 below white - saturationMargin: raised, clamped to white
    src[row120 + 14] = 1010;  // G1 at white - saturationMargin: untouched
    src[row121 + 11] = 5;     // G2 lowered below zero: clamped to 0
    src[row121 + 12] = 1020;  // B above white: untouched
    std::vector<uint16_t> dst(src.size());
    // White is 1018 here and the protected range starts 8 below it, at 1010. 1009 + 10 = 1019
    // therefore clamps to 1018, while 1010 is left alone although it would also fit after
    // clamping.
    ASSERT_EQ(field_stream_servo_c(src.data(), dst.data(), 192, 64, 1018, nullptr, nullptr), 0);
    EXPECT_EQ(dst[row120 + 10], 1018);
    EXPECT_EQ(dst[row120 + 14], 1010);
    EXPECT_EQ(dst[row121 + 11], 0);
    EXPECT_EQ(dst[row121 + 12], 1020);
    // The ordinary neighbours must still come out at exactly 400, so the four planted samples may
    // not shift the estimated correction.
    EXPECT_EQ(dst[row120 + 12], 400);  // an ordinary G1 is corrected
    EXPECT_EQ(dst[row121 + 13], 400);  // an ordinary G2 too
}

TEST(IntegerServo, DisabledCopiesAndNullConfigMatchesDefaults) {
    SyntheticBayer frame(64, 192, 400.0);
    frame.addHalfFieldStep(-3.0);
    // One sample off the pattern makes the frame irregular, so the copy below has to carry real
    // content.
    frame.at(150, 7) = 380.0;
    const std::vector<uint16_t> src = frame.samples();
    FieldServoConfig_t config = field_servo_default_config_c();
    config.enabled = 0;
    std::vector<uint16_t> dst(src.size(), 0);
    ASSERT_EQ(field_stream_servo_c(src.data(), dst.data(), 192, 64, 1023, &config, nullptr), 0);
    EXPECT_EQ(dst, src);

    std::vector<uint16_t> withNull(src.size());
    std::vector<uint16_t> withDefaults(src.size());
    const FieldServoConfig_t defaults = field_servo_default_config_c();
    ASSERT_EQ(field_stream_servo_c(src.data(), withNull.data(), 192, 64, 1023, nullptr, nullptr), 0);
    ASSERT_EQ(field_stream_servo_c(src.data(), withDefaults.data(), 192, 64, 1023, &defaults, nullptr), 0);
    EXPECT_EQ(withNull, withDefaults);
    // Without this check the two equal results could both be untouched copies of the input.
    EXPECT_NE(withNull, src);
}

TEST(IntegerServo, RefusesBadArguments) {
    std::vector<uint16_t> frame(64 * 64, 400);
    FieldServoConfig_t badZones = field_servo_default_config_c();
    badZones.zones = 0;
    FieldServoConfig_t badWindow = field_servo_default_config_c();
    badWindow.maxHalfWindow = 1;
    FieldServoConfig_t nanPolarity = field_servo_default_config_c();
    nanPolarity.polarity = std::nan("");
    for (const FieldServoConfig_t* config : {&badZones, &badWindow, &nanPolarity}) {
        FieldServoDebug_t debug;
        // The fill pattern shows that a refused call still writes the status instead of leaving
        // the caller's bytes.
        std::memset(&debug, 0x5a, sizeof(debug));
        EXPECT_EQ(field_stream_servo_c(frame.data(), frame.data(), 64, 64, 1023, config, &debug), -1);
        EXPECT_EQ(debug.status, -1);
    }
    // A height of 62 is not a multiple of four, so the frame has no whole channel row at its
    // quarter height.
    EXPECT_EQ(field_stream_servo_c(frame.data(), frame.data(), 62, 64, 1023, nullptr, nullptr), -1);
    EXPECT_EQ(field_stream_servo_c(nullptr, frame.data(), 64, 64, 1023, nullptr, nullptr), -1);
}

}  // namespace
}  // namespace quorvex::core
