#include "core/raw/fpn_kernels.h"

#include <climits>
#include <cstddef>

#include "core/raw/dither_table.h"

namespace quorvex::core {

namespace {

// The coefficients of one channel for one half-field.
struct ChannelRowCoeffs {
    const double* c0;
    const double* c1;
    const double* c2;
    double mu;
};

ChannelRowCoeffs coeffsFor(const ChannelCoeffs_t& channel, bool bottom) {
    return bottom ? ChannelRowCoeffs{channel.c0b, channel.c1b, channel.c2b, channel.mu}
                  : ChannelRowCoeffs{channel.c0t, channel.c1t, channel.c2t, channel.mu};
}

bool coefficientsPresent(const ChannelCoeffs_t coeffs[4]) {
    if (coeffs == nullptr) return false;
    for (int k = 0; k < 4; ++k) {
        const ChannelCoeffs_t& c = coeffs[k];
        if (!c.c0t || !c.c0b || !c.c1t || !c.c1b || !c.c2t || !c.c2b) return false;
    }
    return true;
}

}  // namespace

void correct_float_intermediate(const uint16_t* src, float* dst, int height, int width, int half,
                                const ChannelCoeffs_t coeffs[4], double white) {
    if (height <= 0 || width < 2 || src == nullptr || dst == nullptr) return;
    if (!coefficientsPresent(coeffs)) return;
    const int chW = width / 2;
    const float whiteF = static_cast<float>(white);
    for (int r = 0; r < height; ++r) {
        const bool bottom = (r / 2) >= half;
        const int evenChannel = (r & 1) ? 2 : 0;  // G1 or B
        const ChannelRowCoeffs ce = coeffsFor(coeffs[evenChannel], bottom);
        const ChannelRowCoeffs co = coeffsFor(coeffs[evenChannel + 1], bottom);
        const uint16_t* in = src + static_cast<size_t>(r) * static_cast<size_t>(width);
        float* out = dst + static_cast<size_t>(r) * static_cast<size_t>(width);
        for (int j = 0; j < chW; ++j) {
            const double re = in[2 * j];
            const double ro = in[2 * j + 1];
            out[2 * j] = re < white ? static_cast<float>(fpn_value(re, ce.c0[j], ce.c1[j], ce.c2[j], ce.mu))
                                    : whiteF;
            out[2 * j + 1] = ro < white
                                 ? static_cast<float>(fpn_value(ro, co.c0[j], co.c1[j], co.c2[j], co.mu))
                                 : whiteF;
        }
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
    for (int r = 0; r < 2 * chH; ++r) {
        const int i = r / 2;
        const bool bottom = i >= half;
        const int evenChannel = (r & 1) ? 2 : 0;
        const ChannelRowCoeffs ce = coeffsFor(coeffs[evenChannel], bottom);
        const ChannelRowCoeffs co = coeffsFor(coeffs[evenChannel + 1], bottom);
        const uint16_t* in = src + static_cast<size_t>(r) * static_cast<size_t>(width);
        uint16_t* out = dst + static_cast<size_t>(r) * static_cast<size_t>(width);
        const float* d = dither + static_cast<size_t>(i) * static_cast<size_t>(chW);
        for (int j = 0; j < chW; ++j) {
            const double dj = d[j];
            const double re = in[2 * j];
            const double ro = in[2 * j + 1];
            double ve = white;
            if (re < white) {
                const double x = re - (ce.c0[j] + ce.mu);
                ve = (dj + ce.mu) + ((ce.c1[j] + 1.0) + ce.c2[j] * x) * x;
            }
            double vo = white;
            if (ro < white) {
                const double x = ro - (co.c0[j] + co.mu);
                vo = (dj + co.mu) + ((co.c1[j] + 1.0) + co.c2[j] * x) * x;
            }
            out[2 * j] = quantize_sample(ve, w0);
            out[2 * j + 1] = quantize_sample(vo, w0);
        }
    }
}

}  // extern "C"
