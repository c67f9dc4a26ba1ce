// The rules behind the settings inputs without widgets: adjustment corrections and live checks,
// desqueeze ratio lists, and the frame and export size entries with their limits.
#include <gtest/gtest.h>

#include <QStringList>

#include "app/ui/desqueeze_ratios.h"
#include "app/ui/resolution_choices.h"
#include "app/ui/settings_adjustment_rules.h"

namespace quorvex::app::ui {
namespace {

// Runs each typed value through the three steps in the order they depend on each other: correct
// it, ask whether the user must be told, and derive the slider position from the corrected value,
// not the typed one.
TEST(SettingsAdjustmentRules, CommitsClampAndSnapAndSayWhenTheyCorrected) {
    struct Case {
        ImageAdjustment adjustment;
        // The number as entered, before limits and steps are applied.
        double typed;
        double corrected;
        // True when the correction changed the value; 5.05 and -20 are already valid and stay
        // silent.
        bool told;
        // The slider counts in steps: exposure has 20 to one EV, so 5.05 is 101; white balance has
        // one per 100 K, so 5700 is 57; tint has ten to one unit, so 1.3 is 13.
        int slider;
    };
    // Covers both kinds of correction. 5.03 is 100.6 steps of 0.05 and snaps to 101 steps, 5.05,
    // while 13.0 is cut to the limit of 12.0. Halfway values go up: 5650 becomes 5700 and 1.25
    // becomes 1.3, but 5649 drops to 5600.
    const Case cases[] = {
        {ImageAdjustment::Exposure, 5.03, 5.05, true, 101},
        {ImageAdjustment::Exposure, 5.05, 5.05, false, 101},
        {ImageAdjustment::Exposure, 13.0, 12.0, true, 240},
        {ImageAdjustment::Exposure, -5.02, -5.0, true, -100},
        {ImageAdjustment::WhiteBalance, 5650, 5700, true, 57},
        {ImageAdjustment::WhiteBalance, 5649, 5600, true, 56},
        {ImageAdjustment::WhiteBalance, 2050, 2100, true, 21},
        {ImageAdjustment::WhiteBalance, 12000, 11000, true, 110},
        {ImageAdjustment::Tint, 1.25, 1.3, true, 13},
        {ImageAdjustment::Tint, -16.5, -16.0, true, -160},
        {ImageAdjustment::Lightness, 150, 100, true, 100},
        {ImageAdjustment::Contrast, -20, -20, false, -20},
    };
    for (const Case& c : cases) {
        const double corrected = CorrectAdjustmentValue(c.adjustment, c.typed);
        // Steps such as 0.05 have no exact binary form, so the corrected value is compared with a
        // small tolerance.
        EXPECT_NEAR(corrected, c.corrected, 1e-9) << c.typed;
        EXPECT_EQ(AdjustmentValueWasCorrected(c.adjustment, c.typed, corrected), c.told) << c.typed;
        EXPECT_EQ(AdjustmentSliderFromValue(c.adjustment, corrected), c.slider) << c.typed;
    }
    // The display text starts from a slider position and not from a value, and each adjustment has
    // its own number of decimals.
    EXPECT_EQ(AdjustmentDisplayText(ImageAdjustment::Exposure, 0), QStringLiteral("0.00"));
    // Position 400 would be 400 / 20 = 20 EV, so the text stops at the upper limit.
    EXPECT_EQ(AdjustmentDisplayText(ImageAdjustment::Exposure, 400), QStringLiteral("12.00"));
    EXPECT_EQ(AdjustmentDisplayText(ImageAdjustment::WhiteBalance, 65), QStringLiteral("6500"));
    EXPECT_EQ(AdjustmentDisplayText(ImageAdjustment::Tint, -7), QStringLiteral("-0.7"));
    EXPECT_EQ(AdjustmentCorrectedText(ImageAdjustment::Exposure, 5.05),
              QStringLiteral("Adjusted to a valid Exposure value: 5.05 EV"));
}

// Checks text while it is still being typed: nothing is corrected, the user only gets a state and
// a hint. A value off the step is a warning because committing it will round it, while one beyond
// the limits is an error.
TEST(SettingsAdjustmentRules, LiveChecksWarnErrOrStayQuiet) {
    struct Case {
        ImageAdjustment adjustment;
        const char* text;
        // Empty means there is nothing to report, and the hint is then empty as well.
        const char* state;
        const char* hint;
    };
    // The lone minus sign is an unfinished number, so it stays quiet instead of being reported as
    // an error.
    const Case cases[] = {
        {ImageAdjustment::Exposure, "5.03", "warning", "Will round to the nearest 0.05 EV: 5.05"},
        {ImageAdjustment::Exposure, "5.05", "", ""},
        {ImageAdjustment::Exposure, "12.5", "error", "Exposure must be between -5.00 and 12.00 EV"},
        {ImageAdjustment::WhiteBalance, "5650", "warning", "Will round to the nearest 100K: 5700K"},
        {ImageAdjustment::WhiteBalance, "1900", "error", "White balance must be between 2000K and 11000K"},
        {ImageAdjustment::Tint, "-17", "error", "CC must be between -16.0 and 16.0"},
        {ImageAdjustment::Tint, "3.3", "", ""},
        {ImageAdjustment::Lightness, "-", "", ""},
        {ImageAdjustment::Saturation, "101", "error", "Saturation must be between -100 and 100"},
    };
    for (const Case& c : cases) {
        const AdjustmentFeedback feedback = CheckAdjustmentText(c.adjustment, QString::fromLatin1(c.text));
        EXPECT_EQ(feedback.state, QLatin1String(c.state)) << c.text;
        EXPECT_EQ(feedback.hint, QLatin1String(c.hint)) << c.text;
        // isError repeats what the state says, and the two must not drift apart.
        EXPECT_EQ(feedback.isError, feedback.state == QLatin1String("error")) << c.text;
    }
    EXPECT_TRUE(IsValidFrameSizeText(QStringLiteral("3840"), 1280, 4608));
    // 3841 lies between the limits 1280 and 4608, so being in range is not enough; 1278 on the
    // next line fails the lower limit.
    EXPECT_FALSE(IsValidFrameSizeText(QStringLiteral("3841"), 1280, 4608));
    EXPECT_FALSE(IsValidFrameSizeText(QStringLiteral("1278"), 1280, 4608));
    // The x may be in either case and may follow a space, but there can be only one. 0.5x is well
    // formed and is refused for its value.
    EXPECT_TRUE(IsValidSpeedText(QStringLiteral("2.5X")));
    EXPECT_TRUE(IsValidSpeedText(QStringLiteral("16 x")));
    EXPECT_FALSE(IsValidSpeedText(QStringLiteral("0.5x")));
    EXPECT_FALSE(IsValidSpeedText(QStringLiteral("2xx")));
}

TEST(DesqueezeRatios, LoadKeepsOneCanonicalCustomRatioAndListsSortByValue) {
    // 1.4 and 1.40 are one ratio in two spellings, 1.25 is already built in, abc is no number, and
    // 3 and 0.99 lie outside 1.00 to 2.50. That leaves the single entry 1.40.
    const QStringList stored{"1.4", "1.40", "1.25", "abc", "3", "0.99"};
    EXPECT_EQ(CustomRatiosFromStored(stored), QStringList{"1.40"});
    // The custom ratios arrive unsorted and are merged into the built-in ones by value; 1.50
    // appears once in the result.
    const QStringList full = FullRatioList({"2.40", "1.55", "1.50"});
    EXPECT_EQ(full, (QStringList{"1.00", "1.25", "1.30", "1.33", "1.50", "1.55", "1.65", "1.80", "1.85", "2.00",
                                 "2.40"}));
    EXPECT_TRUE(IsBuiltInRatio(QStringLiteral("1.33")));
    // The match is on the two-decimal spelling: 1.3 is refused although 1.30 is in the list, so
    // text has to be normalised before asking.
    EXPECT_FALSE(IsBuiltInRatio(QStringLiteral("1.3")));

    struct Case {
        const char* text;
        // An empty message means the ratio is accepted.
        const char* message;
    };
    // The form is checked as well as the range: 2. would be in range as a number but lacks a
    // decimal after the point. One decimal is enough, as 2.5 shows.
    const Case cases[] = {{"1.55", ""},
                          {"2.5", ""},
                          {"", "Ratio must be a number with up to 2 decimals"},
                          {"2.", "Ratio must be a number with up to 2 decimals"},
                          {"0.5", "Ratio must be 1.00-2.50"},
                          {"2.9", "Ratio must be 1.00-2.50"}};
    for (const Case& c : cases)
        EXPECT_EQ(ValidateTypedRatio(QString::fromLatin1(c.text)), QLatin1String(c.message)) << c.text;
}

// Keeps order and duplicates, so comparing the result checks both the sequence and any repeated
// key.
QStringList keys(const QVector<SizeChoice>& choices) {
    QStringList result;
    for (const SizeChoice& choice : choices) result.append(choice.key);
    return result;
}

TEST(ResolutionChoices, FrameEntriesFollowTheSourceWidth) {
    const QVector<SizeChoice> wide = FrameResolutionChoices(4608, 2592);
    // Nine entries: the original, two scaled from the source width, five fixed sizes and the
    // custom one. The count is fatal because the checks below index up to 8.
    ASSERT_EQ(wide.size(), 9);
    EXPECT_EQ(wide[0].text, QStringLiteral("Original (4608x2592)"));
    EXPECT_EQ(wide[1].text, QStringLiteral("Orig. 4K W (3840x2160)"));
    EXPECT_EQ(wide[1].fullLabel, QStringLiteral("Original 4K Width (3840x2160)"));
    EXPECT_EQ(wide[2].text, QStringLiteral("Orig. 2K W (1920x1080)"));
    // 3840x2160 and 1920x1080 each occur twice, once scaled from the source and once as a fixed
    // size. Keys are therefore not unique, and a search by key cannot tell the two apart. 0x0
    // stands for the original size.
    EXPECT_EQ(keys(wide), (QStringList{"0x0", "3840x2160", "1920x1080", "3840x2160", "4096x2160", "1920x1080",
                                       "2048x1080", "1280x720", "custom"}));
    EXPECT_EQ(wide[8].text, QStringLiteral("Custom"));

    // Scaled heights are not rounded to the nearest: 1716 * 3840 / 4096 = 1608.75 becomes 1608,
    // and 804.375 becomes 804.
    EXPECT_EQ(keys(FrameResolutionChoices(4096, 1716)).mid(0, 3),
              (QStringList{"0x0", "3840x1608", "1920x804"}));
    const QVector<SizeChoice> uhd = FrameResolutionChoices(3840, 2160);
    // A source exactly 3840 wide gets no 4K width entry, as it would equal the original, so the 2K
    // one moves up to index 1.
    EXPECT_EQ(uhd.size(), 8);
    EXPECT_EQ(uhd[1].key, QStringLiteral("1920x1080"));
    EXPECT_EQ(FrameResolutionChoices(0, 0)[0].text, QStringLiteral("Original"));
    // Without a source size both scaled entries drop out, leaving the original, the five fixed
    // sizes and the custom entry.
    EXPECT_EQ(FrameResolutionChoices(0, 0).size(), 7);
}

TEST(ResolutionChoices, ExportEntriesKeysAndLimits) {
    // The last two arguments are the desqueezed size; zeros mean there is none, and no such entry
    // is listed.
    EXPECT_EQ(keys(ExportResolutionChoices(4608, 1296, 0, 0)),
              (QStringList{"0x0", "1920x1080", "2048x1080", "3840x2160", "4096x2160"}));
    const QVector<SizeChoice> desqueezed = ExportResolutionChoices(2304, 1296, 4608, 1296);
    EXPECT_EQ(desqueezed[1].text, QStringLiteral("Desqueezed (4608x1296)"));
    // This key carries no size, so code that reads keys must handle it before ParseSizeKey(),
    // which refuses it below.
    EXPECT_EQ(desqueezed[1].key, QStringLiteral("desqueezed:"));
    EXPECT_EQ(desqueezed[1].toolTip, QStringLiteral("No-black-bar export. Max: 4608 px per side."));
    EXPECT_EQ(ExportResolutionChoices(0, 0, 0, 0)[0].text, QStringLiteral("Original"));

    // Starting at -1 shows that a successful parse really writes both values.
    int width = -1;
    int height = -1;
    EXPECT_TRUE(ParseSizeKey(QStringLiteral("3840x1608"), &width, &height));
    EXPECT_EQ(width, 3840);
    EXPECT_EQ(height, 1608);
    EXPECT_FALSE(ParseSizeKey(QStringLiteral("desqueezed:"), &width, &height));
    EXPECT_FALSE(ParseSizeKey(QStringLiteral("3840xabc"), &width, &height));
    // A refused key does not leave the 3840 of the earlier parse in place, so callers must go by
    // the return value and not expect their old size to survive.
    EXPECT_EQ(width, 0);

    // A width of 9216 is over the 4608 limit per side, so the entry is blocked, and its tooltip
    // gives the reason first and the general limit after it.
    const ExportSizeLimit blocked = CheckExportSizeLimit(true, 9216, 2160, 1, false, false);
    EXPECT_TRUE(blocked.blocked);
    EXPECT_EQ(blocked.toolTip, blocked.reason + QStringLiteral("\nNo-black-bar export. Max: 4608 px per side."));
    // Over 4096 only hardware encoders draw a warning; the entry stays usable.
    EXPECT_TRUE(CheckExportSizeLimit(false, 4608, 2592, 1, false, false).toolTip.isEmpty());
    const ExportSizeLimit h264 = CheckExportSizeLimit(false, 4608, 2592, 1, true, false);
    EXPECT_FALSE(h264.blocked);
    EXPECT_TRUE(h264.toolTip.startsWith(QStringLiteral("H.264 hardware encoders don't support >4K")));
    // The same size and flags with 3 in place of 1 give no warning, so the size alone does not
    // decide it.
    EXPECT_TRUE(CheckExportSizeLimit(false, 4608, 2592, 3, true, false).toolTip.isEmpty());
    EXPECT_TRUE(CheckExportSizeLimit(false, 4608, 2592, 2, true, true).toolTip.startsWith(QStringLiteral("H.265")));
}

}  // namespace
}  // namespace quorvex::app::ui
