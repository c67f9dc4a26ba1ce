/*
 * Corrects one pixel row at a time, choosing between vector and scalar loops at run time. Each
 * public kernel lets the vector form for the requested path do as many cells as it can, then
 * passes that count to the scalar loop, which finishes the row. If no vector form runs, the count
 * stays 0 and the scalar loop does the whole row. The two must therefore agree bit for bit, or
 * results would change along a row.
 */
#include "core/raw/fpn_row_kernels.h"

#include "core/raw/field_servo_float.h"
#include "core/raw/fpn_kernels.h"
#include "core/raw/fpn_row_lanes.h"

namespace quorvex::core {

#if defined(QUORVEX_RAW_AVX2)
// Built in fpn_row_kernels_avx2.cpp; each returns the cells it did (whole vectors).
int dithered_row_avx2(const uint16_t* in, uint16_t* out, int cells, const RowKernelArgs& args);
int fused_row_avx2(const uint16_t* in, uint16_t* out, int cells, const RowKernelArgs& args);
int fpn_float_row_avx2(const uint16_t* in, float* out, int cells, const RowKernelArgs& args);
#endif

namespace {

// Evaluates the polynomial in double and rounds once. With raw 100, c0 2, mu 64, c1 0.5, c2 0 and
// dither 0.25, x is 34 and the value 64.25 + 51 = 115.25, stored as 115. The order of the
// additions is part of the result, so regrouping them could break the match with the vector forms.
void ditheredScalar(const uint16_t* in, uint16_t* out, int from, int cells, const RowKernelArgs& a) {
    for (int j = from; j < cells; ++j) {
        const double d = a.dither[j];
        double v[2];
        for (int p = 0; p < 2; ++p) {
            const double r = in[2 * j + p];
            const double x = r - (a.c0[p][j] + a.mu[p]);
            const double value = (d + a.mu[p]) + ((a.c1[p][j] + 1.0) + a.c2[p][j] * x) * x;
            // A saturated sample takes white without dither; a white of 1023.7 then rounds to 1024
            // and is clamped to whiteInt, 1023.
            v[p] = r < a.white ? value : a.white;
        }
        // Both samples of the cell are read before either is written, which lets out equal in.
        out[2 * j] = quantize_sample(v[0], a.whiteInt);
        out[2 * j + 1] = quantize_sample(v[1], a.whiteInt);
    }
}

void fusedScalar(const uint16_t* in, uint16_t* out, int from, int cells, const RowKernelArgs& a) {
    for (int j = from; j < cells; ++j) {
        const double d = a.dither[j];
        double v[2];
        for (int p = 0; p < 2; ++p) {
            const double r = in[2 * j + p];
            // With prepared set, the array already holds c0 + mu; adding mu again would shift the
            // sample twice. mu itself is still needed for the final sum.
            const double offset = a.prepared ? a.c0[p][j] : a.c0[p][j] + a.mu[p];
            const double gain = a.prepared ? a.c1[p][j] : a.c1[p][j] + 1.0;
            const double x = r - offset;
            // Rounding to float before the servo and dither means this can differ from
            // ditheredScalar in the last step even without servo rows.
            float f = static_cast<float>(a.mu[p] + (gain + a.c2[p][j] * x) * x);
            if (a.servo[p] != nullptr) {
                const double value = f;
                const double delta = a.prepared ? a.servo[p][j] : a.servoSign * a.servo[p][j];
                const float corrected = static_cast<float>(servo_corrected(value, delta, a.servoWhite));
                // Protection looks at the corrected value, while the white test below looks at the
                // raw sample.
                f = value < a.protect ? corrected : f;
            }
            v[p] = r < a.white ? static_cast<double>(f) + d : a.white;
        }
        out[2 * j] = quantize_sample(v[0], a.whiteInt);
        out[2 * j + 1] = quantize_sample(v[1], a.whiteInt);
    }
}

void fpnFloatScalar(const uint16_t* in, float* out, int from, int cells, const RowKernelArgs& a) {
    const float whiteF = static_cast<float>(a.white);
    for (int j = from; j < cells; ++j) {
        for (int p = 0; p < 2; ++p) {
            const double r = in[2 * j + p];
            const float y = static_cast<float>(fpn_value(r, a.c0[p][j], a.c1[p][j], a.c2[p][j], a.mu[p]));
            out[2 * j + p] = r < a.white ? y : whiteF;
        }
    }
}

bool processorHasAvx2() {
#if defined(QUORVEX_RAW_AVX2)
    // The processor is asked once; later calls reuse the answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace

bool row_kernel_path_available(RowKernelPath path) {
    switch (path) {
        case RowKernelPath::Scalar:
            return true;
        // SSE2 is settled at build time, with no processor check.
        case RowKernelPath::Sse2:
#if defined(__SSE2__)
            return true;
#else
            return false;
#endif
        case RowKernelPath::Avx2:
            return processorHasAvx2();
    }
    return false;
}

RowKernelPath best_row_kernel_path() {
    if (row_kernel_path_available(RowKernelPath::Avx2)) return RowKernelPath::Avx2;
    if (row_kernel_path_available(RowKernelPath::Sse2)) return RowKernelPath::Sse2;
    return RowKernelPath::Scalar;
}

// The processor check is repeated here, so asking for Avx2 without support runs the scalar loop,
// not SSE2.
void dithered_row(RowKernelPath path, const uint16_t* in, uint16_t* out, int cells, const RowKernelArgs& args) {
    int done = 0;
#if defined(QUORVEX_RAW_AVX2)
    if (path == RowKernelPath::Avx2 && processorHasAvx2()) done = dithered_row_avx2(in, out, cells, args);
#endif
#if defined(__SSE2__)
    if (path == RowKernelPath::Sse2) done = ditheredRowLanes<Sse2Lanes>(in, out, cells, args);
#endif
    ditheredScalar(in, out, done, cells, args);
}

// The only kernel here that honours prepared; the others would add mu and 1 to already folded
// arrays.
void fused_row(RowKernelPath path, const uint16_t* in, uint16_t* out, int cells, const RowKernelArgs& args) {
    int done = 0;
#if defined(QUORVEX_RAW_AVX2)
    if (path == RowKernelPath::Avx2 && processorHasAvx2()) done = fused_row_avx2(in, out, cells, args);
#endif
#if defined(__SSE2__)
    if (path == RowKernelPath::Sse2) {
        done = fusedRowDispatch<Sse2Lanes>(in, out, cells, args);
    }
#endif
    fusedScalar(in, out, done, cells, args);
}

void fpn_float_row(RowKernelPath path, const uint16_t* in, float* out, int cells, const RowKernelArgs& args) {
    int done = 0;
#if defined(QUORVEX_RAW_AVX2)
    if (path == RowKernelPath::Avx2 && processorHasAvx2()) done = fpn_float_row_avx2(in, out, cells, args);
#endif
#if defined(__SSE2__)
    if (path == RowKernelPath::Sse2) done = fpnFloatRowLanes<Sse2Lanes>(in, out, cells, args);
#endif
    // If the vector form did 8 of 10 cells, this handles cells 8 and 9.
    fpnFloatScalar(in, out, done, cells, args);
}

}  // namespace quorvex::core
