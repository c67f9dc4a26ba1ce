#include "core/raw/fpn_kernels.h"

#include <climits>
#include <cstddef>

#include "core/raw/dither_table.h"
#include "core/raw/fpn_row_kernels.h"

namespace quorvex::core {

namespace {

bool coefficientsPresent(const ChannelCoeffs_t coeffs[4]) {
    if (coeffs == nullptr) return false;
    for (int k = 0; k < 4; ++k) {
        const ChannelCoeffs_t& c = coeffs[k];
        if (!c.c0t || !c.c0b || !c.c1t || !c.c1b || !c.c2t || !c.c2b) return false;
    }
    return true;
}

}  // namespace

void fpn_row_to_float(const uint16_t* in, float* out, int channelColumns, const FpnRowCoeffs& row,
                      double white) {
    const float whiteF = static_cast<float>(white);
    const double* c0e = row.c0[0];
    const double* c1e = row.c1[0];
    const double* c2e = row.c2[0];
    const double* c0o = row.c0[1];
    const double* c1o = row.c1[1];
    const double* c2o = row.c2[1];
    const double mue = row.mu[0];
    const double muo = row.mu[1];
    for (int j = 0; j < channelColumns; ++j) {
        const double re = in[2 * j];
        const double ro = in[2 * j + 1];
        const float ye = static_cast<float>(fpn_value(re, c0e[j], c1e[j], c2e[j], mue));
        const float yo = static_cast<float>(fpn_value(ro, c0o[j], c1o[j], c2o[j], muo));
        out[2 * j] = re < white ? ye : whiteF;
        out[2 * j + 1] = ro < white ? yo : whiteF;
    }
}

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

}  // namespace quorvex::core

extern "C" {

void correct_float_c(const uint16_t* src, uint16_t* dst, int height, int width, int half,
                     const ChannelCoeffs_t coeffs[4], double white) {
    using namespace quorvex::core;
    if (height < 2 || width < 2 || src == nullptr || dst == nullptr) return;
    if (!coefficientsPresent(coeffs)) return;
    const int chW = width / 2;
    const int chH = height / 2;
    // One dither value per 2x2 cell; the table is indexed by an int count.
    const long long cells = static_cast<long long>(chW) * chH;
    if (cells > INT_MAX) return;
    std::shared_ptr<const std::vector<float>> table;
    try {
        table = get_dither(static_cast<int>(cells));
    } catch (...) {
        return;
    }
    const float* dither = table->data();
    const int w0 = white_as_int(white);
    const RowKernelPath path = best_row_kernel_path();
    for (int r = 0; r < 2 * chH; ++r) {
        const FpnRowCoeffs row = fpn_row_coeffs(coeffs, r, half);
        const size_t offset = static_cast<size_t>(r) * static_cast<size_t>(width);
        const float* d = dither + static_cast<size_t>(r / 2) * static_cast<size_t>(chW);
        for_row_cells(src + offset, dst + offset, chW, [&](const double (*raw)[kRowSpanCells],
                                                           int32_t (*result)[kRowSpanCells], int j0, int count) {
            for (int p = 0; p < 2; ++p) {
                dithered_parity(path, raw[p], result[p], count, row.c0[p] + j0, row.c1[p] + j0, row.c2[p] + j0,
                                row.mu[p], d + j0, white, w0);
            }
        });
    }
}

}  // extern "C"
