// How the synthetic camera records colour: the raw sample each CFA site holds for a linear sRGB
// colour, chosen so that a developer that applies the clip's as-shot neutral and its D65 colour
// matrix (our ISP, or any raw developer reading an exported DNG) gets that colour back. Neutral
// colours come out neutral whatever the matrix.
#pragma once

#include <array>
#include <cstdint>

#include "core/interfaces/cinemadng_header.h"

namespace quorvex::tools {

using LinearRgb = std::array<double, 3>;  // linear sRGB, 1 = the white level

class SyntheticCameraColour {
public:
    // Takes the Bayer layout, levels, as-shot neutral and colour matrix of the header.
    explicit SyntheticCameraColour(const CINEMADNG_HEADER& header);

    // The sample at (x, y) for the colour, rounded and clamped to black..white.
    uint16_t sample(const LinearRgb& colour, uint32_t x, uint32_t y) const;

private:
    std::array<std::array<double, 3>, 3> cameraFromRgb_{};  // rows sum to 1
    std::array<double, 3> neutral_{};
    std::array<int, 4> siteChannel_{};  // by (x & 1) + 2 (y & 1): 0 red, 1 green, 2 blue
    double black_ = 0.0;
    double white_ = 0.0;
};

}  // namespace quorvex::tools
