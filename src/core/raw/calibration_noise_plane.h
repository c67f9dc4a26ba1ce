// The double-precision dither plane of the corrector's per-channel FPN path: one triangular value
// on [-1, 1) per channel cell, the same for every frame of one geometry.
#pragma once

#include <vector>

namespace quorvex::core {

// width x height values, row-major, from an MT19937 seeded with 42: a first pass of U - 0.5 per
// value, then a second pass adding another U - 0.5, U being a 53-bit uniform in [0, 1).
std::vector<double> makeCalibrationNoisePlane(int width, int height);

}  // namespace quorvex::core
