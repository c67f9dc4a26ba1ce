// State of a per-frame servo sidecar (ServoFrameCorrection::status).
#pragma once

#include <cstdint>

namespace quorvex::core {

enum ServoCorrectionStatus : uint8_t {
    // Nothing to do: "disabled", "servo_disabled".
    ServoCorrectionNothingToDo = 0,
    // Servo bypassed by the Auto precheck; no rows, FPN coefficients may be present.
    ServoCorrectionBypassed = 1,
    // FPN coefficients and/or servo rows are valid.
    ServoCorrectionReady = 2,
    // Not applicable to this frame or calibration.
    ServoCorrectionNotApplicable = 3,
    // The servo solver failed or its rows are incomplete; no rows.
    ServoCorrectionFailed = 4,
};

}  // namespace quorvex::core
