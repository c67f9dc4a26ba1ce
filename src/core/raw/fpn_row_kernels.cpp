#include "core/raw/fpn_row_kernels.h"

#include "core/raw/field_servo_float.h"
#include "core/raw/fpn_kernels.h"
#include "core/raw/fpn_row_lanes.h"

namespace quorvex::core {

#if defined(QUORVEX_RAW_AVX2)
// Built in fpn_row_kernels_avx2.cpp.
int dithered_parity_avx2(const double* raw, int32_t* out, int count, const double* c0, const double* c1,
                         const double* c2, double mu, const float* d, double white, int whiteInt);
int fused_parity_avx2(const double* raw, int32_t* out, int count, const double* c0, const double* c1,
                      const double* c2, double mu, const float* d, const double* servoRow, double servoSign,
                      double white, double servoWhite, double protect, int whiteInt);
#endif

namespace {

void ditheredScalar(const double* raw, int32_t* out, int from, int count, const double* c0, const double* c1,
                    const double* c2, double mu, const float* d, double white, int whiteInt) {
    for (int j = from; j < count; ++j) {
        const double r = raw[j];
        const double x = r - (c0[j] + mu);
        const double v = (static_cast<double>(d[j]) + mu) + ((c1[j] + 1.0) + c2[j] * x) * x;
        out[j] = quantize_sample(r < white ? v : white, whiteInt);
    }
}

void fusedScalar(const double* raw, int32_t* out, int from, int count, const double* c0, const double* c1,
                 const double* c2, double mu, const float* d, const double* servoRow, double servoSign, double white,
                 double servoWhite, double protect, int whiteInt) {
    for (int j = from; j < count; ++j) {
        const double r = raw[j];
        float f = static_cast<float>(fpn_value(r, c0[j], c1[j], c2[j], mu));
        if (servoRow != nullptr) {
            const double v = f;
            const float corrected = static_cast<float>(servo_corrected(v, servoSign * servoRow[j], servoWhite));
            f = v < protect ? corrected : f;
        }
        const double q = static_cast<double>(f) + static_cast<double>(d[j]);
        out[j] = quantize_sample(r < white ? q : white, whiteInt);
    }
}

bool processorHasAvx2() {
#if defined(QUORVEX_RAW_AVX2)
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

void dithered_parity(RowKernelPath path, const double* raw, int32_t* out, int count, const double* c0,
                     const double* c1, const double* c2, double mu, const float* d, double white, int whiteInt) {
    int done = 0;
#if defined(QUORVEX_RAW_AVX2)
    if (path == RowKernelPath::Avx2 && processorHasAvx2()) {
        done = dithered_parity_avx2(raw, out, count, c0, c1, c2, mu, d, white, whiteInt);
    }
#endif
#if defined(__SSE2__)
    if (path == RowKernelPath::Sse2) {
        done = ditheredParityLanes<Sse2Lanes>(raw, out, count, c0, c1, c2, mu, d, white, whiteInt);
    }
#endif
    ditheredScalar(raw, out, done, count, c0, c1, c2, mu, d, white, whiteInt);
}

void fused_parity(RowKernelPath path, const double* raw, int32_t* out, int count, const double* c0,
                  const double* c1, const double* c2, double mu, const float* d, const double* servoRow,
                  double servoSign, double white, double servoWhite, double protect, int whiteInt) {
    int done = 0;
#if defined(QUORVEX_RAW_AVX2)
    if (path == RowKernelPath::Avx2 && processorHasAvx2()) {
        done = fused_parity_avx2(raw, out, count, c0, c1, c2, mu, d, servoRow, servoSign, white, servoWhite, protect,
                                 whiteInt);
    }
#endif
#if defined(__SSE2__)
    if (path == RowKernelPath::Sse2) {
        done = servoRow != nullptr
                   ? fusedParityLanes<Sse2Lanes, true>(raw, out, count, c0, c1, c2, mu, d, servoRow, servoSign,
                                                       white, servoWhite, protect, whiteInt)
                   : fusedParityLanes<Sse2Lanes, false>(raw, out, count, c0, c1, c2, mu, d, servoRow, servoSign,
                                                        white, servoWhite, protect, whiteInt);
    }
#endif
    fusedScalar(raw, out, done, count, c0, c1, c2, mu, d, servoRow, servoSign, white, servoWhite, protect, whiteInt);
}

}  // namespace quorvex::core
