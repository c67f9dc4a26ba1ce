/*
 * Checks how UIParams picks its frame rate, which values a fresh record holds, and which numbers
 * and labels the clip enums have. The rate cases share one parameterized test that sets emsubFPS
 * and fFPS and reads getActualFPS().
 */
#include "core/settings/ui_params.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/settings/clip_enums.h"
#include "core/settings/my_point.h"

namespace {

struct FpsCase {
    int32_t emsubFPS;
    float fFPS;
    float expected;
};

void PrintTo(const FpsCase& c, std::ostream* os) {
    *os << "emsubFPS=" << c.emsubFPS << " fFPS=" << c.fFPS;
}

class ActualFpsTest : public ::testing::TestWithParam<FpsCase> {};

TEST_P(ActualFpsTest, ExplicitRateWinsAboveThresholdElseTableElse24) {
    UIParams p;
    p.emsubFPS = GetParam().emsubFPS;
    p.fFPS = GetParam().fFPS;
    EXPECT_FLOAT_EQ(p.getActualFPS(), GetParam().expected);
}

// An index of 3 with a rate of 0.001 gives the table's 50, as the rate is below the threshold,
// while 29.97 beats the table entry at 5. NaN and -5 also fall back to the table, so index 2 gives
// 30. Indexes 7 and -1 lie outside the table and give 24.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActualFpsTest,
    ::testing::Values(FpsCase{0, 0.0f, 24.0f}, FpsCase{1, 0.0f, 25.0f}, FpsCase{6, 0.0f, 120.0f},
                      FpsCase{3, 0.001f, 50.0f}, FpsCase{5, 29.97f, 29.97f},
                      FpsCase{7, 0.0f, 24.0f}, FpsCase{-1, 0.0f, 24.0f},
                      FpsCase{2, std::numeric_limits<float>::quiet_NaN(), 30.0f},
                      FpsCase{2, -5.0f, 30.0f}));

TEST(UIParamsTest, FreshRecordHoldsTheLibraryDefaults) {
    const UIParams p;
    EXPECT_EQ(p.nISO, 0);
    EXPECT_EQ(p.nWB, 6500);
    EXPECT_FLOAT_EQ(p.playbackSpeedFactor, 1.0f);
    EXPECT_FLOAT_EQ(p.anamorphicSqueezeFactor, 1.0f);
    EXPECT_FLOAT_EQ(p.viewScale, 1.0f);
    EXPECT_EQ(p.outputWidth, 0);
    const MyPoint range;
    EXPECT_EQ(range.start, 0);
    EXPECT_EQ(range.end, -1);
}

TEST(ClipEnumsTest, ValuesAndLabels) {
    EXPECT_EQ(static_cast<int32_t>(emFitRule::Crop), 2);
    EXPECT_EQ(static_cast<int32_t>(emAnamorphicSqueezeDirection::Horizontal), 2);
    EXPECT_EQ(static_cast<int32_t>(emPlaybackMode::LoopClip), 2);
    EXPECT_STREQ(FitRuleLabel(1), "Fill");
    EXPECT_STREQ(AnamorphicSqueezeDirectionLabel(1), "Vertical");
    EXPECT_STREQ(PlaybackModeLabel(1), "List Loop");
    // A value past the last enumerator gives a null pointer, so a caller must check the label
    // before using it as a string.
    EXPECT_EQ(FitRuleLabel(3), nullptr);
    EXPECT_STREQ(kSupportedFPS[6].label, "120");
}

}  // namespace
