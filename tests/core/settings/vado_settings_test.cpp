/*
 * Checks the validation, reset, capture and merge of VadoSettings. Each validation case edits a
 * default record and compares the full list of messages. Capture takes the picture fields out of a
 * UIParams, and merge puts them back into one; the last test runs the two against each other to
 * show that the other fields stay as they were.
 */
#include "core/settings/vado_settings.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvex::core {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// These texts are compared whole, so a change of wording or of a limit in the validator has to be
// repeated here.
const char* const kExposure = "Exposure out of range [-5.00, 12.00]";
const char* const kLightness = "Lightness out of range [-100, 100]";
const char* const kWb = "WB out of range [2000, 11000]";
const char* const kTint = "CC out of range [-16.0, 16.0]";
const char* const kContrast = "Contrast out of range [-100, 100]";
const char* const kSaturation = "Saturation out of range [-100, 100]";
const char* const kFit = "Unknown fit rule";
const char* const kResolution = "Resolution must be either Source (0x0) or both width and height set";
const char* const kWidth = "Width must be even in [1280, 4608]";
const char* const kHeight = "Height must be even in [720, 3072]";
const char* const kDirection = "Unknown desqueeze direction";
const char* const kRatio = "Desqueeze ratio out of range [1.00, 2.50]";

// edit is a plain function pointer, so the lambdas below cannot capture anything. messages holds
// the expected texts in the order the validator reports them; an empty list means the settings are
// valid.
struct ValidationCase {
    const char* name;
    void (*edit)(VadoSettings&);
    std::vector<std::string> messages;
};

