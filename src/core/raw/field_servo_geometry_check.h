// Argument checks shared by the servo entry points.
#pragma once

#include <cmath>

#include "core/raw/field_servo_config.h"

namespace quorvex::core {

// Width and height multiples of 4 and at least 16.
inline bool valid_servo_geometry(int height, int width) {
    return height >= 16 && width >= 16 && height % 4 == 0 && width % 4 == 0;
}

// zones 1..16, maxHalfWindow >= 2, polarity neither 0 nor NaN.
inline bool valid_servo_config(const FieldServoConfig_t& config) {
    return config.zones >= 1 && config.zones <= 16 && config.maxHalfWindow >= 2 &&
           config.polarity != 0.0 && !std::isnan(config.polarity);
}

}  // namespace quorvex::core
