// Fixed-pattern-noise correction of a GRBG Bayer plane (row stride = width, channels G1 R B G2 at
// (2i, 2j), (2i, 2j+1), (2i+1, 2j), (2i+1, 2j+1)). Channel rows below `half` use the top
// half-field coefficients, the others the bottom ones.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/raw/channel_coeffs.h"

namespace quorvex::core {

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

inline constexpr int kRowSpanCells = 256;

// Walks one pixel row of 2 x channelColumns samples in spans of cells: each span's samples are
// split by column parity into arrays of doubles, compute(raw, result, j0, count) fills the
// per-parity results (samples, 0 .. 65535), and these are interleaved into out. Contiguous per-parity loops vectorise
// well. A span is read completely before it is written, so out may equal in.
template <typename Compute>
inline void for_row_cells(const uint16_t* in, uint16_t* out, int channelColumns, Compute compute) {
    alignas(64) double raw[2][kRowSpanCells];
    alignas(64) int32_t result[2][kRowSpanCells];
    for (int j0 = 0; j0 < channelColumns; j0 += kRowSpanCells) {
        const int count = channelColumns - j0 < kRowSpanCells ? channelColumns - j0 : kRowSpanCells;
        const uint16_t* s = in + 2 * static_cast<size_t>(j0);
        int j = 0;
#if defined(__SSE2__)
        // Four cells at a time: the even samples are the low halves of 32-bit lanes, the odd ones
        // the high halves.
        const __m128i low = _mm_set1_epi32(0xFFFF);
        for (; j + 4 <= count; j += 4) {
            const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * j));
            const __m128i even = _mm_and_si128(pairs, low);
            const __m128i odd = _mm_srli_epi32(pairs, 16);
            _mm_store_pd(raw[0] + j, _mm_cvtepi32_pd(even));
            _mm_store_pd(raw[0] + j + 2, _mm_cvtepi32_pd(_mm_shuffle_epi32(even, 0x0E)));
            _mm_store_pd(raw[1] + j, _mm_cvtepi32_pd(odd));
            _mm_store_pd(raw[1] + j + 2, _mm_cvtepi32_pd(_mm_shuffle_epi32(odd, 0x0E)));
        }
#endif
        for (; j < count; ++j) {
            raw[0][j] = s[2 * j];
            raw[1][j] = s[2 * j + 1];
        }
        compute(raw, result, j0, count);
        uint16_t* o = out + 2 * static_cast<size_t>(j0);
        j = 0;
#if defined(__SSE2__)
        for (; j + 4 <= count; j += 4) {
            const __m128i even = _mm_load_si128(reinterpret_cast<const __m128i*>(result[0] + j));
            const __m128i odd = _mm_load_si128(reinterpret_cast<const __m128i*>(result[1] + j));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * j), _mm_or_si128(even, _mm_slli_epi32(odd, 16)));
        }
#endif
        for (; j < count; ++j) {
            o[2 * j] = static_cast<uint16_t>(result[0][j]);
            o[2 * j + 1] = static_cast<uint16_t>(result[1][j]);
        }
    }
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
