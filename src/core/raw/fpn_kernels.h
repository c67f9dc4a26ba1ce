// Fixed-pattern-noise correction of a GRBG Bayer plane (row stride = width, channels G1 R B G2 at
// (2i, 2j), (2i, 2j+1), (2i+1, 2j), (2i+1, 2j+1)). Channel rows below `half` use the top
// half-field coefficients, the others the bottom ones.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/raw/channel_coeffs.h"

namespace quorvex::core {

inline constexpr int kCfaRowOffset[4] = {0, 0, 1, 1};
inline constexpr int kCfaColOffset[4] = {0, 1, 0, 1};

// FPN value of one unsaturated sample; the order of operations is part of the result.
inline double fpn_value(double raw, double c0, double c1, double c2, double mu) {
    const double x = raw - (c0 + mu);
    return mu + ((c1 + 1.0) + c2 * x) * x;
}

// The correction without dither or rounding into a float plane of width x height values;
// saturated samples (>= white) store white. Writes nothing when height <= 0 or width < 2; with an
// odd width the last column is not written.
void correct_float_intermediate(const uint16_t* src, float* dst, int height, int width, int half,
                                const ChannelCoeffs_t coeffs[4], double white);

// White truncated to an integer and kept inside the 16-bit range, so clamping never overflows.
inline int white_as_int(double white) {
    if (!(white > 0.0)) return 0;
    if (white >= 65535.0) return 65535;
    return static_cast<int>(white);
}

// Rounds a corrected value to a sample: nearest with halves to even (the default rounding mode),
// then clamped to 0 .. whiteInt. NaN gives 0.
inline uint16_t quantize_sample(double value, int whiteInt) {
    const double rounded = std::nearbyint(value);
    if (!(rounded > 0.0)) return 0;
    if (rounded >= whiteInt) return static_cast<uint16_t>(whiteInt);
    return static_cast<uint16_t>(rounded);
}

}  // namespace quorvex::core

extern "C" {

// Corrects a whole frame to 16-bit samples with the shared dither (one value per 2x2 cell),
// rounding halves to even and clamping to 0 .. white truncated. dst may equal src. Writes
// nothing when height < 2 or width < 2; an odd last row or column is not written.
void correct_float_c(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                     const ChannelCoeffs_t coeffs[4], double white);

}  // extern "C"
