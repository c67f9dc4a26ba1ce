/*
 * Pins the arithmetic that prepares a frame's settings for the development shaders, without
 * opening a GL context. White balance ratios and the order of the four Bayer taps are checked on
 * their own first, then again inside the packed clip gains, where gain, ratio and black-to-white
 * span are multiplied and clamped. The remaining tests cover when a cache key matches, the colour
 * matrix's row sums, the default settings and the environment switch for the calibration servo.
 * Output variables start at values the functions must overwrite.
 */
#include "core/isp/gpu_isp_strategy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/isp/isp_processor.h"
#include "core/isp/raw_calibration_servo_gpu_params.h"
#include "core/raw/bad_pixel_correction_params.h"
#include "tests/support/temp_dir.h"

namespace quorvex::core {
namespace {

// Each row gives the user's setting, the reference setting and the expected red and blue ratios.
// Equal settings give exactly the neutral 1, as in the first row.
TEST(WhiteBalanceModel, AdjustmentsAgainstTheModelNumbers) {
    struct Case {
        int kelvin;
        float tint;
        int refKelvin;
        float refTint;
        double adjR, adjB;
    };
    const Case cases[] = {
        {6500, 0.0f, 6500, 0.0f, 1.0, 1.0},
        {3200, 0.0f, 6500, 0.0f, 0.8972488, 0.9187545},
        {6500, 5.0f, 6500, 0.0f, 0.8258373, 0.8957143},
        {11000, -3.0f, 5600, 2.0f, 1.2978928, 1.2861531},
        {50, 0.0f, 100, 0.0f, 1.0, 1.0},  // 50 K is treated as 100 K
    };
    for (const Case& c : cases) {
        float adjR = 0.0f;
        float adjB = 0.0f;
        GPUISPStrategy::computeWbAdjustments(c.kelvin, c.tint, c.refKelvin, c.refTint, adjR, adjB);
        // The tolerance comes to 0.00001, enough for float arithmetic against seven-decimal
        // constants.
        EXPECT_NEAR(adjR, c.adjR, 2e-6 * 5) << c.kelvin << " " << c.tint;
        EXPECT_NEAR(adjB, c.adjB, 2e-6 * 5) << c.kelvin << " " << c.tint;
    }
}

TEST(WhiteBalanceModel, DegenerateResponseGivesRatioOne) {
    // A tint that zeroes the red response's first factor: 1.045 / 0.0364.
    float adjR = 0.0f;
    float adjB = 0.0f;
    // The reference tint is about 28.7, where the red response practically vanishes and a plain
    // ratio would be meaningless. Only red is checked here.
    GPUISPStrategy::computeWbAdjustments(6500, 0.0f, 6500, 1.045f / 0.0364f, adjR, adjB);
    EXPECT_EQ(adjR, 1.0f);
    // NaN reaches both responses, so both ratios must fall back to 1.
    GPUISPStrategy::computeWbAdjustments(6500, 0.0f, 6500, std::numeric_limits<float>::quiet_NaN(),
                                         adjR, adjB);
    EXPECT_EQ(adjR, 1.0f);
    EXPECT_EQ(adjB, 1.0f);
}

TEST(BayerTaps, ReorderAndPatternIndexPerPhase) {
    // Four distinct values, so that any swap of taps shows up in the output.
    const float canonical[4] = {10.0f, 20.0f, 30.0f, 40.0f};  // G1, R, B, G2
    struct Case {
        BayerPattern pattern;
        float taps[4];
        int index;
    };
    const Case cases[] = {
        {BayerPattern::RGGB, {20, 10, 40, 30}, 0},
        {BayerPattern::BGGR, {30, 40, 10, 20}, 3},
        {BayerPattern::GRBG, {10, 20, 30, 40}, 1},
        {BayerPattern::GBRG, {40, 30, 20, 10}, 2},
        {BayerPattern::Unknown, {10, 20, 30, 40}, 0},
    };
    for (const Case& c : cases) {
        float out[4];
        GPUISPStrategy::packBayerTaps(c.pattern, canonical, out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.taps[i]) << static_cast<int>(c.pattern);
        const int index = GPUISPStrategy::getBayerPatternIndex(c.pattern);
        EXPECT_EQ(index, c.index);
        // The shader takes red at tap index and blue at tap 3 - index: those must be R and B.
        if (c.pattern != BayerPattern::Unknown) {
            // For BGGR the index is 3: out[3] holds R = 20 and out[0] holds B = 30. Unknown is
            // left out because it keeps the canonical order with index 0, where tap 0 is a green.
            EXPECT_EQ(out[index], 20.0f);
            EXPECT_EQ(out[3 - index], 30.0f);
        }
    }
}

TEST(PackedParams, EqualWhiteBalanceScalesClipGainsBySpan) {
    ImageMetadata meta;
    meta.bayerPattern = BayerPattern::GRBG;
    meta.colorTemperature = 5600;
    meta.tint = 1.5f;
    ISPParams params;
    // Kelvin and tint match the metadata, so both adjustment ratios are 1 and only the span scales
    // the gains.
    params.whiteBalance = 5600;
    params.tint = 1.5f;
    float gains[4];
    float black[4];
    int index = -1;
    GPUISPStrategy::computePackedParams(params, meta, gains, black, index);
    EXPECT_EQ(index, 1);
    // Black 32 and white 1023 are the metadata defaults, giving about 1.0323; red becomes 2.7841 x
    // 1.0323 = 2.874. GRBG keeps the canonical order, so the gains appear unshuffled.
    const float span = 1023.0f / (1023.0f - 32.0f);
    const float expected[4] = {1.0f * span, 2.7840884f * span, 1.9632865f * span, 1.0f * span};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(gains[i], expected[i]);
        EXPECT_EQ(black[i], 32.0f);
    }
}

TEST(PackedParams, UserWhiteBalanceMovesRedAndBlueOnly) {
    ImageMetadata meta;
    meta.bayerPattern = BayerPattern::RGGB;
    // Zero black makes the span 1023 / 1023 = 1, which leaves gain times ratio: about 2.498 for
    // red.
    meta.blackLevel[0] = meta.blackLevel[1] = meta.blackLevel[2] = meta.blackLevel[3] = 0.0f;
    ISPParams params;
    params.whiteBalance = 3200;
    float gains[4];
    float black[4];
    int index = -1;
    GPUISPStrategy::computePackedParams(params, meta, gains, black, index);
    EXPECT_NEAR(gains[0], 2.7840884f * 0.8972488f, 1e-5);  // red tap of RGGB
    EXPECT_NEAR(gains[3], 1.9632865f * 0.9187545f, 1e-5);  // blue tap
    // The greens are compared exactly, since no ratio may touch them.
    EXPECT_EQ(gains[1], 1.0f);
    EXPECT_EQ(gains[2], 1.0f);
}

TEST(PackedParams, BlackAtOrAboveWhiteAndClamps) {
    ImageMetadata meta;
    // GRBG leaves tap i equal to channel i, so each expected gain below lines up with the same
    // entry of blacks and wb.
    meta.bayerPattern = BayerPattern::GRBG;
    meta.whiteLevel = 100.0f;
    const float blacks[4] = {100.0f, 150.0f, 0.0f, 99.0f};
    const float wb[4] = {1.0f, 1.0f, 0.0f, -2.0f};
    for (int i = 0; i < 4; ++i) {
        meta.blackLevel[i] = blacks[i];
        meta.wbGains[i] = wb[i];
    }
    ISPParams params;
    // Taking the frame's own temperature keeps the white balance ratios out of the numbers.
    params.whiteBalance = static_cast<int>(meta.colorTemperature);
    float gains[4];
    float black[4];
    int index = -1;
    GPUISPStrategy::computePackedParams(params, meta, gains, black, index);
    EXPECT_FLOAT_EQ(gains[0], 64.0f);  // W = black + 1: 1 x 101 / 1 = 101, clamped to 64
    EXPECT_FLOAT_EQ(gains[1], 64.0f);  // W = 151: 151 / 1
    EXPECT_FLOAT_EQ(gains[2], 0.001f); // 0 is raised to 0.001
    EXPECT_FLOAT_EQ(gains[3], 0.001f); // negative is raised to 0.001
}

TEST(PackedParams, CacheKeyEqualityNeedsFiniteEqualFloats) {
    PackedISPCacheKey a;
    PackedISPCacheKey b;
    EXPECT_TRUE(a == b);
    b.clipGains[2] = 1.0f;
    EXPECT_FALSE(a == b);
    b = a;
    // NaN is unequal even to itself, so a key holding one never matches, not even its own copy. A
    // bytewise comparison would call these two equal.
    a.userTint = b.userTint = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(a == b);
}

TEST(ColourMatrix, RowsSumCloseToOne) {
    const double sums[3] = {4098.0, 4095.0, 4094.0};
    for (int row = 0; row < 3; ++row) {
        const double sum = g_ccm[row * 3] + g_ccm[row * 3 + 1] + g_ccm[row * 3 + 2];
        EXPECT_EQ(sum, sums[row]);
        // The bound only fits a scale very close to 4096: 4098 / 4096 is 1.000488. Rows summing to
        // nearly one keep neutral grey neutral.
        EXPECT_LT(std::fabs(sum / kCcmScale - 1.0), 0.0005);
    }
}

TEST(IspParameterRecords, Defaults) {
    const ISPParams p;
    EXPECT_EQ(p.exposure, 0.0f);
    EXPECT_EQ(p.lightness, 0.0f);
    EXPECT_EQ(p.contrast, 0.0f);
    EXPECT_EQ(p.saturation, 0.0f);
    EXPECT_EQ(p.gamma, 2.2f);
    EXPECT_EQ(p.tint, 0.0f);
    EXPECT_EQ(p.whiteBalance, 6500);
    EXPECT_EQ(p.programSelector, 0);
    const BadPixelCorrectionParams bad;
    EXPECT_FALSE(bad.enabled);
    EXPECT_TRUE(bad.detectHot);
    EXPECT_TRUE(bad.detectDead);
    EXPECT_EQ(bad.threshold, 100);
    // The first flag alone does not make the servo run. The extra parentheses keep the commas
    // inside the braces from splitting the macro's argument.
    EXPECT_FALSE((RawCalibrationServoGpuParams{true, false, false}.runs()));
    EXPECT_TRUE((RawCalibrationServoGpuParams{true, false, true}.runs()));
}

TEST(IspParameterRecords, ServoValidateFromEnvironment) {
    struct Case {
        const char* value;
        bool on;
    };
    // The leading number decides, and only a positive one switches on: 1x counts as 1 and 007 as
    // 7, while abc and -3 stay off.
    const Case cases[] = {{nullptr, false}, {"0", false}, {"abc", false}, {"", false},
                          {"-3", false},   {"2", true},  {"1x", true},   {"007", true}};
    for (const Case& c : cases) {
        test::ScopedEnv env("QUORVEX_RAW_SERVO_GPU_VALIDATE", c.value);
        const RawCalibrationServoGpuParams p = rawCalibrationServoGpuParamsFromEnvironment();
        EXPECT_EQ(p.enabled, c.on) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(p.validate, c.on);
        // The variable never turns on the pipeline run, only enabled and validate together.
        EXPECT_FALSE(p.runInPipeline);
    }
}

}  // namespace
}  // namespace quorvex::core
