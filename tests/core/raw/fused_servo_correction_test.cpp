/*
 * Tests the combined correction, which removes column offsets, estimates and removes the step
 * between the two field halves, and dithers to integers in one call. An optional precheck looks
 * for the step first and bypasses the servo if there is none, leaving plain FPN output. A
 * workspace can keep the float plane between calls, and the prepare call returns only the servo
 * rows. The strongest tests rebuild the result from the separate kernels, or share the rows among
 * workers, and demand identical samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/raw/dither_table.h"
#include "core/raw/field_servo_float.h"
#include "core/raw/fpn_kernels.h"
#include "core/raw/fused_servo_correction.h"
#include "core/raw/servo_precheck.h"
#include "core/utils/row_workers.h"
#include "tests/core/raw/fpn_coefficient_set.h"
#include "tests/core/raw/synthetic_bayer.h"
#include "tests/support/temp_dir.h"

namespace quorvex::core {
namespace {

using test::FpnCoefficientSet;
using test::ScopedEnv;
using test::SyntheticBayer;

// A deterministic column pattern per channel, in code values.
double columnOffset(int channel, int column) { return static_cast<double>((column * 37 + channel * 11) % 13) - 6.0; }

TEST(FusedServoCorrection, ValidatesGeometry) {
    // Wide enough for the largest case; narrower frames use the leading columns.
    FpnCoefficientSet set(4096);
    struct Case {
        int height, width, half;
        int expected;
    };
    // The half argument has to be a quarter of the pixel height: 3072 / 4 = 768 is accepted and
    // 767 is not. The 16x16 frame with half 4 is also accepted, while 12 rows are refused even
    // though 3 is their exact quarter.
    const Case cases[] = {{3072, 4096, 768, 0}, {3072, 4096, 767, -1}, {3072, 4094, 768, -1},
                          {12, 4096, 3, -1},    {18, 4096, 4, -1},      {16, 16, 4, 0}};
    for (const Case& c : cases) {
        std::vector<uint16_t> src(static_cast<size_t>(c.width) * c.height, 300);
        std::vector<uint16_t> dst(src.size(), 7);
        // The nonzero start values show that the call resets the timing itself, also when it
        // refuses the frame.
        HalfFieldServoTiming timing{1, 2, 3, 4, 5};
        const int code = correct_float_servo_with_workspace_c(src.data(), dst.data(), c.height, c.width, c.half,
                                                              set.coeffs(), 1023.0, nullptr, nullptr, nullptr,
                                                              &timing);
        EXPECT_EQ(code, c.expected) << c.height << "x" << c.width << " half " << c.half;
        // The total reads zero after successful calls too, so it must not be taken for the sum of
        // the stages.
        EXPECT_EQ(timing.totalMs, 0.0);
        if (code != 0) {
            // A refused call must leave the output as it was.
            EXPECT_EQ(dst[0], 7);
            EXPECT_EQ(timing.precheckMs + timing.fpnMs + timing.servoMs + timing.quantizationMs, 0.0);
        }
    }
    std::vector<uint16_t> frame(16 * 16, 300);
    // Source, destination and coefficients are each required, so one is missing at a time.
    EXPECT_EQ(correct_float_servo_c(nullptr, frame.data(), 16, 16, 4, set.coeffs(), 1023.0, nullptr, nullptr), -1);
    EXPECT_EQ(correct_float_servo_c(frame.data(), nullptr, 16, 16, 4, set.coeffs(), 1023.0, nullptr, nullptr), -1);
    EXPECT_EQ(correct_float_servo_c(frame.data(), frame.data(), 16, 16, 4, nullptr, 1023.0, nullptr, nullptr), -1);
}

TEST(FusedServoCorrection, DisabledConfigurationIsPlainFpn) {
    SyntheticBayer frame(64, 192, 400.0);
    frame.addColumnOffsets(columnOffset);
    // The step is present in the frame, so equality with plain FPN below shows that the servo was
    // really skipped.
    frame.addHalfFieldStep(-6.0);
    const std::vector<uint16_t> src = frame.samples();
    FpnCoefficientSet set(64);
    std::vector<uint16_t> expected(src.size());
    correct_float_c(src.data(), expected.data(), 192, 64, 48, set.coeffs(), 1023.0);
    FieldServoConfig_t config = field_servo_default_config_c();
    config.enabled = 0;
    FieldServoDebug_t debug;
    // Poisoned so that the zeros expected afterwards can only come from the call.
    std::memset(&debug, 0x5a, sizeof(debug));
    std::vector<uint16_t> dst(src.size());
    ASSERT_EQ(correct_float_servo_c(src.data(), dst.data(), 192, 64, 48, set.coeffs(), 1023.0, &config, &debug), 0);
    EXPECT_EQ(dst, expected);
    EXPECT_EQ(debug.status, 0);
    EXPECT_EQ(debug.zones, 0);
}

// The end-to-end case: known column offsets plus a half-field step come out flat.
TEST(FusedServoCorrection, ColumnOffsetsAndHalfFieldStepComeOutFlatWithinDither) {
    const int width = 128, height = 192;
    SyntheticBayer frame(width, height, 400.0);
    frame.addColumnOffsets(columnOffset);
    frame.addHalfFieldStep(-6.0);
    const std::vector<uint16_t> src = frame.samples();
    FpnCoefficientSet set(width);
    for (int k = 0; k < 4; ++k) {
        // A nonzero mu must cancel: it is subtracted with c0 and added back after the gain. With
        // c1 and c2 at zero, only raw - c0 remains.
        set.mu[k] = 32.0 + k;
        for (int j = 0; j < width / 2; ++j) {
            // Both halves get the same offsets, so the coefficients cannot hide the half-field
            // step and the servo has to remove it.
            set.c0(k, false)[j] = columnOffset(k, j);
            set.c0(k, true)[j] = columnOffset(k, j);
        }
    }
    // FPN alone removes the columns but leaves the step.
    std::vector<uint16_t> fpnOnly(src.size());
    correct_float_c(src.data(), fpnOnly.data(), height, width, height / 4, set.coeffs(), 1023.0);
    // Pixel row 160 is a G1/R row in the lower half, where the step leaves 400 - 6 = 394.
    EXPECT_NEAR(fpnOnly[static_cast<size_t>(2 * 80) * width], 394, 1);

    std::vector<uint16_t> dst(src.size());
    FieldServoDebug_t debug;
    HalfFieldServoTiming timing;
    CorrectFloatWorkspace_t workspace;
    correct_float_workspace_init(&workspace);
    ASSERT_EQ(correct_float_servo_with_workspace_c(src.data(), dst.data(), height, width, height / 4, set.coeffs(),
                                                   1023.0, nullptr, &debug, &workspace, &timing),
              0);
    EXPECT_EQ(debug.status, 0);
    EXPECT_GT(debug.precheckMaxStep, 5.0);  // the precheck saw the step and did not bypass
    for (size_t i = 0; i < dst.size(); ++i) ASSERT_NEAR(dst[i], 400, 1) << "sample " << i;
    EXPECT_GT(timing.fpnMs + timing.servoMs + timing.quantizationMs, 0.0);
    EXPECT_EQ(timing.totalMs, 0.0);

    // In place with the same workspace gives the same frame.
    std::vector<uint16_t> inPlace = src;
    ASSERT_EQ(correct_float_servo_with_workspace_c(inPlace.data(), inPlace.data(), height, width, height / 4,
                                                   set.coeffs(), 1023.0, nullptr, nullptr, &workspace, nullptr),
              0);
    EXPECT_EQ(inPlace, dst);
    // Reset gives up the buffer and returns the structure to its empty state, so it can be called
    // again without harm.
    correct_float_workspace_reset(&workspace);
    EXPECT_EQ(workspace.data, nullptr);
    EXPECT_EQ(workspace.capacity, 0u);
}

TEST(FusedServoCorrection, WorkspaceGrowsOnceAndNeverShrinks) {
    FpnCoefficientSet set(64);
    CorrectFloatWorkspace_t workspace;
    correct_float_workspace_init(&workspace);
    FieldServoConfig_t force = field_servo_default_config_c();
    // The uniform frame would otherwise be bypassed by the precheck, and the plane whose
    // allocation is examined here would not be needed.
    force.precheck = 0;
    std::vector<uint16_t> big(64 * 192, 400);
    ASSERT_EQ(correct_float_servo_with_workspace_c(big.data(), big.data(), 192, 64, 48, set.coeffs(), 1023.0, &force,
                                                   nullptr, &workspace, nullptr),
              0);
    const float* buffer = workspace.data;
    // The capacity counts float samples, not bytes: one for each of the 64 * 192 = 12288 pixels.
    EXPECT_EQ(workspace.capacity, 64u * 192u);
    ASSERT_EQ(correct_float_servo_with_workspace_c(big.data(), big.data(), 192, 64, 48, set.coeffs(), 1023.0, &force,
                                                   nullptr, &workspace, nullptr),
              0);
    EXPECT_EQ(workspace.data, buffer);
    std::vector<uint16_t> small(32 * 32, 400);
    ASSERT_EQ(correct_float_servo_with_workspace_c(small.data(), small.data(), 32, 32, 8, set.coeffs(), 1023.0,
                                                   &force, nullptr, &workspace, nullptr),
              0);
    // 32 * 32 = 1024 samples fit into the existing buffer, so both the address and the capacity
    // must stay. A frame stream with changing sizes then avoids repeated allocation.
    EXPECT_EQ(workspace.data, buffer);
    EXPECT_EQ(workspace.capacity, 64u * 192u);
    correct_float_workspace_reset(&workspace);
    // Null is accepted by both functions, so cleanup code need not test for it.
    correct_float_workspace_reset(nullptr);
    correct_float_workspace_init(nullptr);
}

TEST(FusedServoCorrection, WorkspaceWithoutABufferFallsBackToAPrivatePlane) {
    FpnCoefficientSet set(64);
    SyntheticBayer frame(64, 192, 400.0);
    frame.addHalfFieldStep(-6.0);
    const std::vector<uint16_t> src = frame.samples();
    FieldServoConfig_t force = field_servo_default_config_c();
    force.precheck = 0;
    std::vector<uint16_t> expected(src.size());
    ASSERT_EQ(correct_float_servo_c(src.data(), expected.data(), 192, 64, 48, set.coeffs(), 1023.0, &force, nullptr), 0);
    // The capacity claims 1048576 samples, far more than the 12288 needed, but there is no buffer
    // behind it. Deciding by capacity alone would write through a null pointer.
    CorrectFloatWorkspace_t inconsistent{nullptr, 1u << 20};
    std::vector<uint16_t> dst(src.size());
    ASSERT_EQ(correct_float_servo_with_workspace_c(src.data(), dst.data(), 192, 64, 48, set.coeffs(), 1023.0, &force,
                                                   nullptr, &inconsistent, nullptr),
              0);
    EXPECT_EQ(dst, expected);
    // The caller's structure stays exactly as it was passed, so the private plane does not leak
    // into it.
    EXPECT_EQ(inconsistent.data, nullptr);
    EXPECT_EQ(inconsistent.capacity, 1u << 20);
}

TEST(ServoPrecheck, UniformGreyFrameIsBypassed) {
    // Removes the variable for this test, so a stride set in the surrounding environment cannot
    // change which samples are examined.
    ScopedEnv stride("QUORVEX_RAW_SERVO_PRECHECK_STRIDE", nullptr);
    FpnCoefficientSet set(64);
    const std::vector<uint16_t> src(64 * 192, 400);
    const FieldServoConfig_t config = field_servo_default_config_c();
    const ServoPrecheckResult result = servo_precheck(src.data(), 192, 64, 48, set.coeffs(), 1023.0, config);
    EXPECT_EQ(result.stripeCount, 8);
    EXPECT_EQ(result.maxStep, 0.0);
    EXPECT_EQ(result.brightFraction, 0.0);
    EXPECT_NEAR(result.score, 0.0, 1e-12);
    EXPECT_TRUE(result.bypass);
    // The steps of the single stripes are checked as well, since maxStep ignores one polarity and
    // could be zero although a stripe is not flat.
    for (double step : result.stripeSteps) EXPECT_NEAR(step, 0.0, 1e-9);

    // The fused call then reports the bypass and writes plain FPN.
    FieldServoDebug_t debug;
    std::vector<uint16_t> dst(src.size());
    std::vector<uint16_t> expected(src.size());
    correct_float_c(src.data(), expected.data(), 192, 64, 48, set.coeffs(), 1023.0);
    ASSERT_EQ(correct_float_servo_c(src.data(), dst.data(), 192, 64, 48, set.coeffs(), 1023.0, nullptr, &debug), 0);
    EXPECT_EQ(dst, expected);
    // Status 1 marks a successful call whose servo was bypassed. A disabled servo reports 0
    // instead, as a completed correction does.
    EXPECT_EQ(debug.status, 1);
    EXPECT_EQ(debug.zones, 8);
    // The window height is filled in here even though the servo did not run, unlike in the prepare
    // call, which leaves it at zero.
    EXPECT_EQ(debug.windowRows, 2 * servo_precheck_half_window(192, 16));
}

TEST(ServoPrecheck, SaturatedFrameHasNoValidStripeAndIsNeverBypassed) {
    FpnCoefficientSet set(64);
    const std::vector<uint16_t> src(64 * 192, 1023);
    const ServoPrecheckResult result =
        servo_precheck(src.data(), 192, 64, 48, set.coeffs(), 1023.0, field_servo_default_config_c());
    EXPECT_DOUBLE_EQ(result.brightFraction, 1.0);
    EXPECT_DOUBLE_EQ(result.score, 0.35);
    // Saturated stripes say nothing about a step. Failing to measure one must not be read as a
    // flat frame, so the full servo still has to run.
    EXPECT_FALSE(result.bypass);
}

TEST(ServoPrecheck, OnlyTheExpectedPolarityRaisesMaxStep) {
    FpnCoefficientSet set(64);
    for (double step : {-6.0, 6.0}) {
        SyntheticBayer frame(64, 192, 400.0);
        frame.addHalfFieldStep(step);
        const std::vector<uint16_t> src = frame.samples();
        const ServoPrecheckResult result =
            servo_precheck(src.data(), 192, 64, 48, set.coeffs(), 1023.0, field_servo_default_config_c());
        EXPECT_NEAR(result.stripeSteps[0], step, 1e-9);
        // The sign is turned for the default polarity: a step of -6 gives a maxStep of 6, while +6
        // gives 0 and so allows the bypass. The stripe steps keep their own sign in both cases.
        EXPECT_NEAR(result.maxStep, step < 0 ? 6.0 : 0.0, 1e-9);
        EXPECT_EQ(result.bypass, step > 0);
    }
}

TEST(ServoPrecheck, StrideFromEnvironment) {
    struct Case {
        const char* value;
        int stride;
    };
    // Text without a leading number falls back to 4, and trailing characters are ignored, so "3x"
    // gives 3. Numbers are limited to 1 through 16, which turns -5 into 1 and 99 into 16.
    const Case cases[] = {{nullptr, 4}, {"", 4}, {"abc", 4}, {"0", 1}, {"-5", 1}, {"7", 7}, {"99", 16}, {"3x", 3}};
    for (const Case& c : cases) {
        ScopedEnv env("QUORVEX_RAW_SERVO_PRECHECK_STRIDE", c.value);
        EXPECT_EQ(servo_precheck_stride(), c.stride) << (c.value ? c.value : "(unset)");
    }
}

TEST(ServoRowPreparation, ReturnsRowsAndLeavesTheFrame) {
    SyntheticBayer frame(64, 192, 400.0);
    frame.addHalfFieldStep(-6.0);
    const std::vector<uint16_t> src = frame.samples();
    FpnCoefficientSet set(64);
    // One value per channel column, 64 / 2 = 32. The caller owns both buffers and states their
    // length in the structure.
    std::vector<double> g(32), rb(32);
    ServoRows_t rows{g.data(), rb.data(), 32, 0, {0, 0, 0, 0}, 0.0};
    int bypassed = -1;
    HalfFieldServoTiming timing{1, 1, 1, 1, 1};
    ASSERT_EQ(correct_float_servo_prepare_with_workspace_c(src.data(), 192, 64, 48, set.coeffs(), nullptr, 1023.0,
                                                           nullptr, nullptr, &rows, &bypassed, &timing),
              0);
    EXPECT_EQ(bypassed, 0);
    EXPECT_EQ(rows.rowCount, 32);
    // Index 0 is G1, whose correction starts one channel row below the boundary at 48.
    EXPECT_EQ(rows.firstCorrectedChannelRow[0], 49);
    // The rows hold the measured step with its sign, not the correction to be added. The tolerance
    // covers the float arithmetic of the estimate.
    EXPECT_NEAR(g[5], -6.0, 1e-3);
    EXPECT_NEAR(rb[30], -6.0, 1e-3);

    // Disabled: no rows, reported as bypassed.
    FieldServoConfig_t disabled = field_servo_default_config_c();
    disabled.enabled = 0;
    // The same rows structure is passed again with a row count of 32 from the first call, so the
    // zeros below show that the old result is cleared.
    ASSERT_EQ(correct_float_servo_prepare_with_workspace_c(src.data(), 192, 64, 48, set.coeffs(), &disabled, 1023.0,
                                                           nullptr, nullptr, &rows, &bypassed, nullptr),
              0);
    EXPECT_EQ(bypassed, 1);
    EXPECT_EQ(rows.rowCount, 0);
    EXPECT_EQ(rows.firstCorrectedChannelRow[3], 0);

    // Missing row buffers or a half off the centre are refused.
    ServoRows_t noBuffers{nullptr, rb.data(), 32, 0, {0, 0, 0, 0}, 0.0};
    EXPECT_EQ(correct_float_servo_prepare_with_workspace_c(src.data(), 192, 64, 48, set.coeffs(), nullptr, 1023.0,
                                                           nullptr, nullptr, &noBuffers, &bypassed, nullptr),
              -1);
    // The flag was 1 after the disabled call. A refusal must reset it, so that a caller does not
    // mistake an error for a bypass.
    EXPECT_EQ(bypassed, 0);
    // 47 is not a quarter of 192. The bypass flag is null here, which shows that it is optional.
    EXPECT_EQ(correct_float_servo_prepare_with_workspace_c(src.data(), 192, 64, 47, set.coeffs(), nullptr, 1023.0,
                                                           nullptr, nullptr, &rows, nullptr, nullptr),
              -1);
}

TEST(ServoRowPreparation, PrecheckBypassLeavesRowsAndWindowHeightZero) {
    const std::vector<uint16_t> src(64 * 192, 400);
    FpnCoefficientSet set(64);
    // The value 5 is a marker: after a bypass the row buffers must be untouched, so callers have
    // to look at the flag before they use them.
    std::vector<double> g(32, 5.0), rb(32, 5.0);
    ServoRows_t rows{g.data(), rb.data(), 32, 0, {0, 0, 0, 0}, 0.0};
    int bypassed = 0;
    FieldServoDebug_t debug;
    ASSERT_EQ(correct_float_servo_prepare_with_workspace_c(src.data(), 192, 64, 48, set.coeffs(), nullptr, 1023.0,
                                                           &debug, nullptr, &rows, &bypassed, nullptr),
              0);
    EXPECT_EQ(bypassed, 1);
    EXPECT_EQ(debug.status, 1);
    EXPECT_EQ(debug.windowRows, 0);
    EXPECT_EQ(g[0], 5.0);
}

}  // namespace
}  // namespace quorvex::core

namespace quorvex::core {
namespace {

// The fused pass must equal the literal three steps: the FPN plane, the servo on the plane, one
// dithered quantisation (here with the library's own rounding call).
TEST(FusedServoCorrection, EqualsTheThreeStepComposition) {
    const int width = 96, height = 128;
    SyntheticBayer frame(width, height, 0.0);
    uint32_t state = 99;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            state = state * 1664525u + 1013904223u;
            // A ramp with noise from 0 to 31 and sparse spikes of 900. The ramp stays well below
            // the white of 1000 and the spikes go above it, so both the corrected and the
            // saturated branch are taken. This assignment replaces the whole sample, so the step
            // and the offsets can only be added afterwards.
            frame.at(r, c) = 150.0 + 3.0 * c + (state >> 27) + ((r * 7 + c) % 97 == 0 ? 900.0 : 0.0);
        }
    }
    frame.addHalfFieldStep(-4.0);
    frame.addColumnOffsets(columnOffset);
    const std::vector<uint16_t> src = frame.samples();
    FpnCoefficientSet set(width);
    for (int k = 0; k < 4; ++k) {
        set.mu[k] = 60.0 + k;
        for (int j = 0; j < width / 2; ++j) {
            for (bool bottom : {false, true}) {
                // The bottom offset differs by 0.25, so choosing the wrong half of the
                // coefficients changes the result.
                set.c0(k, bottom)[j] = columnOffset(k, j) + (bottom ? 0.25 : 0.0);
                set.c1(k, bottom)[j] = 0.002 * ((j + k) % 5) - 0.004;
                set.c2(k, bottom)[j] = 1e-5 * ((j * 3 + k) % 7) - 3e-5;
            }
        }
    }
    const double white = 1000.0;
    FieldServoConfig_t config = field_servo_default_config_c();
    // The composition below has no precheck, so the fused call must not take the bypass either.
    config.precheck = 0;
    config.zones = 6;

    std::vector<float> plane(src.size());
    correct_float_intermediate(src.data(), plane.data(), height, width, height / 4, set.coeffs(), white);
    FieldServoDebug_t expectedDebug;
    // The servo works in place on the float plane, between the column correction and the only
    // rounding. Rounding before it would lose the fractions it measures.
    ASSERT_EQ(field_stream_servo_float_c(plane.data(), plane.data(), height, width, &config, &expectedDebug,
                                         static_cast<float>(white)),
              0);
    const auto dither = get_dither((width / 2) * (height / 2));
    std::vector<uint16_t> expected(src.size());
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const size_t at = static_cast<size_t>(r) * width + c;
            // Saturation is decided by the raw sample and not by the plane, whose value may have
            // been moved by the servo. Such a sample gets no dither and ends exactly at white.
            double v = src[at] < white ? static_cast<double>(plane[at]) + (*dither)[(r / 2) * (width / 2) + c / 2]
                                       : white;
            v = std::nearbyint(v);
            expected[at] = static_cast<uint16_t>(v <= 0 ? 0 : (v >= 1000 ? 1000 : v));
        }
    }

    std::vector<uint16_t> dst(src.size());
    FieldServoDebug_t debug;
    CorrectFloatWorkspace_t workspace;
    correct_float_workspace_init(&workspace);
    for (int round = 0; round < 2; ++round) {  // the second round reuses a plane holding old rows
        ASSERT_EQ(correct_float_servo_with_workspace_c(src.data(), dst.data(), height, width, height / 4,
                                                       set.coeffs(), white, &config, &debug, &workspace, nullptr),
                  0);
        EXPECT_EQ(dst, expected);
        // The diagnostics must agree in every byte, so the estimates behind the samples are the
        // same and not merely close enough to round alike.
        EXPECT_EQ(std::memcmp(&debug, &expectedDebug, sizeof(debug)), 0);
    }
    correct_float_workspace_reset(&workspace);
    // A zero gain would mean that the servo changed nothing, and the comparison would then only
    // cover the column correction.
    EXPECT_NE(expectedDebug.gain[0], 0.0);
}

TEST(CorrectFloatReference, MatchesTheFormulaWithLibraryRounding) {
    const int width = 64, height = 32;
    FpnCoefficientSet set(width);
    for (int k = 0; k < 4; ++k) {
        set.mu[k] = 40.0 + k;
        for (int j = 0; j < width / 2; ++j) {
            for (bool bottom : {false, true}) {
                set.c0(k, bottom)[j] = 0.37 * ((j + 3 * k) % 11) - 2.0 + (bottom ? 1.0 : 0.0);
                set.c1(k, bottom)[j] = 0.003 * ((j + k) % 4);
                set.c2(k, bottom)[j] = -2e-5 * (j % 3);
            }
        }
    }
    std::vector<uint16_t> src(width * height);
    // The samples run up to 1099, so some reach the white of 1023 and take the saturated branch.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>((i * 131) % 1100);
    std::vector<uint16_t> dst(src.size());
    const double white = 1023.0;
    correct_float_c(src.data(), dst.data(), height, width, 8, set.coeffs(), white);
    const auto dither = get_dither((width / 2) * (height / 2));
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const int k = 2 * (r & 1) + (c & 1);
            const bool bottom = r / 2 >= 8;
            const int j = c / 2;
            const double raw = src[r * width + c];
            double v = white;
            if (raw < white) {
                // The sums are grouped as in the kernel, since floating-point addition is not
                // associative and another order could tip a value near a half.
                const double x = raw - (set.c0(k, bottom)[j] + set.mu[k]);
                // For pixel (0, 6) the raw value is 786, c0 is 0.37 * 3 - 2 = -0.89, mu is 40 and
                // the gain is 1.009. Then x = 746.89, and v is about 793.61 plus the dither value.
                v = (static_cast<double>((*dither)[(r / 2) * (width / 2) + j]) + set.mu[k]) +
                    ((set.c1(k, bottom)[j] + 1.0) + set.c2(k, bottom)[j] * x) * x;
            }
            v = std::nearbyint(v);
            const uint16_t expected = static_cast<uint16_t>(v <= 0 ? 0 : (v >= 1023 ? 1023 : v));
            ASSERT_EQ(dst[r * width + c], expected) << r << "," << c;
        }
    }
}

}  // namespace
}  // namespace quorvex::core

namespace quorvex::core {
namespace {

// Rows shared among row workers give the very samples of the single-threaded pass: each row
// reads only its own samples, coefficients and dither values.
TEST(FusedServoCorrection, RowWorkersGiveTheSameSamples) {
    const int width = 160, height = 96;
    SyntheticBayer frame(width, height, 0.0);
    for (int r = 0; r < height; ++r) {
        // The regular samples stay below the white of 1000. Only column 77 is lifted above it, so
        // each row has exactly one saturated sample.
        for (int c = 0; c < width; ++c) frame.at(r, c) = 120.0 + 4.0 * c + ((r * 13 + c * 29) % 31) + (c == 77 ? 950.0 : 0.0);
    }
    frame.addHalfFieldStep(-5.0);
    frame.addColumnOffsets(columnOffset);
    const std::vector<uint16_t> src = frame.samples();
    FpnCoefficientSet set(width);
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < width / 2; ++j) {
            for (bool bottom : {false, true}) {
                set.c0(k, bottom)[j] = columnOffset(k, j);
                set.c1(k, bottom)[j] = 0.001 * ((j + 2 * k) % 7) - 0.003;
                set.c2(k, bottom)[j] = 2e-5 * ((j + k) % 3) - 2e-5;
            }
        }
    }
    RowWorkers workers(3);
    struct Case {
        const char* name;
        int enabled;
        int precheck;
    };
    // Covers the servo without its precheck, the disabled servo and the precheck followed by the
    // servo, because each takes a different way through the shared rows.
    for (const Case& c : {Case{"servo", 1, 0}, Case{"fpn only", 0, 0}, Case{"servo after precheck", 1, 1}}) {
        SCOPED_TRACE(c.name);
        FieldServoConfig_t config = field_servo_default_config_c();
        config.enabled = c.enabled;
        config.precheck = c.precheck;
        std::vector<uint16_t> alone(src.size());
        // Prefilled with 1 while the other frame starts at 0, so a row that no worker processed
        // cannot pass as equal.
        std::vector<uint16_t> shared(src.size(), 1);
        FieldServoDebug_t aloneDebug;
        FieldServoDebug_t sharedDebug;
        ASSERT_EQ(correct_float_servo_with_workspace_c(src.data(), alone.data(), height, width, height / 4,
                                                       set.coeffs(), 1000.0, &config, &aloneDebug, nullptr, nullptr),
                  0);
        ASSERT_EQ(correct_float_servo_rows(src.data(), shared.data(), height, width, height / 4, set.coeffs(), 1000.0,
                                           &config, &sharedDebug, nullptr, nullptr, &workers),
                  0);
        EXPECT_EQ(shared, alone);
        // The estimate must not depend on how the rows were divided, since summing in a different
        // order could change the last bits.
        EXPECT_EQ(std::memcmp(&sharedDebug, &aloneDebug, sizeof(aloneDebug)), 0);
    }
    std::vector<uint16_t> alone(src.size());
    std::vector<uint16_t> shared(src.size(), 1);
    correct_float_c(src.data(), alone.data(), height, width, height / 4, set.coeffs(), 1000.0);
    // The plain FPN pass has its own entry point for workers and is compared separately with the
    // single-threaded kernel.
    correct_float_rows(src.data(), shared.data(), height, width, height / 4, set.coeffs(), 1000.0, &workers);
    EXPECT_EQ(shared, alone);
}

}  // namespace
}  // namespace quorvex::core
