/*
 * Combines the user's white balance with a clip's metadata into one gain and one black level per
 * tap. computePackedParams drives the work: it gets red and blue ratios from the response model,
 * scales the clip's gains by them, reorders gains and black levels alike, then folds the
 * black-level stretch into each gain. The key comparison and approx_equal4 let a caller detect
 * changed inputs or results. No state is kept between calls.
 */
#include "core/isp/gpu_isp_strategy.h"

#include <algorithm>
#include <cmath>

namespace quorvex::core {

namespace {

// The floor of 0.1 keeps the logarithm and the division in the response curves finite when kelvin
// is zero or negative.
float modelKiloKelvin(int kelvin) {
    const float k = static_cast<float>(kelvin) / 1000.0f;
    return k > 0.1f ? k : 0.1f;
}

float redResponse(int kelvin, float tint) {
    const float k = modelKiloKelvin(kelvin);
    return (1.045f - 0.0364f * tint) * (1.3713002f * std::log10(k) - 0.5074629f / k + 3.8542333f);
}

float blueResponse(int kelvin, float tint) {
    const float k = modelKiloKelvin(kelvin);
    return (1.05f - 0.0219f * tint) * (0.7584725f * std::log10(k) + 1.0388244f / k + 0.06816728f);
}

float safeRatio(float numerator, float denominator) {
    if (!std::isfinite(numerator) || !std::isfinite(denominator)) return 1.0f;
    if (std::fabs(denominator) <= 0.000001f) return 1.0f;
    return numerator / denominator;
}

// A NaN or infinity never matches, not even itself, so a key holding one compares unequal to its
// own copy.
bool sameFinite(float a, float b) { return std::isfinite(a) && std::isfinite(b) && a == b; }

}  // namespace

bool PackedISPCacheKey::operator==(const PackedISPCacheKey& other) const {
    if (userWhiteBalance != other.userWhiteBalance ||
        clipColorTemperature != other.clipColorTemperature || clipPattern != other.clipPattern) {
        return false;
    }
    if (!sameFinite(userTint, other.userTint) || !sameFinite(clipTint, other.clipTint) ||
        !sameFinite(clipWhite, other.clipWhite)) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (!sameFinite(clipGains[i], other.clipGains[i])) return false;
        if (!sameFinite(clipBlack[i], other.clipBlack[i])) return false;
    }
    return true;
}

void GPUISPStrategy::computeWbAdjustments(int kelvin, float tint, int referenceKelvin,
                                          float referenceTint, float& adjR, float& adjB) {
    // The clip's own setting is the denominator, so a user setting equal to it gives exactly 1 and
    // leaves the clip's gains unchanged.
    adjR = safeRatio(redResponse(kelvin, tint), redResponse(referenceKelvin, referenceTint));
    adjB = safeRatio(blueResponse(kelvin, tint), blueResponse(referenceKelvin, referenceTint));
}

void GPUISPStrategy::computePackedParams(const ISPParams& params, const ImageMetadata& metadata,
                                         float gains[4], float black[4], int& patternIndex) {
    float adjR = 1.0f;
    float adjB = 1.0f;
    computeWbAdjustments(params.whiteBalance, params.tint,
                         static_cast<int>(metadata.colorTemperature), metadata.tint, adjR, adjB);
    const float canonicalGains[4] = {metadata.wbGains[0], adjR * metadata.wbGains[1],
                                     adjB * metadata.wbGains[2], metadata.wbGains[3]};
    float tapGains[4];
    // Both arrays must be in tap order before the loop below, which pairs gain i with black level
    // i.
    packBayerTaps(metadata.bayerPattern, canonicalGains, tapGains);
    packBayerTaps(metadata.bayerPattern, metadata.blackLevel, black);
    patternIndex = getBayerPatternIndex(metadata.bayerPattern);
    for (int i = 0; i < 4; ++i) {
        // A black level at or above white would divide by zero or flip the span.
        const float white = metadata.whiteLevel > black[i] ? metadata.whiteLevel : black[i] + 1.0f;
        // Stretches the range left after black subtraction back to full white: black 64 and white
        // 1023 give 1023 / 959, about 1.067 times the gain.
        float gain = tapGains[i] * white / (white - black[i]);
        // Has to precede the clamp, which would pass a NaN through; an infinite gain also ends at
        // 0.001 here, not at 64.
        if (!std::isfinite(gain)) gain = 0.001f;
        gains[i] = std::clamp(gain, 0.001f, 64.0f);
    }
}

void GPUISPStrategy::packBayerTaps(BayerPattern pattern, const float in[4], float out[4]) {
    static constexpr int kOrder[5][4] = {
        {1, 0, 3, 2},  // RGGB
        {2, 3, 0, 1},  // BGGR
        {0, 1, 2, 3},  // GRBG (the canonical order)
        {3, 2, 1, 0},  // GBRG
        {0, 1, 2, 3},  // unknown
    };
    // The enum's numeric value picks the row, so the rows must keep the enum's order. For RGGB,
    // tap 0 takes in[1] (red) and tap 3 takes in[2] (blue).
    const int p = static_cast<int>(pattern);
    const int* order = kOrder[(p >= 0 && p < 4) ? p : 4];
    for (int i = 0; i < 4; ++i) out[i] = in[order[i]];
}

int GPUISPStrategy::getBayerPatternIndex(BayerPattern pattern) {
    switch (pattern) {
        case BayerPattern::RGGB: return 0;
        case BayerPattern::BGGR: return 3;
        case BayerPattern::GRBG: return 1;
        case BayerPattern::GBRG: return 2;
        default: return 0;
    }
}

bool GPUISPStrategy::approx_equal4(const float a[4], const float b[4], float tolerance) {
    for (int i = 0; i < 4; ++i) {
        // The negated test makes a NaN difference count as unequal; a difference of exactly the
        // tolerance still passes.
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;
    }
    return true;
}

}  // namespace quorvex::core
