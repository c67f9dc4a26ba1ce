// Lays the FPN coefficients of one ISO group out as the 24-row table the GPU servo pass samples,
// cropped to a frame.
#pragma once

#include <array>

#include "core/raw/calibration_data.h"
#include "core/raw/fpn_coefficient_table.h"

namespace quorvex::core {

// Rows of `width` values: row 8k + 4f + ch holds coefficient k of half-field f for channel ch at
// the columns of that channel's parity (channel column cropX + x / 2), 0.0 elsewhere. Every
// coefficient vector must hold at least cropX + width / 2 values.
FpnCoefficientTable buildFpnCoefficientTable(const std::array<CalibrationCoeffSet, 4>& channels, int width,
                                             int cropX);

}  // namespace quorvex::core
