// The log name of a Bayer pattern, shared by the source adapters.
#pragma once

#include "core/interfaces/raw_frame.h"

namespace quorvex::core {

inline const char* bayerPatternName(BayerPattern pattern) {
    switch (pattern) {
        case BayerPattern::RGGB:
            return "RGGB";
        case BayerPattern::BGGR:
            return "BGGR";
        case BayerPattern::GRBG:
            return "GRBG";
        case BayerPattern::GBRG:
            return "GBRG";
        default:
            return "UNKNOWN";
    }
}

}  // namespace quorvex::core
