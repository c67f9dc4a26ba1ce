// Configuration of the half-field servo, shared by the precheck, the float servo and the
// integer servo. A null configuration pointer means field_servo_default_config_c().
#pragma once

extern "C" {

struct FieldServoConfig_t {
    int enabled;               // 0: no servo, the kernels do FPN only
    int zones;                 // column zones (servo) and stripes (precheck), 1..16
    int maxHalfWindow;         // largest observation half-window in channel rows, > 1
    int quantBits;             // fractional bits of the integer servo's quantisation
    int passes;                // refinement passes of the correction rows
    double blackLevel;         // black level for the minimum-signal test
    double saturationMargin;   // samples at or above white minus this are unusable
    double brightLevel;        // fraction of white from which a sample counts as bright
    double minSignal;          // minimum local green mean above blackLevel
    double sigmaFloor;         // floor added to robust deviations
    double polarity;           // sign applied to the measured step; never 0
    int precheck;              // run the precheck first (the Auto mode)
    double precheckThreshold;  // servo skipped when the precheck score is below this
};

FieldServoConfig_t field_servo_default_config_c(void);

}  // extern "C"
