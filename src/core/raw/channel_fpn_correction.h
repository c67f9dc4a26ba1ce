// The corrector's own per-channel FPN path, for frames the fused kernel does not take (padded
// rows, sizes not a multiple of 4) and as its fallback: double-precision noise plane, rounding
// halves away from zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/raw/calibration_data.h"

namespace quorvex::core {

struct ChannelFpnGeometry {
    int channelWidth = 0;   // frame width / 2
    int channelHeight = 0;  // frame height / 2
    size_t stride = 0;      // samples from one row to the next
    int cropX = 0;          // channel columns the frame is inset into the calibration
    int cropY = 0;          // channel rows the frame is inset into the calibration
    int half = 0;           // the calibration's first bottom half-field channel row
};

// Corrects every sample of the four channels from src into dst (which may be the same plane).
// `noise` holds channelWidth x channelHeight values; samples at or above `white` stay at white.
void correctChannelsWithNoise(const uint16_t* src, uint16_t* dst, const ChannelFpnGeometry& geometry,
                              const std::array<CalibrationCoeffSet, 4>& channels, int white,
                              const std::vector<double>& noise);

}  // namespace quorvex::core
