/*
 * Checks the field step estimate from its building blocks up to whole frames: window and offsets
 * scaled to the frame height, zone limits, the line fit, then step, confidence and gain per zone.
 * The frame tests plant a known step or saturated area in a SyntheticBayer, pass its samples to
 * estimate_field_servo and read the ServoEstimate it fills. observe_boundary takes that filled
 * estimate as input, so it has to run after the estimate on the same samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/raw/field_servo_estimation.h"
#include "tests/core/raw/synthetic_bayer.h"

namespace quorvex::core {
namespace {

using test::SyntheticBayer;

TEST(FieldServoGeometry, ReferenceSensorAndUhdHeights) {
    const EffectiveGeometry g3072 = effective_geometry(3072 / 2, 16);
    EXPECT_EQ(g3072.halfWindow, 16);
    EXPECT_EQ(g3072.referenceOffsets, (std::vector<int>{48, 80, 128, 192, 288}));

    // The scale is 2160 / 3072 = 0.703125, and results round to nearest with halves going up: 16
    // becomes 11.25 and then 11, 48 becomes 33.75 and then 34, and 288 becomes 202.5 and then 203.
    const EffectiveGeometry g2160 = effective_geometry(2160 / 2, 16);
    EXPECT_EQ(g2160.halfWindow, 11);
    EXPECT_EQ(g2160.referenceOffsets, (std::vector<int>{34, 56, 90, 135, 203}));
}

TEST(FieldServoGeometry, SmallFramesUseTheMinimumWindow) {
    // Scaling alone would give 16 * 8 / 1536, about 0.08, so the lower limit of 2 decides the
    // window.
    const EffectiveGeometry g = effective_geometry(8, 16);  // a 16-row frame
    EXPECT_EQ(g.halfWindow, 2);
    EXPECT_TRUE(g.referenceOffsets.empty());
}

TEST(FieldServoGeometry, ZoneBoundsTruncate) {
    // The inner bounds 10/3 and 20/3 are cut to 3 and 6, which leaves the last zone one column
    // wider than the others.
    EXPECT_EQ(zone_bounds(3, 10), (std::vector<int>{0, 3, 6, 10}));
    EXPECT_EQ(zone_bounds(1, 8), (std::vector<int>{0, 8}));
}

TEST(LineFitTest, InterceptAtZero) {
    LineFit fit;
    // The x values sum to 0 and their squares to 5, so the determinant is 4 * 5 - 0 = 20 and the
    // intercept is the plain mean of y.
    for (double x : {-1.5, -0.5, 0.5, 1.5}) fit.add(x, 3.0 + 2.0 * x);
    EXPECT_DOUBLE_EQ(fit.intercept(), 3.0);
    EXPECT_DOUBLE_EQ(fit.determinant(), 4.0 * 5.0);
}

// Uses the reference height, where the half window is the full 16 rows, and a single zone, so one
// observation covers the whole width. `observe` runs a fresh estimate on each call, which keeps
// the results of changed and unchanged frames independent, and succeeds only if the observation
// has positive weight.
class FieldServoObservation3072 : public ::testing::Test {
protected:
    static constexpr int kWidth = 32;
    static constexpr int kHeight = 3072;
    static constexpr int kH = kHeight / 4;  // 768
    FieldServoConfig_t config = field_servo_default_config_c();

    void SetUp() override { config.zones = 1; }

    bool observe(const SyntheticBayer& frame, double& g, double& rb) {
        const std::vector<uint16_t> samples = frame.samples();
        ServoEstimate estimate;
        estimate_field_servo(samples.data(), kHeight, kWidth, 1023.0, config, estimate);
        double weight = 0.0;
        return observe_boundary(samples.data(), estimate, kH, 0, g, rb, weight) && weight > 0.0;
    }
};

TEST_F(FieldServoObservation3072, ObservesChannelRows751To784AroundTheBoundary) {
    SyntheticBayer frame(kWidth, kHeight, 400.0);
    ServoEstimate estimate;
    const std::vector<uint16_t> samples = frame.samples();
    estimate_field_servo(samples.data(), kHeight, kWidth, 1023.0, config, estimate);
    // The row mask is the union of the windows of both row parities, 753 to 784 and 751 to 782,
    // hence 751 to 784.
    for (int i = 745; i < 790; ++i) {
        EXPECT_EQ(estimate.masks.rowMask[i] != 0, i >= 751 && i <= 784) << "channel row " << i;
    }

    double g0 = 0.0, rb0 = 0.0;
    ASSERT_TRUE(observe(frame, g0, rb0));
    EXPECT_NEAR(g0, 0.0, 1e-9);
    // Rows outside a channel's window do not change its observation; rows inside do.
    struct Case {
        int channelRow;
        int rowInCell;  // 0: G1/R row, 1: B/G2 row
        bool seen;
    };
    // A window takes 16 rows on either side of a parity's own boundary. G1 and R split at channel
    // row 769, giving 753 to 784; B and G2 split at 767, giving 751 to 782. The cases bracket both
    // ends of each window.
    const Case cases[] = {{752, 0, false}, {753, 0, true}, {784, 0, true}, {785, 0, false},
                          {750, 1, false}, {751, 1, true}, {782, 1, true}, {783, 1, false}};
    for (const Case& c : cases) {
        SyntheticBayer changed = frame;
        // Even columns hold G1 or B, so just one channel of a pair moves. A change common to both
        // could cancel out if the observation compares them, and the check below accepts a shift
        // in either g or rb.
        for (int col = 0; col < kWidth; col += 2) changed.at(2 * c.channelRow + c.rowInCell, col) += 40.0;
        double g = 0.0, rb = 0.0;
        ASSERT_TRUE(observe(changed, g, rb));
        EXPECT_EQ(std::abs(g - g0) > 1e-6 || std::abs(rb - rb0) > 1e-6, c.seen) << "channel row " << c.channelRow << " parity " << c.rowInCell;
    }
}

TEST(FieldServoEstimate, MeasuresAHalfFieldStepPerZone) {
    SyntheticBayer frame(64, 192, 400.0);
    frame.addHalfFieldStep(-6.0);
    const std::vector<float> plane = frame.plane();
    FieldServoConfig_t config = field_servo_default_config_c();
    config.zones = 4;
    ServoEstimate estimate;
    estimate_field_servo(plane.data(), frame.height, frame.width, 1023.0, config, estimate);
    for (int z = 0; z < 4; ++z) {
        EXPECT_NEAR(estimate.result.greenStep[z], -6.0, 1e-6) << z;
        EXPECT_NEAR(estimate.result.redBlueStep[z], -6.0, 1e-6) << z;
        EXPECT_NEAR(estimate.result.estimate[z], -6.0, 1e-6) << z;
        EXPECT_GT(estimate.result.confidence[z], 0.99) << z;  // expected sign under polarity -1
        EXPECT_GT(estimate.result.gain[z], 0.99) << z;
        EXPECT_NEAR(estimate.result.pairSplit[z], 0.0, 1e-9) << z;  // equal jumps: h = 0
    }
}

TEST(FieldServoEstimate, OppositeSignGetsAlmostNoGain) {
    SyntheticBayer frame(64, 192, 400.0);
    // The step has the size used in the previous test with the sign reversed, so the drop in
    // confidence and gain comes from the sign alone.
    frame.addHalfFieldStep(6.0);
    const std::vector<float> plane = frame.plane();
    FieldServoConfig_t config = field_servo_default_config_c();
    config.zones = 2;
    ServoEstimate estimate;
    estimate_field_servo(plane.data(), frame.height, frame.width, 1023.0, config, estimate);
    EXPECT_LT(estimate.result.confidence[0], 0.01);
    EXPECT_LT(estimate.result.gain[0], 1e-4);
}

TEST(FieldServoEstimate, SaturatedZoneAndMissingReferencesGetDefaults) {
    SyntheticBayer frame(64, 192, 400.0);
    for (int r = 0; r < frame.height; ++r) {
        for (int c = 0; c < 32; ++c) frame.at(r, c) = 1023.0;  // zone 0 of 2 saturated
    }
    const std::vector<float> plane = frame.plane();
    FieldServoConfig_t config = field_servo_default_config_c();
    config.zones = 2;
    ServoEstimate estimate;
    estimate_field_servo(plane.data(), frame.height, frame.width, 1023.0, config, estimate);
    // A zone without usable samples falls back to a huge uncertainty, even confidence and zero
    // gain, while its neighbour is still measured normally.
    EXPECT_EQ(estimate.result.uncertainty[0], 1000000.0);
    EXPECT_EQ(estimate.result.confidence[0], 0.5);
    EXPECT_EQ(estimate.result.gain[0], 0.0);
    EXPECT_LT(estimate.result.uncertainty[1], 1.0);

    // A 16-row frame has no reference offsets: every zone keeps the defaults.
    SyntheticBayer tiny(16, 16, 400.0);
    const std::vector<float> tinyPlane = tiny.plane();
    // The same estimate object is reused, so this call must also replace the good values that zone
    // 1 held from the first frame.
    estimate_field_servo(tinyPlane.data(), 16, 16, 1023.0, config, estimate);
    for (int z = 0; z < 2; ++z) {
        EXPECT_EQ(estimate.result.uncertainty[z], 1000000.0);
        EXPECT_EQ(estimate.result.gain[z], 0.0);
    }
}

}  // namespace
}  // namespace quorvex::core
