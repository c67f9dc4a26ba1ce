// The Auto mode's cheap look at a frame: measures the half-field step in a few sparse stripes
// and decides whether the servo is worth running.
#pragma once

#include <cstdint>
#include <vector>

#include "core/raw/channel_coeffs.h"
#include "core/raw/field_servo_config.h"

namespace quorvex::core {

struct ServoPrecheckResult {
    bool bypass = false;
    int stripeCount = 0;
    double score = 0.0;
    double maxStep = 0.0;
    double brightFraction = 0.0;
    std::vector<double> stripeSteps;  // 0 for stripes without a valid measurement
};

// Column step of the precheck from QUORVEX_RAW_SERVO_PRECHECK_STRIDE: 4 when unset, empty or
// without leading digits; otherwise the value clamped to 1..16. Read on every call.
int servo_precheck_stride();

// Half-window of the precheck in channel rows, the same rule as the servo's window.
int servo_precheck_half_window(int height, int maxHalfWindow);

// Geometry must already be valid (multiples of 4, at least 16, stride = width).
ServoPrecheckResult servo_precheck(const uint16_t* src, int height, int width, int half,
                                   const ChannelCoeffs_t coeffs[4], double white,
                                   const FieldServoConfig_t& config);

}  // namespace quorvex::core
