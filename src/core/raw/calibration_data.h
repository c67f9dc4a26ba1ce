// A loaded calibration: per ISO group and CFA channel (G1, R, B, G2), quadratic fixed-pattern-noise
// coefficients per channel column for the top and bottom half-field, and the channel's mean.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace quorvex::core {

// ISO value of each group index 0..4.
inline constexpr std::array<int, 5> kIsoValues = {400, 640, 800, 1250, 1600};

// One CFA channel of one ISO group. A sample s at channel column j becomes, with
// x = (s - mu) - c0[j]: c2[j]*x*x + c1[j]*x + x + mu. The t vectors apply above `half`.
struct CalibrationCoeffSet {
    std::vector<double> c0t, c0b;
    std::vector<double> c1t, c1b;
    std::vector<double> c2t, c2b;
    double mu = 0.0;
};

// Never modified once loaded; frames hold it through shared ownership while they are corrected.
struct CalibrationData {
    int32_t half = 0;  // first channel row of the bottom half-field, on the calibrated sensor
    int32_t ch_h = 0;  // calibrated height in channel rows
    int32_t ch_w = 0;  // calibrated width in channel columns
    std::map<int32_t, std::array<CalibrationCoeffSet, 4>> groups;  // by ISO group index, ascending
};

}  // namespace quorvex::core
