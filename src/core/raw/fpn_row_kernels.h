// The per-parity inner loops of the FPN corrections: one column parity of one span of a row, the
// samples already split out as doubles (see for_row_cells). Each has a scalar form and vector
// forms that compute bit-identical results; the best one the processor supports runs.
#pragma once

#include <cstdint>

namespace quorvex::core {

enum class RowKernelPath { Scalar, Sse2, Avx2 };

// The fastest path this processor runs (decided once).
RowKernelPath best_row_kernel_path();
// Whether the path is built in and supported here.
bool row_kernel_path_available(RowKernelPath path);

// FPN with dither and rounding: out[j] = quantize_sample(raw < white ? (d + mu) + poly : white).
void dithered_parity(RowKernelPath path, const double* raw, int32_t* out, int count, const double* c0,
                     const double* c1, const double* c2, double mu, const float* d, double white, int whiteInt);

// FPN value rounded to float; then, when servoRow is set, the servo correction (servoSign x row)
// clamped to 0..servoWhite and rounded to float, applied below `protect`; then dither and
// rounding, saturated sources giving white.
void fused_parity(RowKernelPath path, const double* raw, int32_t* out, int count, const double* c0,
                  const double* c1, const double* c2, double mu, const float* d, const double* servoRow,
                  double servoSign, double white, double servoWhite, double protect, int whiteInt);

}  // namespace quorvex::core
