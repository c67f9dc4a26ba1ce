// Everything the user sets for one clip, and the frame-rate choices it indexes.
// Plain values: the record enforces no range; the operations that load, validate or display it do.
#pragma once

#include <cstdint>

struct SupportedFps {
    int32_t id;
    float fps;
    const char* label;
};

// Indexed by UIParams::emsubFPS.
inline constexpr SupportedFps kSupportedFPS[] = {
    {0, 24.0f, "24"}, {1, 25.0f, "25"},   {2, 30.0f, "30"},   {3, 50.0f, "50"},
    {4, 60.0f, "60"}, {5, 100.0f, "100"}, {6, 120.0f, "120"},
};
inline constexpr int32_t kSupportedFPSCount =
    static_cast<int32_t>(sizeof(kSupportedFPS) / sizeof(kSupportedFPS[0]));
static_assert(kSupportedFPSCount == 7);

struct UIParams {
    int32_t nISO = 0;  // legacy; read only by the clip library's exposure migration
    float fExposureCompensation = 0.0f;  // EV
    int32_t nLightness = 0;
    int32_t nWB = 6500;  // kelvin
    float fTint = 0.0f;  // CC
    float fContrast = 0.0f;    // 0 neutral
    float fSaturation = 0.0f;  // 0 neutral
    int32_t emsubFPS = 0;      // index into kSupportedFPS
    float fFPS = 0.0f;         // wins over emsubFPS when above 0.001
    float playbackSpeedFactor = 1.0f;
    int32_t playbackMode = 0;   // emPlaybackMode
    int32_t playbackOrder = 0;  // 0 forward, 1 reverse
    int32_t fitRule = 0;        // emFitRule
    int32_t outputWidth = 0;    // 0 x 0: the source size
    int32_t outputHeight = 0;
    int32_t anamorphicDirection = 0;  // emAnamorphicSqueezeDirection
    float anamorphicSqueezeFactor = 1.0f;
    float viewScale = 1.0f;  // preview zoom, 1 = whole picture
    float viewOffsetX = 0.0f;
    float viewOffsetY = 0.0f;

    // The frame rate the clip is played and exported at.
    float getActualFPS() const;

    bool operator==(const UIParams&) const = default;
};
