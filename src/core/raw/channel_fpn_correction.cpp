/*
 * Corrects the four CFA channels one after another, looking up each sample's column coefficients
 * in the half-field its row belongs to and adding a noise value. The noise plane is indexed from
 * the frame's own corner, while the coefficients are read cropX columns in. A result depends only
 * on the sample at the same index, which is why src and dst may be one plane.
 */
#include "core/raw/channel_fpn_correction.h"

#include <cmath>

namespace quorvex::core {

void correctChannelsWithNoise(const uint16_t* src, uint16_t* dst, const ChannelFpnGeometry& geometry,
                              const std::array<CalibrationCoeffSet, 4>& channels, int white,
                              const std::vector<double>& noise) {
    constexpr int kRowOffset[4] = {0, 0, 1, 1};
    constexpr int kColOffset[4] = {0, 1, 0, 1};
    const int chW = geometry.channelWidth;
    // The crop shifts the split between half-fields: with half = 768 and cropY = 8, rows 0 to 759
    // use the top coefficients.
    const int topRows = geometry.half - geometry.cropY;
    for (int ch = 0; ch < 4; ++ch) {
        const CalibrationCoeffSet& set = channels[ch];
        for (int i = 0; i < geometry.channelHeight; ++i) {
            const bool top = i < topRows;
            const double* c0 = (top ? set.c0t : set.c0b).data() + geometry.cropX;
            const double* c1 = (top ? set.c1t : set.c1b).data() + geometry.cropX;
            const double* c2 = (top ? set.c2t : set.c2b).data() + geometry.cropX;
            const size_t rowStart = static_cast<size_t>(2 * i + kRowOffset[ch]) * geometry.stride;
            const double* noiseRow = noise.data() + static_cast<size_t>(i) * chW;
            for (int j = 0; j < chW; ++j) {
                const size_t index = rowStart + 2 * static_cast<size_t>(j) + kColOffset[ch];
                const int raw = src[index];
                if (raw >= white) {
                    dst[index] = static_cast<uint16_t>(white);
                    continue;
                }
                // With mu = 500, c0 = 4, c1 = 0.02 and c2 = 0.0001, a raw 604 gives x = 100 and v
                // = 1 + 2 + 100 + 500 = 603 before noise.
                const double x = (raw - set.mu) - c0[j];
                const double v = c2[j] * x * x + c1[j] * x + x + set.mu + noiseRow[j];
                const double rounded = std::round(v);
                // NaN from a hostile calibration falls to 0 like any value below range.
                dst[index] = !(rounded > 0.0) ? 0 : rounded >= white ? static_cast<uint16_t>(white)
                                                                     : static_cast<uint16_t>(rounded);
            }
        }
    }
}

}  // namespace quorvex::core
