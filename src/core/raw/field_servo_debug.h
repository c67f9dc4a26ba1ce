// Caller-owned diagnostics of the servo kernels.
#pragma once

extern "C" {

struct FieldServoDebug_t {
    static constexpr int kMaxZones = 16;

    int status;      // -1 invalid input or solver refused, 0 ran or disabled, 1 precheck bypass
    int zones;       // zone count, or stripe count on a precheck bypass
    int windowRows;  // observation window height (twice the half-window)
    int valueCount;  // zones x 5
    // Per-zone results; on a precheck bypass greenStep holds the stripe steps.
    double greenStep[kMaxZones];
    double redBlueStep[kMaxZones];
    double estimate[kMaxZones];
    double uncertainty[kMaxZones];
    double confidence[kMaxZones];
    double gain[kMaxZones];
    double zoneCorrection[kMaxZones];
    // Written only by the fused correction and the row preparation.
    double precheckScore;
    double precheckMaxStep;
    double precheckBrightFraction;
};

}  // extern "C"
