// Vector lanes for the row kernels: the same IEEE operations as the scalar code, two cells at a
// time with SSE2 or four with AVX2. min and max follow the x86 rule (a < b ? a : b, a > b ? a : b,
// the second operand on NaN), which is exactly what the scalar selects compute.
//
// Included only by the row-kernel translation units; everything here has internal linkage so the
// AVX2 unit (built with -mavx2) shares no symbol with code that runs on older processors.
#pragma once

#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/raw/fpn_row_kernels.h"

namespace quorvex::core {
namespace {

#if defined(__SSE2__)
struct Sse2Lanes {
    using V = __m128d;
    static constexpr int kLanes = 2;
    static V set(double v) { return _mm_set1_pd(v); }
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static V loadFloats(const float* p) {
        return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))));
    }
    // kLanes cells: the even-column samples and the odd-column samples as doubles.
    static void loadCells(const uint16_t* p, V& even, V& odd) {
        const __m128i pairs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        even = _mm_cvtepi32_pd(_mm_and_si128(pairs, _mm_set1_epi32(0xFFFF)));
        odd = _mm_cvtepi32_pd(_mm_srli_epi32(pairs, 16));
    }
    // Truncates both (already clamped to 0 .. 65535) and stores them interleaved.
    static void storeCells(uint16_t* p, V even, V odd) {
        const __m128i e = _mm_cvttpd_epi32(even);
        const __m128i o = _mm_cvttpd_epi32(odd);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_or_si128(e, _mm_slli_epi32(o, 16)));
    }
    // Rounds both to float and stores them interleaved.
    static void storeFloatCells(float* p, V even, V odd) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(_mm_cvtpd_ps(even), _mm_cvtpd_ps(odd)));
    }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V min(V a, V b) { return _mm_min_pd(a, b); }
    static V max(V a, V b) { return _mm_max_pd(a, b); }
    static V less(V a, V b) { return _mm_cmplt_pd(a, b); }
    static V select(V mask, V a, V b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
    static V roundToFloat(V v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
    // quantize_sample: clamp to [-1, 65536], round halves to even with 1.5 x 2^52, clamp to
    // [0, top].
    static V quantize(V v, V top) {
        v = _mm_max_pd(v, set(-1.0));
        v = _mm_min_pd(v, set(65536.0));
        const V shift = set(6755399441055744.0);
        v = _mm_sub_pd(_mm_add_pd(v, shift), shift);
        return _mm_min_pd(_mm_max_pd(v, _mm_setzero_pd()), top);
    }
};
#endif

#if defined(__AVX2__)
struct Avx2Lanes {
    using V = __m256d;
    static constexpr int kLanes = 4;
    static V set(double v) { return _mm256_set1_pd(v); }
    static V load(const double* p) { return _mm256_loadu_pd(p); }
    static V loadFloats(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static void loadCells(const uint16_t* p, V& even, V& odd) {
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        even = _mm256_cvtepi32_pd(_mm_and_si128(pairs, _mm_set1_epi32(0xFFFF)));
        odd = _mm256_cvtepi32_pd(_mm_srli_epi32(pairs, 16));
    }
    static void storeCells(uint16_t* p, V even, V odd) {
        const __m128i e = _mm256_cvttpd_epi32(even);
        const __m128i o = _mm256_cvttpd_epi32(odd);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(e, _mm_slli_epi32(o, 16)));
    }
    static void storeFloatCells(float* p, V even, V odd) {
        const __m128 e = _mm256_cvtpd_ps(even);
        const __m128 o = _mm256_cvtpd_ps(odd);
        _mm_storeu_ps(p, _mm_unpacklo_ps(e, o));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(e, o));
    }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V min(V a, V b) { return _mm256_min_pd(a, b); }
    static V max(V a, V b) { return _mm256_max_pd(a, b); }
    static V less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static V select(V mask, V a, V b) { return _mm256_blendv_pd(b, a, mask); }
    static V roundToFloat(V v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
    // Rounding to nearest even directly; NaN and out-of-range values end in the same clamps.
    static V quantize(V v, V top) {
        v = _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        return _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), top);
    }
};
#endif

