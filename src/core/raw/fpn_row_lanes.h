// Vector lanes for the row kernels: the same IEEE operations as the scalar code, two doubles at a
// time with SSE2 or four with AVX2. min and max follow the x86 rule (a < b ? a : b, a > b ? a : b,
// the second operand on NaN), which is exactly what the scalar selects compute.
//
// Included only by the row-kernel translation units; everything here has internal linkage so the
// AVX2 unit (built with -mavx2) shares no symbol with code that runs on older processors.
#pragma once

#include <cstdint>
#include <immintrin.h>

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
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V min(V a, V b) { return _mm_min_pd(a, b); }
    static V max(V a, V b) { return _mm_max_pd(a, b); }
    static V less(V a, V b) { return _mm_cmplt_pd(a, b); }
    static V select(V mask, V a, V b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
    static V roundToFloat(V v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
    static void storeTruncated(int32_t* p, V v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_cvttpd_epi32(v));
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
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V min(V a, V b) { return _mm256_min_pd(a, b); }
    static V max(V a, V b) { return _mm256_max_pd(a, b); }
    static V less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static V select(V mask, V a, V b) { return _mm256_blendv_pd(b, a, mask); }
    static V roundToFloat(V v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
    static void storeTruncated(int32_t* p, V v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_cvttpd_epi32(v));
    }
};
#endif

// quantize_sample on lanes: clamp to [-1, 65536], round halves to even with 1.5 x 2^52, clamp to
// [0, top], truncate.
template <class L>
inline typename L::V quantizeLanes(typename L::V v, typename L::V top) {
    v = L::max(v, L::set(-1.0));
    v = L::min(v, L::set(65536.0));
    const typename L::V shift = L::set(6755399441055744.0);
    v = L::sub(L::add(v, shift), shift);
    v = L::max(v, L::set(0.0));
    return L::min(v, top);
}

// FPN with dither and rounding of one column parity; returns the cells done (whole vectors).
template <class L>
inline int ditheredParityLanes(const double* raw, int32_t* out, int count, const double* c0, const double* c1,
                               const double* c2, double mu, const float* d, double white, int whiteInt) {
    const typename L::V muv = L::set(mu);
    const typename L::V one = L::set(1.0);
    const typename L::V whitev = L::set(white);
    const typename L::V top = L::set(static_cast<double>(whiteInt));
    int j = 0;
    for (; j + L::kLanes <= count; j += L::kLanes) {
        const typename L::V r = L::load(raw + j);
        const typename L::V x = L::sub(r, L::add(L::load(c0 + j), muv));
        const typename L::V poly = L::mul(L::add(L::add(L::load(c1 + j), one), L::mul(L::load(c2 + j), x)), x);
        const typename L::V v = L::add(L::add(L::loadFloats(d + j), muv), poly);
        L::storeTruncated(out + j, quantizeLanes<L>(L::select(L::less(r, whitev), v, whitev), top));
    }
    return j;
}

// FPN rounded to float, the servo row (when servoRow is set) in double rounded to float, dither
// and rounding, for one column parity; returns the cells done (whole vectors).
template <class L, bool kServo>
inline int fusedParityLanes(const double* raw, int32_t* out, int count, const double* c0, const double* c1,
                            const double* c2, double mu, const float* d, const double* servoRow, double servoSign,
                            double white, double servoWhite, double protect, int whiteInt) {
    const typename L::V muv = L::set(mu);
    const typename L::V one = L::set(1.0);
    const typename L::V whitev = L::set(white);
    const typename L::V servoWhitev = L::set(servoWhite);
    const typename L::V protectv = L::set(protect);
    const typename L::V sign = L::set(servoSign);
    const typename L::V zero = L::set(0.0);
    const typename L::V top = L::set(static_cast<double>(whiteInt));
    int j = 0;
    for (; j + L::kLanes <= count; j += L::kLanes) {
        const typename L::V r = L::load(raw + j);
        const typename L::V x = L::sub(r, L::add(L::load(c0 + j), muv));
        const typename L::V y =
            L::add(muv, L::mul(L::add(L::add(L::load(c1 + j), one), L::mul(L::load(c2 + j), x)), x));
        typename L::V f = L::roundToFloat(y);
        if constexpr (kServo) {
            const typename L::V sum = L::add(f, L::mul(sign, L::load(servoRow + j)));
            // min(sum, white) then raised to 0: the servo's clamp.
            const typename L::V corrected = L::roundToFloat(L::max(zero, L::min(servoWhitev, sum)));
            f = L::select(L::less(f, protectv), corrected, f);
        }
        const typename L::V q = L::add(f, L::loadFloats(d + j));
        // Saturated sources come out as white whatever the servo did.
        L::storeTruncated(out + j, quantizeLanes<L>(L::select(L::less(r, whitev), q, whitev), top));
    }
    return j;
}

}  // namespace
}  // namespace quorvex::core
