/*
 * Parses Bayer pattern names, matching case exactly, and computes frame times.
 */
#include "core/interfaces/raw_frame.h"

namespace quorvex::core {

BayerPattern bayerPatternFromText(const std::string& text) {
    if (text == "RGGB") return BayerPattern::RGGB;
    if (text == "BGGR") return BayerPattern::BGGR;
    if (text == "GRBG") return BayerPattern::GRBG;
    if (text == "GBRG") return BayerPattern::GBRG;
    return BayerPattern::Unknown;
}

int64_t frameTimestampUs(int64_t frameIndex, double fps) {
    // Written negated so that NaN also gives 0. Frame 1 at 24 fps gives 41666.
    if (!(fps > 0.0)) return 0;
    return static_cast<int64_t>(static_cast<double>(frameIndex) * 1000000.0 / fps);
}

}  // namespace quorvex::core
