/*
 * Maps a displayed colour to its exposure zone: each channel is decoded to linear light and
 * encoded again with the Rec.709 curve, then the brightest channel and the luma are compared with
 * fixed limits.
 */
#include "app/ui/widgets/false_colour_zones.h"

#include <algorithm>
#include <cmath>

namespace quorvex::app::ui {
namespace {

float displayToLinear(float v, float gamma) {
    v = std::clamp(v, 0.0f, 1.0f);
    // Gammas near 2.2 use the piecewise sRGB curve; others, such as 2.6, a plain power.
    if (std::fabs(gamma - 2.2f) < 0.2f) {
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    }
    return std::pow(v, gamma);
}

float rec709(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x < 0.018f ? 4.5f * x : 1.099f * std::pow(x, 0.45f) - 0.099f;
}

float luma(float r, float g, float b) {
    return std::clamp(0.2126f * r + 0.7152f * g + 0.0722f * b, 0.0f, 1.0f);
}

}  // namespace

DisplayColour falseColourOf(DisplayColour c, float gamma) {
    const float r = rec709(displayToLinear(c.r, gamma));
    const float g = rec709(displayToLinear(c.g, gamma));
    const float b = rec709(displayToLinear(c.b, gamma));
    const float y = luma(r, g, b);
    const float peak = std::clamp(std::max({r, g, b}), 0.0f, 1.0f);
    // The peak is tested before the luma, so pure blue counts as clipped although its luma is only
    // 0.0722.
    if (peak >= 0.99f) return {1.0f, 0.0f, 0.0f};
    if (peak >= 0.97f) return {1.0f, 1.0f, 0.0f};
    if (y < 0.025f) return {179.0f / 255.0f, 0.0f, 1.0f};
    if (y < 0.04f) return {0.0f, 0.0f, 1.0f};
    if (y >= 0.38f && y < 0.42f) return {0.0f, 1.0f, 0.0f};
    if (y >= 0.52f && y < 0.56f) return {1.0f, 179.0f / 255.0f, 179.0f / 255.0f};
    // Grey comes from the input, not the re-encoded values: 0.5 gives y of about 0.45, between the
    // zones, and stays 0.5.
    const float grey = luma(c.r, c.g, c.b);
    return {grey, grey, grey};
}

}  // namespace quorvex::app::ui