// FPN with dither and rounding over whole vectors of cells; returns the cells done.
template <class L>
inline int ditheredRowLanes(const uint16_t* in, uint16_t* out, int cells, const RowKernelArgs& a) {
    using V = typename L::V;
    const V mu[2] = {L::set(a.mu[0]), L::set(a.mu[1])};
    const V one = L::set(1.0);
    const V whitev = L::set(a.white);
    const V top = L::set(static_cast<double>(a.whiteInt));
    int j = 0;
    for (; j + L::kLanes <= cells; j += L::kLanes) {
        V raw[2];
        L::loadCells(in + 2 * j, raw[0], raw[1]);
        const V d = L::loadFloats(a.dither + j);
        V q[2];
        for (int p = 0; p < 2; ++p) {
            const V x = L::sub(raw[p], L::add(L::load(a.c0[p] + j), mu[p]));
            const V poly = L::mul(L::add(L::add(L::load(a.c1[p] + j), one), L::mul(L::load(a.c2[p] + j), x)), x);
            const V v = L::add(L::add(d, mu[p]), poly);
            q[p] = L::quantize(L::select(L::less(raw[p], whitev), v, whitev), top);
        }
        L::storeCells(out + 2 * j, q[0], q[1]);
    }
    return j;
}

// FPN rounded to float, the servo rows (when set) in double rounded to float, dither and rounding
// over whole vectors of cells; returns the cells done.
template <class L, bool kServo, bool kPrepared>
inline int fusedRowLanes(const uint16_t* in, uint16_t* out, int cells, const RowKernelArgs& a) {
    using V = typename L::V;
    const V mu[2] = {L::set(a.mu[0]), L::set(a.mu[1])};
    const V one = L::set(1.0);
    const V whitev = L::set(a.white);
    const V servoWhite = L::set(a.servoWhite);
    const V protect = L::set(a.protect);
    const V sign = L::set(a.servoSign);
    const V zero = L::set(0.0);
    const V top = L::set(static_cast<double>(a.whiteInt));
    int j = 0;
    for (; j + L::kLanes <= cells; j += L::kLanes) {
        V raw[2];
        L::loadCells(in + 2 * j, raw[0], raw[1]);
        const V d = L::loadFloats(a.dither + j);
        V q[2];
        for (int p = 0; p < 2; ++p) {
            // x = r - (c0 + mu); y = mu + ((c1 + 1) + c2 x) x
            const V offset = kPrepared ? L::load(a.c0[p] + j) : L::add(L::load(a.c0[p] + j), mu[p]);
            const V gain = kPrepared ? L::load(a.c1[p] + j) : L::add(L::load(a.c1[p] + j), one);
            const V x = L::sub(raw[p], offset);
            const V y = L::add(mu[p], L::mul(L::add(gain, L::mul(L::load(a.c2[p] + j), x)), x));
            V f = L::roundToFloat(y);
            if constexpr (kServo) {
                const V row = L::load(a.servo[p] + j);
                const V sum = L::add(f, kPrepared ? row : L::mul(sign, row));
                // min(sum, white), then raised to 0: the servo's clamp.
                const V corrected = L::roundToFloat(L::max(zero, L::min(servoWhite, sum)));
                f = L::select(L::less(f, protect), corrected, f);
            }
            // Saturated sources come out as white whatever the servo did.
            q[p] = L::quantize(L::select(L::less(raw[p], whitev), L::add(f, d), whitev), top);
        }
        L::storeCells(out + 2 * j, q[0], q[1]);
    }
    return j;
}

// The fused row with the template flags picked from the arguments.
template <class L>
inline int fusedRowDispatch(const uint16_t* in, uint16_t* out, int cells, const RowKernelArgs& a) {
    const bool servo = a.servo[0] != nullptr;
    if (a.prepared) {
        return servo ? fusedRowLanes<L, true, true>(in, out, cells, a) : fusedRowLanes<L, false, true>(in, out, cells, a);
    }
    return servo ? fusedRowLanes<L, true, false>(in, out, cells, a) : fusedRowLanes<L, false, false>(in, out, cells, a);
}

// FPN values rounded to float over whole vectors of cells (saturated samples: white as float);
// returns the cells done.
template <class L>
inline int fpnFloatRowLanes(const uint16_t* in, float* out, int cells, const RowKernelArgs& a) {
    using V = typename L::V;
    const V mu[2] = {L::set(a.mu[0]), L::set(a.mu[1])};
    const V one = L::set(1.0);
    const V whitev = L::set(a.white);
    const V whiteAsFloat = L::set(static_cast<double>(static_cast<float>(a.white)));
    int j = 0;
    for (; j + L::kLanes <= cells; j += L::kLanes) {
        V raw[2];
        L::loadCells(in + 2 * j, raw[0], raw[1]);
        V y[2];
        for (int p = 0; p < 2; ++p) {
            const V x = L::sub(raw[p], L::add(L::load(a.c0[p] + j), mu[p]));
            const V v = L::add(mu[p], L::mul(L::add(L::add(L::load(a.c1[p] + j), one), L::mul(L::load(a.c2[p] + j), x)), x));
            y[p] = L::select(L::less(raw[p], whitev), v, whiteAsFloat);
        }
        L::storeFloatCells(out + 2 * j, y[0], y[1]);
    }
    return j;
}

}  // namespace
}  // namespace quorvex::core
