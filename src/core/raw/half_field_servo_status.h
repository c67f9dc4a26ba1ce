// What the last processed frame did with the half-field servo, as reported by the corrector.
#pragma once

namespace quorvex::core {

using HalfFieldServoStatus = int;

// No frame processed yet, or the frame was rejected before any correction ran.
inline constexpr HalfFieldServoStatus kHalfFieldServoNone = 0;
// Servo not run (effective mode Off): FPN correction only.
inline constexpr HalfFieldServoStatus kHalfFieldServoNotRun = 1;
inline constexpr HalfFieldServoStatus kHalfFieldServoApplied = 2;
// Servo bypassed by the Auto precheck; FPN, when enabled, was still applied.
inline constexpr HalfFieldServoStatus kHalfFieldServoBypassed = 3;
// The servo failed or the frame was not eligible; corrected without it (or not at all).
inline constexpr HalfFieldServoStatus kHalfFieldServoFailed = 4;

}  // namespace quorvex::core
