// The strategy interface of the ISP's development pass, with the helpers that turn the user's
// white balance and the clip's metadata into per-CFA-position gains and black levels.
#pragma once

#include <cstdint>

#include "core/interfaces/raw_frame.h"
#include "core/isp/isp_processor.h"

namespace quorvex::core {

// The colour matrix, row order, fixed point with 12 fractional bits (divide by 4096). Rows sum to
// 4098, 4095 and 4094, so neutral stays neutral within 0.05 %.
inline constexpr float g_ccm[9] = {5681.0f, -840.0f,  -743.0f,   //
                                   -712.0f, 6394.0f,  -1587.0f,  //
                                   -131.0f, -1518.0f, 5743.0f};
inline constexpr float kCcmScale = 4096.0f;

// What the packed gains and black levels were computed from.
struct PackedISPCacheKey {
    int32_t userWhiteBalance = 0;
    float userTint = 0.0f;
    int32_t clipColorTemperature = 0;
    float clipTint = 0.0f;
    float clipGains[4] = {0, 0, 0, 0};
    float clipBlack[4] = {0, 0, 0, 0};
    float clipWhite = 0.0f;
    int32_t clipPattern = 0;

    // Equal when the integers match and every float is finite and exactly equal.
    bool operator==(const PackedISPCacheKey& other) const;
};
static_assert(sizeof(PackedISPCacheKey) == 56);

class GPUISPStrategy {
public:
    virtual ~GPUISPStrategy() = default;
    virtual bool initialize(int width, int height) = 0;
    virtual void execute(unsigned rawTexture, unsigned outputTexture, const ISPParams& params) = 0;
    virtual void updateParams(const ISPParams& params) = 0;
    virtual void updateShaderParameters(const ISPParams& params, const ImageMetadata& metadata) = 0;
    virtual void resetForPreviewSource() = 0;
    virtual const char* getName() const = 0;

    // White-balance model: red and blue responses at (kelvin, tint) relative to a reference
    // (kelvin, tint). A ratio whose parts are not finite, or whose denominator is within 1e-6 of
    // 0, is 1.
    static void computeWbAdjustments(int kelvin, float tint, int referenceKelvin,
                                     float referenceTint, float& adjR, float& adjB);
    // Gains and black levels in tap order and the shader's pattern index for a frame.
    static void computePackedParams(const ISPParams& params, const ImageMetadata& metadata,
                                    float gains[4], float black[4], int& patternIndex);
    // Reorders canonical {G1, R, B, G2} values into tap order ((x & 1) + 2 (y & 1)).
    static void packBayerTaps(BayerPattern pattern, const float in[4], float out[4]);
    // 0 RGGB, 3 BGGR, 1 GRBG, 2 GBRG, 0 otherwise: red tap = index, blue tap = 3 - index.
    static int getBayerPatternIndex(BayerPattern pattern);
    static bool approx_equal4(const float a[4], const float b[4], float tolerance);
};

}  // namespace quorvex::core
