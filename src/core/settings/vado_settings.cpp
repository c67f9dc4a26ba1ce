/*
 * Copies the picture fields between a clip's full parameters and the smaller settings record,
 * builds a reset record and checks ranges. Capture and merge are mirror images: merging captured
 * settings into another clip transfers the picture and leaves the rest of that clip alone. Neither
 * of them checks values; ValidateVadoSettings() does that separately and changes nothing.
 */
#include "core/settings/vado_settings.h"

#include <cmath>

namespace quorvex::core {

namespace {

// Both bounds are inclusive; NaN and the infinities fail.
bool finiteWithin(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

// A field added to VadoSettings must be added here, in MergeVadoSettings() and in the preset
// file's two JSON functions, or it silently falls back to its default.
VadoSettings CaptureVadoSettings(const UIParams& params) {
    VadoSettings s;
    s.exposureCompensation = params.fExposureCompensation;
    s.lightness = params.nLightness;
    s.wb = params.nWB;
    s.tint = params.fTint;
    s.contrast = params.fContrast;
    s.saturation = params.fSaturation;
    s.fitRule = params.fitRule;
    s.outputWidth = params.outputWidth;
    s.outputHeight = params.outputHeight;
    s.anamorphicDirection = params.anamorphicDirection;
    s.anamorphicSqueezeFactor = params.anamorphicSqueezeFactor;
    return s;
}

UIParams MergeVadoSettings(const VadoSettings& settings, const UIParams& params) {
    UIParams merged = params;
    merged.fExposureCompensation = settings.exposureCompensation;
    merged.nLightness = settings.lightness;
    merged.nWB = settings.wb;
    merged.fTint = settings.tint;
    merged.fContrast = settings.contrast;
    merged.fSaturation = settings.saturation;
    merged.fitRule = settings.fitRule;
    merged.outputWidth = settings.outputWidth;
    merged.outputHeight = settings.outputHeight;
    merged.anamorphicDirection = settings.anamorphicDirection;
    merged.anamorphicSqueezeFactor = settings.anamorphicSqueezeFactor;
    return merged;
}

VadoSettings BuildResetVadoSettings(int32_t wb, float tint) {
    VadoSettings s;
    // The two values are judged separately: wb 1500 with tint 4 gives 6500 and 4.
    s.wb = (wb >= 2000 && wb <= 11000) ? wb : 6500;
    s.tint = finiteWithin(tint, -16.0f, 16.0f) ? tint : 0.0f;
    return s;
}

// Runs through all the rules instead of stopping at the first failure, so the user can be shown
// everything at once.
VadoSettingsValidation ValidateVadoSettings(const VadoSettings& s) {
    VadoSettingsValidation result;
    auto fail = [&result](const char* message) { result.messages.emplace_back(message); };

    if (!finiteWithin(s.exposureCompensation, -5.0f, 12.0f))
        fail("Exposure out of range [-5.00, 12.00]");
    if (s.lightness < -100 || s.lightness > 100) fail("Lightness out of range [-100, 100]");
    if (s.wb < 2000 || s.wb > 11000) fail("WB out of range [2000, 11000]");
    if (!finiteWithin(s.tint, -16.0f, 16.0f)) fail("CC out of range [-16.0, 16.0]");
    if (!finiteWithin(s.contrast, -100.0f, 100.0f)) fail("Contrast out of range [-100, 100]");
    if (!finiteWithin(s.saturation, -100.0f, 100.0f)) fail("Saturation out of range [-100, 100]");
    if (s.fitRule < 0 || s.fitRule > 2) fail("Unknown fit rule");

    const bool bothSet = s.outputWidth >= 1 && s.outputHeight >= 1;
    const bool source = s.outputWidth == 0 && s.outputHeight == 0;
    // 1920x0 or a negative size is neither case and gets this single message; the width and height
    // limits are then skipped.
    if (!bothSet && !source) {
        fail("Resolution must be either Source (0x0) or both width and height set");
    } else if (bothSet) {
        // 1281x700 yields two messages: the width is odd, and the height is below 720.
        if (s.outputWidth % 2 != 0 || s.outputWidth < 1280 || s.outputWidth > 4608)
            fail("Width must be even in [1280, 4608]");
        if (s.outputHeight % 2 != 0 || s.outputHeight < 720 || s.outputHeight > 3072)
            fail("Height must be even in [720, 3072]");
    }

    if (s.anamorphicDirection < 0 || s.anamorphicDirection > 2) fail("Unknown desqueeze direction");
    if (!finiteWithin(s.anamorphicSqueezeFactor, 1.0f, 2.5f))
        fail("Desqueeze ratio out of range [1.00, 2.50]");
    return result;
}

}  // namespace quorvex::core
