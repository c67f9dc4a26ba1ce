#include "core/isp/raw_calibration_servo_gpu_params.h"

#include <cctype>
#include <cstdlib>

namespace quorvex::core {

namespace {

// True when text begins with a run of decimal digits whose value is above 0 (an optional sign
// is accepted as strtol would).
bool beginsWithPositiveInteger(const char* text) {
    if (text == nullptr) return false;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    bool nonZero = false;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) nonZero = nonZero || *p != '0';
    return nonZero && !negative;
}

}  // namespace

RawCalibrationServoGpuParams rawCalibrationServoGpuParamsFromEnvironment() {
    RawCalibrationServoGpuParams params;
    if (beginsWithPositiveInteger(std::getenv("QUORVEX_RAW_SERVO_GPU_VALIDATE"))) {
        params.enabled = true;
        params.validate = true;
    }
    return params;
}

}  // namespace quorvex::core
