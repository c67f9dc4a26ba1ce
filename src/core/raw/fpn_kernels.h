// Fixed-pattern-noise correction of a GRBG Bayer plane (row stride = width, channels G1 R B G2 at
// (2i, 2j), (2i, 2j+1), (2i+1, 2j), (2i+1, 2j+1)). Channel rows below `half` use the top
// half-field coefficients, the others the bottom ones.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/raw/channel_coeffs.h"

namespace quorvex::core {

class RowWorkers;

inline constexpr int kCfaRowOffset[4] = {0, 0, 1, 1};
inline constexpr int kCfaColOffset[4] = {0, 1, 0, 1};

// FPN value of one unsaturated sample; the order of operations is part of the result.
inline double fpn_value(double raw, double c0, double c1, double c2, double mu) {
    const double x = raw - (c0 + mu);
    return mu + ((c1 + 1.0) + c2 * x) * x;
}

// The coefficients one pixel row reads: its even-column channel (G1 or B) and its odd-column
// channel (R or G2), for the half-field of its channel row.
struct FpnRowCoeffs {
    const double* c0[2];
    const double* c1[2];
    const double* c2[2];
    double mu[2];
};

inline FpnRowCoeffs fpn_row_coeffs(const ChannelCoeffs_t coeffs[4], int pixelRow, int half) {
    const bool bottom = (pixelRow / 2) >= half;
    const int first = (pixelRow & 1) ? 2 : 0;
    FpnRowCoeffs row;
    for (int p = 0; p < 2; ++p) {
        const ChannelCoeffs_t& c = coeffs[first + p];
        row.c0[p] = bottom ? c.c0b : c.c0t;
        row.c1[p] = bottom ? c.c1b : c.c1t;
        row.c2[p] = bottom ? c.c2b : c.c2t;
        row.mu[p] = c.mu;
    }
    return row;
}

// FPN values of one pixel row (2 x channelColumns samples) as floats; saturated samples store
// white.
void fpn_row_to_float(const uint16_t* in, float* out, int channelColumns, const FpnRowCoeffs& row,
                      double white);

// The correction without dither or rounding into a float plane of width x height values;
// saturated samples (>= white) store white. Writes nothing when height <= 0 or width < 2; with an
// odd width the last column is not written.
void correct_float_intermediate(const uint16_t* src, float* dst, int height, int width, int half,
                                const ChannelCoeffs_t coeffs[4], double white);

// correct_float_c with its rows shared among the workers (null: the caller alone); the same
// samples, since each row reads only its own samples and dither values. Out of place, every
// sample of dst is written: without coefficients or a dither table it gets the source's.
void correct_float_rows(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                        const ChannelCoeffs_t coeffs[4], double white, RowWorkers* workers);

// White truncated to an integer and kept inside the 16-bit range, so clamping never overflows.
inline int white_as_int(double white) {
    if (!(white > 0.0)) return 0;
    if (white >= 65535.0) return 65535;
    return static_cast<int>(white);
}

// Rounds a corrected value to a sample: nearest with halves to even, then clamped to
// 0 .. whiteInt; NaN gives 0. Adding and removing 1.5 x 2^52 rounds to an integer in the default
// rounding mode without a library call (exact for the clamped range used here). Branch-free so
// the row loops vectorise.
inline uint16_t quantize_sample(double value, int whiteInt) {
    constexpr double kRoundingShift = 6755399441055744.0;  // 1.5 x 2^52
    double v = value > -1.0 ? value : -1.0;                // also maps NaN to -1
    v = v < 65536.0 ? v : 65536.0;
    double rounded = (v + kRoundingShift) - kRoundingShift;
    rounded = rounded > 0.0 ? rounded : 0.0;
    const double top = whiteInt;
    rounded = rounded < top ? rounded : top;
    return static_cast<uint16_t>(static_cast<int32_t>(rounded));
}


}  // namespace quorvex::core

extern "C" {

// Corrects a whole frame to 16-bit samples with the shared dither (one value per 2x2 cell),
// rounding halves to even and clamping to 0 .. white truncated. dst may equal src. Writes
// nothing when height < 2 or width < 2; an odd last row or column is not written.
void correct_float_c(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                     const ChannelCoeffs_t coeffs[4], double white);

}  // extern "C"
