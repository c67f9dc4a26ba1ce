// Options of the headless render run mode (one frame to one image), filled by the launch-option
// parser. A plain record; every field has the value its option gives when the option is absent.
#pragma once

#include <cstdint>
#include <string>

namespace quorvex::app {

struct HeadlessRenderOptions {
    bool headlessRender = false;
    std::string input;  // absolute path of the clip or of the bare RAW file
    bool renderRaw = false;
    int32_t rawWidth = 0;
    int32_t rawHeight = 0;
    std::string rawBayer = "GRBG";
    std::string rawEndian = "little";
    double rawBlack = 32.0;
    double rawWhite = 1023.0;
    std::string renderOutputPath;
    std::string renderStatsPath;  // empty: no statistics file
    int32_t frame = 0;
    int32_t cropLeft = 0;
    int32_t cropTop = 0;
    int32_t cropRight = 0;
    int32_t cropBottom = 0;
    double exposure = 0.0;
    bool amaze = false;  // carried only; the render does not read it
    int32_t lightness = 0;
    int32_t contrast = 0;
    int32_t saturation = 0;
    int32_t whiteBalance = 6500;
    double tint = 0.0;
    bool whiteBalanceSet = false;
    bool tintSet = false;
    bool rawCorrection = false;
    bool badPixelCorrection = false;
    int32_t badPixelThreshold = 100;
    std::string rawCalibPath;
    bool rawAutoIso = false;
    int32_t rawManualIso = 400;
    bool rawServoEnabled = false;
    int32_t rawServoMode = 1;
    bool servoGpuValidate = false;
    int32_t servoGpuBenchmark = 0;
    int32_t ispBenchmark = 0;
    int32_t ispPboMode = 2;  // 1 orphan, 2 persistent, anything else automatic
};

}  // namespace quorvex::app
