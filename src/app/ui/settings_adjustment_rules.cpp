/*
 * Converts the image adjustments between typed text, number and slider position, and picks the
 * message that goes with a value. Text is parsed to a double, clamped to the adjustment's range
 * and snapped to its step; the slider scale and the written form are derived from that number.
 * CheckAdjustmentText runs the same correction while typing but only reports what it would do. The
 * functions share no state. The ranges are also written out in the message texts and in the
 * exposure slider limits, so a changed range has to be changed there too.
 */
#include "app/ui/settings_adjustment_rules.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace quorvex::app::ui {
namespace {

// The context string is the lookup key for the translations; a text without a translation comes
// back unchanged.
QString trMain(const char* text) { return QCoreApplication::translate("quorvex::app::ui::MainWindow", text); }

struct Range {
    double minimum;
    double maximum;
};

// Lightness, contrast and saturation share the default range. Each bound lies on its adjustment's
// step, which CorrectAdjustmentValue relies on.
Range rangeOf(ImageAdjustment adjustment) {
    switch (adjustment) {
        case ImageAdjustment::Exposure: return {-5.0, 12.0};
        case ImageAdjustment::WhiteBalance: return {2000.0, 11000.0};
        case ImageAdjustment::Tint: return {-16.0, 16.0};
        default: return {-100.0, 100.0};
    }
}

double clampTo(ImageAdjustment adjustment, double value) {
    const Range range = rangeOf(adjustment);
    return std::clamp(value, range.minimum, range.maximum);
}

// Returns the untranslated source text; CheckAdjustmentText passes it through trMain.
const char* liveErrorText(ImageAdjustment adjustment) {
    switch (adjustment) {
        case ImageAdjustment::Exposure: return "Exposure must be between -5.00 and 12.00 EV";
        case ImageAdjustment::Lightness: return "Lightness must be between -100 and 100";
        case ImageAdjustment::WhiteBalance: return "White balance must be between 2000K and 11000K";
        case ImageAdjustment::Tint: return "CC must be between -16.0 and 16.0";
        case ImageAdjustment::Contrast: return "Contrast must be between -100 and 100";
        case ImageAdjustment::Saturation: return "Saturation must be between -100 and 100";
    }
    return "";
}

// Exposure slider positions are twentieths of an EV.
int exposureSteps(double ev) { return static_cast<int>(std::lroundf(static_cast<float>(20.0 * ev))); }

}  // namespace

// Only exposure is clamped and rounded to the nearest step: 1.23 EV gives 24.6, so position 25.
// White balance drops the part below 100, so 5650 gives 56, and the integer adjustments drop any
// fraction.
int AdjustmentSliderFromValue(ImageAdjustment adjustment, double value) {
    switch (adjustment) {
        case ImageAdjustment::Exposure: return exposureSteps(clampTo(adjustment, value));
        case ImageAdjustment::WhiteBalance: return static_cast<int>(value) / 100;
        // Tenths are not exact in binary, so a product just under a whole number must be rounded,
        // not cut to the position below.
        case ImageAdjustment::Tint: return static_cast<int>(std::round(value * 10.0));
        default: return static_cast<int>(value);
    }
}

double AdjustmentValueFromSlider(ImageAdjustment adjustment, int position) {
    switch (adjustment) {
        // The limits are the exposure range in twentieths: -5.0 * 20 = -100 and 12.0 * 20 = 240.
        // Position 25 gives 1.25 EV.
        case ImageAdjustment::Exposure: return std::clamp(position, -100, 240) / 20.0;
        case ImageAdjustment::WhiteBalance: return position * 100.0;
        // The division is done in float, so position 1 gives about 0.1000000015; the one-decimal
        // text and the 0.001 tolerance for tint absorb the difference.
        case ImageAdjustment::Tint: return static_cast<double>(static_cast<float>(position) / 10.0f);
        default: return position;
    }
}

