// The user's choice for the half-field servo (shown to users as "CUC" colour-bias correction).
#pragma once

#include <cstdint>

namespace quorvex::core {

enum class HalfFieldServoMode : int32_t {
    Off = 0,    // the servo never runs; FPN correction alone
    Auto = 1,   // the servo runs unless a precheck on the frame finds it unnecessary
    Force = 2,  // the servo always runs, without the precheck
};

}  // namespace quorvex::core
