// Phase times of the last fused correction or servo sidecar preparation, in milliseconds.
// Caller-owned; all zero until a kernel fills it.
#pragma once

namespace quorvex::core {

struct HalfFieldServoTiming {
    double totalMs = 0.0;
    double precheckMs = 0.0;
    double fpnMs = 0.0;
    double servoMs = 0.0;
    double quantizationMs = 0.0;
};

}  // namespace quorvex::core
