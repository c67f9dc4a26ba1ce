/*
 * Builds the repeatable dither plane by summing two uniform draws per cell.
 */
#include "core/raw/calibration_noise_plane.h"

#include <cstdint>
#include <random>

namespace quorvex::core {
namespace {

// (a * 2^26 + b) / 2^53 from two 32-bit outputs: 27 and 26 bits.
double uniform53(std::mt19937& generator) {
    // Separate statements fix the order of the two draws, which one expression would leave open.
    const uint64_t a = generator() >> 5;
    const uint64_t b = generator() >> 6;
    return static_cast<double>(a * 67108864u + b) / 9007199254740992.0;
}

}  // namespace

std::vector<double> makeCalibrationNoisePlane(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    std::vector<double> noise(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::mt19937 generator(42);
    for (double& value : noise) value = uniform53(generator) - 0.5;
    // Continues the same generator after the whole first pass; merging the loops would pair
    // different draws.
    for (double& value : noise) value = (uniform53(generator) - 0.5) + value;
    return noise;
}

}  // namespace quorvex::core