void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class VadoValidationTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(VadoValidationTest, ReportsEveryFailedRuleInOrder) {
    // The "Defaults" case shows that this starting record gives no message, so whatever is
    // reported comes from the edit.
    VadoSettings s = CaptureVadoSettings(UIParams{});
    GetParam().edit(s);
    // Comparing whole vectors makes a missing, an additional or a reordered message fail.
    EXPECT_EQ(ValidateVadoSettings(s).messages, GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, VadoValidationTest,
    ::testing::Values(
        ValidationCase{"Defaults", [](VadoSettings&) {}, {}},
        ValidationCase{"BoundsInclusive",
                       [](VadoSettings& s) {
                           // Each value sits exactly on a limit and must pass. The size is the
                           // largest allowed, 4608x3072, with both numbers even.
                           s.exposureCompensation = -5.0f;
                           s.tint = 16.0f;
                           s.anamorphicSqueezeFactor = 2.5f;
                           s.lightness = -100;
                           s.wb = 11000;
                           s.outputWidth = 4608;
                           s.outputHeight = 3072;
                       },
                       {}},
        ValidationCase{"UpperBoundsInclusive",
                       [](VadoSettings& s) {
                           // The opposite ends of the exposure, tint, ratio and white balance
                           // ranges. The size stays 0x0, which is valid and stands for the source
                           // size.
                           s.exposureCompensation = 12.0f;
                           s.tint = -16.0f;
                           s.anamorphicSqueezeFactor = 1.0f;
                           s.wb = 2000;
                       },
                       {}},
        ValidationCase{"NonFinite",
                       [](VadoSettings& s) {
                           // NaN compares false with any number, so a test of the form "below
                           // minimum or above maximum" would let it through. All five float fields
                           // have to report it or an infinity.
                           s.exposureCompensation = kNaN;
                           s.tint = kInf;
                           s.contrast = kNaN;
                           s.saturation = -kInf;
                           s.anamorphicSqueezeFactor = kNaN;
                       },
                       {kExposure, kTint, kContrast, kSaturation, kRatio}},
        ValidationCase{"AllIntegerRules",
                       [](VadoSettings& s) {
                           // 101 and 1999 are one step past their limits; -1 and 3 lie on either
                           // side of the known enum values.
                           s.lightness = 101;
                           s.wb = 1999;
                           s.fitRule = -1;
                           s.anamorphicDirection = 3;
                       },
                       {kLightness, kWb, kFit, kDirection}},
        ValidationCase{"FitRuleThree", [](VadoSettings& s) { s.fitRule = 3; }, {kFit}},
        ValidationCase{"WidthOnly", [](VadoSettings& s) { s.outputWidth = 1920; }, {kResolution}},
        ValidationCase{"NegativeHeight",
                       [](VadoSettings& s) {
                           // A negative height counts as not set, so the pair rule reports it and
                           // the height range adds no second message.
                           s.outputWidth = 1920;
                           s.outputHeight = -2;
                       },
                       {kResolution}},
        ValidationCase{"OddWidth",
                       [](VadoSettings& s) {
                           // 1921 lies well inside the range and fails just for being odd.
                           s.outputWidth = 1921;
                           s.outputHeight = 1080;
                       },
                       {kWidth}},
        ValidationCase{"BothTooLarge",
                       [](VadoSettings& s) {
                           // Both numbers are even, so the upper limits alone reject them, and
                           // each side gets its own message.
                           s.outputWidth = 4610;
                           s.outputHeight = 3074;
                       },
                       {kWidth, kHeight}},
        ValidationCase{"BothTooSmall",
                       [](VadoSettings& s) {
                           // 1279 is both odd and below 1280 but gives one message. 721 is above
                           // the minimum of 720 and fails for being odd.
                           s.outputWidth = 1279;
                           s.outputHeight = 721;
                       },
                       {kWidth, kHeight}},
        ValidationCase{"RatioBelowOne",
                       [](VadoSettings& s) { s.anamorphicSqueezeFactor = 0.99f; },
                       {kRatio}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VadoSettingsTest, ResetKeepsOnlyPlausibleWhiteBalanceAndTint) {
    // 1999 is one below the lowest white balance and 16.5 is above the tint limit, so both fall
    // back to their defaults.
    const VadoSettings bad = BuildResetVadoSettings(1999, 16.5f);
    EXPECT_EQ(bad.wb, 6500);
    EXPECT_EQ(bad.tint, 0.0f);
    // Values exactly on the limits are kept.
    const VadoSettings kept = BuildResetVadoSettings(11000, -16.0f);
    EXPECT_EQ(kept.wb, 11000);
    EXPECT_EQ(kept.tint, -16.0f);
    EXPECT_EQ(BuildResetVadoSettings(5600, kNaN).tint, 0.0f);
    VadoSettings expected;
    expected.wb = 11000;
    expected.tint = -16.0f;
    // Comparing the whole record shows that the reset leaves the other fields at their defaults.
    EXPECT_EQ(kept, expected);
}

TEST(VadoSettingsTest, CaptureAndMergeTouchOnlyThePictureFields) {
    // None of these fields belongs to VadoSettings. They get values of their own so that a merge
    // that reset one of them would be noticed.
    UIParams p;
    p.nISO = 800;
    p.emsubFPS = 3;
    p.fFPS = 29.97f;
    p.playbackSpeedFactor = 4.0f;
    p.playbackMode = 2;
    p.playbackOrder = 1;
    p.viewScale = 3.0f;
    p.viewOffsetX = 0.25f;
    p.viewOffsetY = -0.5f;

    VadoSettings s;
    s.exposureCompensation = 1.5f;
    s.lightness = -20;
    s.wb = 4300;
    s.tint = 2.5f;
    s.contrast = 10.0f;
    s.saturation = -30.0f;
    s.fitRule = 2;
    s.outputWidth = 1920;
    s.outputHeight = 1080;
    s.anamorphicDirection = 2;
    s.anamorphicSqueezeFactor = 1.33f;

    const UIParams merged = MergeVadoSettings(s, p);
    EXPECT_EQ(CaptureVadoSettings(merged), s);
    UIParams expectRest = merged;
    // Puts the picture fields of p back over the merged record. The result equals p only if the
    // first merge left the rest alone, for example nISO at 800.
    expectRest = MergeVadoSettings(CaptureVadoSettings(p), merged);
    EXPECT_EQ(expectRest, p);
}

}  // namespace
}  // namespace quorvex::core
