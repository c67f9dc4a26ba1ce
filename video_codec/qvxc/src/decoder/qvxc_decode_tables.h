// The two constant tables of the clip frame code: x_lut maps a 10-bit group range (A - B) onto
// the 12-bit step domain, y_lut maps a step position back to a 10-bit offset from B. Both come
// from one piecewise-linear curve with the knots (0,0) (128,2148) (256,2772) (512,3428)
// (1024,4092).
#pragma once

#include <array>
#include <cstdint>

namespace QVX {

const std::array<uint16_t, 1024>& xLut();
const std::array<uint16_t, 4096>& yLut();

}  // namespace QVX