// Clamping comes before snapping, and since the bounds are themselves on a step, snapping cannot
// leave the range again. 1.23 EV becomes 1.25, 12.3 EV becomes 12.0, and 5650 K becomes 5700
// because std::round takes halves away from zero.
double CorrectAdjustmentValue(ImageAdjustment adjustment, double value) {
    const double clamped = clampTo(adjustment, value);
    switch (adjustment) {
        case ImageAdjustment::Exposure: return exposureSteps(clamped) / 20.0;
        case ImageAdjustment::WhiteBalance: return std::round(clamped / 100.0) * 100.0;
        case ImageAdjustment::Tint: return std::round(clamped * 10.0) / 10.0;
        default: return std::round(clamped);
    }
}

// Exposure and tint carry fractions that may differ by a tiny rounding error without any real
// correction, hence the tolerances. The other values are parsed as integers and corrected to whole
// numbers, so they can be compared exactly.
bool AdjustmentValueWasCorrected(ImageAdjustment adjustment, double typed, double corrected) {
    switch (adjustment) {
        case ImageAdjustment::Exposure: return std::abs(corrected - typed) > 0.0001;
        case ImageAdjustment::Tint: return std::abs(corrected - typed) > 0.001;
        default: return corrected != typed;
    }
}

QString AdjustmentValueText(ImageAdjustment adjustment, double value) {
    switch (adjustment) {
        case ImageAdjustment::Exposure: return QString::number(value, 'f', 2);
        case ImageAdjustment::Tint: return QString::number(value, 'f', 1);
        default: return QString::number(static_cast<long long>(std::llround(value)));
    }
}

// Goes through the field value, so slider and field show the same form: exposure position 25 gives
// 1.25 and the text "1.25".
QString AdjustmentDisplayText(ImageAdjustment adjustment, int position) {
    return AdjustmentValueText(adjustment, AdjustmentValueFromSlider(adjustment, position));
}

// Writes *value only on success, so the caller's initial value survives a failed parse.
bool ParseAdjustmentText(ImageAdjustment adjustment, const QString& text, double* value) {
    bool ok = false;
    if (adjustment == ImageAdjustment::Exposure || adjustment == ImageAdjustment::Tint) {
        const double parsed = text.toDouble(&ok);
        if (ok && std::isfinite(parsed)) *value = parsed;
        return ok && std::isfinite(parsed);
    }
    // Base 10 is fixed, so "0x10" is refused, and so is a decimal such as "12.5".
    const int parsed = text.toInt(&ok, 10);
    if (ok) *value = parsed;
    return ok;
}

// Returns blank feedback when there is nothing to report. A text that does not parse leaves value
// at 0, which lies outside the white balance range and gives its error, but inside those of
// exposure and tint, which stay blank.
AdjustmentFeedback CheckAdjustmentText(ImageAdjustment adjustment, const QString& trimmedText) {
    AdjustmentFeedback feedback;
    double value = 0.0;
    const bool parsed = ParseAdjustmentText(adjustment, trimmedText, &value);
    const Range range = rangeOf(adjustment);
    const bool outside = value < range.minimum || value > range.maximum;
    switch (adjustment) {
        case ImageAdjustment::Lightness:
        case ImageAdjustment::Contrast:
        case ImageAdjustment::Saturation:
            // Text that does not read as an integer is left to the commit.
            if (!parsed || !outside) return feedback;
            break;
        default:
            if (!outside) {
                const double corrected = CorrectAdjustmentValue(adjustment, value);
                // Uses the tolerance of AdjustmentValueWasCorrected, so the warning and the commit
                // agree: 1.23 announces 1.25, while 1.25 itself gives no warning.
                if (adjustment == ImageAdjustment::Exposure && std::abs(corrected - value) > 0.0001) {
                    feedback.state = QStringLiteral("warning");
                    feedback.hint = trMain("Will round to the nearest 0.05 EV: %1")
                                        .arg(AdjustmentValueText(adjustment, corrected));
                } else if (adjustment == ImageAdjustment::WhiteBalance && corrected != value) {
                    // A typed 5650 is announced as 5700K.
                    feedback.state = QStringLiteral("warning");
                    feedback.hint = trMain("Will round to the nearest 100K: %1K")
                                        .arg(AdjustmentValueText(adjustment, corrected));
                }
                // In-range values end here whether or not they got a warning; a tint gets none.
                return feedback;
            }
            break;
    }
    // Reached only with a value outside the range, for each of the adjustments.
    feedback.state = QStringLiteral("error");
    feedback.hint = trMain(liveErrorText(adjustment));
    feedback.isError = true;
    return feedback;
}

