// The rules of the six image adjustments of the settings panel: value ranges, the slider scale,
// how a committed value is corrected, what the live check says while typing, and the texts of
// each. No widgets here; the main window applies these to its fields and sliders.
#pragma once

#include <QString>

namespace quorvex::app::ui {

enum class ImageAdjustment { Exposure, Lightness, WhiteBalance, Tint, Contrast, Saturation };

// Slider position for a field value (exposure clamped to its range first).
int AdjustmentSliderFromValue(ImageAdjustment adjustment, double value);
// Field value for a slider position (exposure positions clamped to -100..240).
double AdjustmentValueFromSlider(ImageAdjustment adjustment, int position);
// The value a commit keeps: clamped, then snapped to the adjustment's step.
double CorrectAdjustmentValue(ImageAdjustment adjustment, double value);
// Whether a commit changed the typed value enough to tell the user.
bool AdjustmentValueWasCorrected(ImageAdjustment adjustment, double typed, double corrected);
// The field text for a slider position: exposure two decimals, CC one, the others integers.
QString AdjustmentDisplayText(ImageAdjustment adjustment, int position);
// A value as the adjustment writes it in its texts (exposure two decimals, CC one).
QString AdjustmentValueText(ImageAdjustment adjustment, double value);

// What the live check of an acceptable, non-empty text found.
struct AdjustmentFeedback {
    QString state;  // "", "warning" or "error"
    QString hint;   // empty for none
    bool isError = false;
};
AdjustmentFeedback CheckAdjustmentText(ImageAdjustment adjustment, const QString& trimmedText);

// Parses a typed value: exposure and CC as a number, the others as a decimal int. Returns
// whether it parsed.
bool ParseAdjustmentText(ImageAdjustment adjustment, const QString& text, double* value);

// The adjustment's texts, translated in the main window's context.
QString AdjustmentGuidanceText(ImageAdjustment adjustment);
QString AdjustmentRejectedText(ImageAdjustment adjustment);
QString AdjustmentCorrectedText(ImageAdjustment adjustment, double value);

// The custom frame size: a decimal integer within min..max and even.
bool IsValidFrameSizeText(const QString& trimmedText, int minimum, int maximum);
// The speed: without one trailing "x" (either case), trimmed, a number within 1..16.
bool IsValidSpeedText(const QString& trimmedText);

}  // namespace quorvex::app::ui
