/*
 * Estimates a bit rate from picture area, frame rate and quality factor, then holds it between a
 * floor and a ceiling that depend on the codec and, for H.264, on the macroblock load.
 */
#include "core/encoder/video_quality_model.h"

#include <algorithm>
#include <cmath>

namespace quorvex::core {

int64_t QualityModelBitrate(int codec, int width, int height, double fps, int crf) {
    const double w = std::max(1, width);
    const double h = std::max(1, height);
    const double f = fps > 0.0 ? fps : 24.0;

    double minimum = 12000000.0;
    double factor = 0.32;
    double maximum = 240000000.0;
    if (codec == 1) {
        minimum = 8000000.0;
        factor = 0.22;
    } else {
        // H.264 level limits: macroblocks per frame and per second.
        const int64_t mbWidth = (static_cast<int64_t>(w) + 15) / 16;
        const int64_t mbHeight = (static_cast<int64_t>(h) + 15) / 16;
        const double mb = static_cast<double>(mbWidth * mbHeight);
        const double rate = f * mb;
        if ((mb <= 36864 && rate <= 2073600) || (mb <= 139264 && rate <= 4177920)) {
            maximum = 240000000.0;
        } else if (rate <= 8355840) {
            maximum = 480000000.0;
        } else {
            maximum = 800000000.0;
        }
    }
    // The square root makes four times the frame rate cost twice the bits. H.264 at 1920x1080 and
    // 24 fps gives 15925248.
    const double base = factor * w * h * 24.0 * std::sqrt(f / 24.0);
    // A crf of 20 is neutral; 26 would give 0.64 and is held at 0.65.
    const double multiplier = std::clamp(1.0 + 0.06 * (20 - crf), 0.65, 1.75);
    return static_cast<int64_t>(std::clamp(multiplier * base, minimum, maximum));
}

}  // namespace quorvex::core
