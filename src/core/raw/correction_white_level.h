// The integer white level the corrector hands to its kernels.
#pragma once

#include <cmath>

namespace quorvex::core {

// Rounded to nearest (halves away from zero), at most 65535, 1 when below 2 (and for NaN).
inline int correctionWhiteLevel(double whiteLevel) {
    const double rounded = std::round(whiteLevel);
    if (!(rounded >= 2.0)) return 1;
    if (rounded > 65535.0) return 65535;
    return static_cast<int>(rounded);
}

}  // namespace quorvex::core
