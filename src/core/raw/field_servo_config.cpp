/*
 * Supplies the servo settings that stand in for a null configuration pointer.
 */
#include "core/raw/field_servo_config.h"

extern "C" {

FieldServoConfig_t field_servo_default_config_c(void) {
    // The record starts uninitialised, so a field added to the struct needs an assignment here
    // too.
    FieldServoConfig_t config;
    config.enabled = 1;
    config.zones = 8;
    config.maxHalfWindow = 16;
    config.quantBits = 3;
    config.passes = 1;
    config.blackLevel = 32.0;
    config.saturationMargin = 8.0;
    config.brightLevel = 0.9;
    config.minSignal = 6.0;
    config.sigmaFloor = 0.03125;
    config.polarity = -1.0;
    config.precheck = 1;
    config.precheckThreshold = 0.2;
    return config;
}

}  // extern "C"
