// The inner loops of the FPN corrections over one pixel row: both column parities of each cell
// at once. Each has a scalar form and vector forms that compute bit-identical results; the best
// one the processor supports runs.
#pragma once

#include <cstdint>

namespace quorvex::core {

enum class RowKernelPath { Scalar, Sse2, Avx2 };

// The fastest path this processor runs (decided once).
RowKernelPath best_row_kernel_path();
// Whether the path is built in and supported here.
bool row_kernel_path_available(RowKernelPath path);

// What one pixel row needs; index p is the column parity (0: G1 or B, 1: R or G2). Every pointer
// addresses at least `cells` values for this row (already offset to its first cell).
struct RowKernelArgs {
    const double* c0[2];
    const double* c1[2];
    const double* c2[2];
    double mu[2];
    const float* dither;      // one value per cell
    const double* servo[2];   // servo rows, or null when the servo does not touch this row
    double servoSign;         // -1 lowers (G1, R), +1 raises (B, G2)
    double white;             // samples at or above are saturated
    double servoWhite;        // the servo's clamp (white through float)
    double protect;           // the servo's saturation-protect level
    int whiteInt;             // white truncated, the largest output
    // Set when the caller has folded constants into the arrays (fused_row only): c0 holds
    // c0 + mu, c1 holds c1 + 1, and the servo rows already carry servoSign. The sums are the
    // ones the kernel would form, so results do not change; the loop just does less.
    bool prepared;
};

// FPN with dither and rounding: quantize_sample(raw < white ? (d + mu) + poly(raw) : white).
// `in` and `out` hold 2 x cells samples; out may equal in (never overlap it otherwise).
void dithered_row(RowKernelPath path, const uint16_t* in, uint16_t* out, int cells, const RowKernelArgs& args);

// FPN value rounded to float; then, when servo rows are set, servoSign x row added in double,
// clamped to 0 .. servoWhite and rounded to float, below `protect` only; then dither and
// rounding, saturated sources giving white. The same aliasing rule.
void fused_row(RowKernelPath path, const uint16_t* in, uint16_t* out, int cells, const RowKernelArgs& args);

// FPN values rounded to float (saturated samples: white as float), interleaved like the input.
// Reads c0, c1, c2, mu and white of args.
void fpn_float_row(RowKernelPath path, const uint16_t* in, float* out, int cells, const RowKernelArgs& args);

}  // namespace quorvex::core
