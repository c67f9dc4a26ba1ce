/*
 * Runs the fixed-pattern-noise correction over whole frames, either into a float plane or into
 * dithered 16-bit samples. Both routes pick the coefficient arrays for each pixel row with
 * fpn_row_coeffs, pack them into RowKernelArgs and hand the row to a kernel. The 16-bit route can
 * split its rows among workers and falls back to a plain copy when it cannot correct.
 */
#include "core/raw/fpn_kernels.h"

#include <climits>
#include <cstddef>
#include <cstring>

#include "core/raw/dither_table.h"
#include "core/raw/fpn_row_kernels.h"
#include "core/utils/row_workers.h"

namespace quorvex::core {

namespace {

// All 24 arrays are required, six for each of four channels, even if `half` would make every row
// use one half-field.
bool coefficientsPresent(const ChannelCoeffs_t coeffs[4]) {
    if (coeffs == nullptr) return false;
    for (int k = 0; k < 4; ++k) {
        const ChannelCoeffs_t& c = coeffs[k];
        if (!c.c0t || !c.c0b || !c.c1t || !c.c1b || !c.c2t || !c.c2b) return false;
    }
    return true;
}

// The row kernels' arguments for one row's coefficients (no dither).
RowKernelArgs rowKernelArgs(const FpnRowCoeffs& row, double white) {
    // Value initialisation leaves the servo pointers null and prepared false, so the kernels form
    // c0 + mu and c1 + 1 themselves. A caller that dithers must still set dither and whiteInt.
    RowKernelArgs args{};
    for (int p = 0; p < 2; ++p) {
        args.c0[p] = row.c0[p];
        args.c1[p] = row.c1[p];
        args.c2[p] = row.c2[p];
        args.mu[p] = row.mu[p];
    }
    args.white = white;
    return args;
}

}  // namespace

void fpn_row_to_float(const uint16_t* in, float* out, int channelColumns, const FpnRowCoeffs& row,
                      double white) {
    // The path is chosen on the first call and kept, as this runs once per row.
    static const RowKernelPath path = best_row_kernel_path();
    const RowKernelArgs args = rowKernelArgs(row, white);
    fpn_float_row(path, in, out, channelColumns, args);
}

// Unlike correct_float_rows, missing coefficients leave dst unwritten. `half` counts channel rows:
// with half = 4, pixel rows 0 to 7 use the top arrays and row 8 starts the bottom ones.
void correct_float_intermediate(const uint16_t* src, float* dst, int height, int width, int half,
                                const ChannelCoeffs_t coeffs[4], double white) {
    if (height <= 0 || width < 2 || src == nullptr || dst == nullptr) return;
    if (!coefficientsPresent(coeffs)) return;
    const int chW = width / 2;
    for (int r = 0; r < height; ++r) {
        const size_t offset = static_cast<size_t>(r) * static_cast<size_t>(width);
        fpn_row_to_float(src + offset, dst + offset, chW, fpn_row_coeffs(coeffs, r, half), white);
    }
}

void correct_float_rows(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                        const ChannelCoeffs_t coeffs[4], double white, RowWorkers* workers) {
    if (height < 2 || width < 2 || src == nullptr || dst == nullptr) return;
    // Nothing to correct with: dst still ends up holding the source's samples, as in place.
    const auto keepSamples = [&] {
        const size_t samples = static_cast<size_t>(height) * static_cast<size_t>(width);
        if (dst != src) std::memcpy(dst, src, samples * sizeof(uint16_t));
    };
    // Each fallback happens before any row is corrected, so a frame is never left half corrected
    // when dst is src.
    if (!coefficientsPresent(coeffs)) return keepSamples();
    const int chW = width / 2;
    const int chH = height / 2;
    // One dither value per 2x2 cell; the table is indexed by an int count.
    const long long cells = static_cast<long long>(chW) * chH;
    if (cells > INT_MAX) return keepSamples();
    // Holding the shared pointer here keeps the table alive while the rows read it through the raw
    // pointer.
    std::shared_ptr<const std::vector<float>> table;
    try {
        table = get_dither(static_cast<int>(cells));
    } catch (...) {
        return keepSamples();
    }
    const float* dither = table->data();
    const int w0 = white_as_int(white);
    const RowKernelPath path = best_row_kernel_path();
    // Twice chH leaves out an odd last row. Pixel rows 2i and 2i + 1 share dither row i, so the
    // split between workers does not affect which values a row reads.
    runRows(workers, 2 * chH, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const FpnRowCoeffs row = fpn_row_coeffs(coeffs, r, half);
            const size_t offset = static_cast<size_t>(r) * static_cast<size_t>(width);
            const float* d = dither + static_cast<size_t>(r / 2) * static_cast<size_t>(chW);
            RowKernelArgs args = rowKernelArgs(row, white);
            args.dither = d;
            args.whiteInt = w0;
            dithered_row(path, src + offset, dst + offset, chW, args);
        }
    });
}

}  // namespace quorvex::core

extern "C" {

// There is no status to return: without usable coefficients the caller just gets a copy of the
// source.
void correct_float_c(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                     const ChannelCoeffs_t coeffs[4], double white) {
    quorvex::core::correct_float_rows(src, dst, height, width, half, coeffs, white, nullptr);
}

}  // extern "C"