QString AdjustmentGuidanceText(ImageAdjustment adjustment) {
    switch (adjustment) {
        case ImageAdjustment::Exposure: return trMain("Exposure: -5.00 to 12.00, 0.05 steps, up to 2 decimals");
        case ImageAdjustment::Lightness: return trMain("Lightness: -100 to 100, integers only");
        case ImageAdjustment::WhiteBalance: return trMain("WB/K: 2000-11000, 100K steps, digits only (up to 5)");
        case ImageAdjustment::Tint: return trMain("CC: -16.0 to 16.0, up to 1 decimal");
        case ImageAdjustment::Contrast: return trMain("Contrast: -100 to 100, integers only");
        case ImageAdjustment::Saturation: return trMain("Saturation: -100 to 100, integers only");
    }
    return {};
}

QString AdjustmentRejectedText(ImageAdjustment adjustment) {
    switch (adjustment) {
        case ImageAdjustment::Exposure: return trMain("Exposure supports -5.00 to 12.00 with up to 2 decimals");
        case ImageAdjustment::Lightness: return trMain("Lightness only accepts integers from -100 to 100");
        case ImageAdjustment::WhiteBalance: return trMain("WB/K only accepts up to 5 digits (2000-11000)");
        case ImageAdjustment::Tint: return trMain("CC supports -16.0 to 16.0 with up to 1 decimal");
        case ImageAdjustment::Contrast: return trMain("Contrast only accepts integers from -100 to 100");
        case ImageAdjustment::Saturation: return trMain("Saturation only accepts integers from -100 to 100");
    }
    return {};
}

// Expects the value after correction; it is only formatted here, not clamped or snapped again.
QString AdjustmentCorrectedText(ImageAdjustment adjustment, double value) {
    const QString text = AdjustmentValueText(adjustment, value);
    switch (adjustment) {
        case ImageAdjustment::Exposure: return trMain("Adjusted to a valid Exposure value: %1 EV").arg(text);
        case ImageAdjustment::Lightness: return trMain("Adjusted to a valid Lightness value: %1").arg(text);
        case ImageAdjustment::WhiteBalance:
            return trMain("Adjusted to the nearest 100K white balance: %1K").arg(text);
        case ImageAdjustment::Tint: return trMain("Adjusted to a valid CC value: %1").arg(text);
        case ImageAdjustment::Contrast: return trMain("Adjusted to a valid Contrast value: %1").arg(text);
        case ImageAdjustment::Saturation: return trMain("Adjusted to a valid Saturation value: %1").arg(text);
    }
    return {};
}

// The whole text must be an integer: "1920" can pass, "1921" fails as odd and "1920.0" does not
// parse.
bool IsValidFrameSizeText(const QString& trimmedText, int minimum, int maximum) {
    bool ok = false;
    const int value = trimmedText.toInt(&ok, 10);
    return ok && value >= minimum && value <= maximum && value % 2 == 0;
}

bool IsValidSpeedText(const QString& trimmedText) {
    QString text = trimmedText;
    // Only one "x" is removed, so "2xx" still fails to parse. The trim below allows a space before
    // it, as in "1.5 x".
    if (text.endsWith(QLatin1Char('x'), Qt::CaseInsensitive)) text.chop(1);
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // "nan" parses but fails both comparisons, and "inf" is above 16, so neither needs a separate
    // check.
    return ok && value >= 1.0 && value <= 16.0;
}

}  // namespace quorvex::app::ui
