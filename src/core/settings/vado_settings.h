// The picture part of a clip's settings: what presets store, apply-to-all copies and reset
// restores. Pure functions: no state, no logging, callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings/ui_params.h"

namespace quorvex::core {

struct VadoSettings {
    float exposureCompensation = 0.0f;
    int32_t lightness = 0;
    int32_t wb = 6500;
    float tint = 0.0f;
    float contrast = 0.0f;
    float saturation = 0.0f;
    int32_t fitRule = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    int32_t anamorphicDirection = 0;
    float anamorphicSqueezeFactor = 1.0f;

    bool operator==(const VadoSettings&) const = default;
};

// The messages of every failed rule, in rule order; empty means valid.
struct VadoSettingsValidation {
    std::vector<std::string> messages;

    bool ok() const { return messages.empty(); }
};

VadoSettings CaptureVadoSettings(const UIParams& params);
// params with the picture fields replaced; playback options and preview zoom and pan kept.
UIParams MergeVadoSettings(const VadoSettings& settings, const UIParams& params);
// Neutral settings that keep the clip's own white balance and tint when they are plausible.
VadoSettings BuildResetVadoSettings(int32_t wb, float tint);
VadoSettingsValidation ValidateVadoSettings(const VadoSettings& settings);

}  // namespace quorvex::core
