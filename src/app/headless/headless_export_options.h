// Options of the headless export run mode, filled by the launch-option parser from the command
// line. A plain record; every field has the value its option gives when the option is absent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::app {

struct HeadlessExportOptions {
    bool headlessExport = false;
    std::vector<std::string> inputs;  // absolute clip paths, in command-line order
    std::string outputPath;           // export root, used untrimmed
    std::string format = "dng";       // resolved by HeadlessExportRunner::codecIndexFromFormat
    int32_t rangeStart = 0;           // negative: 0
    int32_t rangeEnd = -1;            // inclusive; negative: the clip's last frame
    double exposure = 0.0;
    int32_t lightness = 0;
    int32_t contrast = 0;
    int32_t saturation = 0;
    int32_t whiteBalance = 6500;
    double tint = 0.0;
    bool whiteBalanceSet = false;  // whiteBalance counts only when set
    bool tintSet = false;          // tint counts only when set
    double fps = 24.0;
    double speed = 1.0;
    std::string profile;
    int32_t quality = -1;
    int32_t bitrate = 0;
    int32_t exportWidth = 0;
    int32_t exportHeight = 0;
    int32_t anamorphicDirection = 0;  // 0 off, 1 vertical, 2 horizontal
    double anamorphicFactor = 1.0;
    bool reverse = false;
    std::string outputName;
    int32_t qvxcCountMode = 0;  // 0 not given, 1 file-derived, 2 decoder, 3 both
    bool rawCorrection = false;
    bool badPixelCorrection = false;
    int32_t badPixelThreshold = 100;
    std::string rawCalibPath;
    bool rawAutoIso = false;
    int32_t rawManualIso = 400;
    bool rawServoEnabled = false;
    int32_t rawServoMode = 1;  // 0 off, 1 auto, 2 force
};

}  // namespace quorvex::app
