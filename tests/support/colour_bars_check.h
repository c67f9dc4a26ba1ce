// Whether a developed first frame of the synthesiser's bars looks right: white, yellow, cyan,
// green, magenta, red, blue and black bars of the right hue, and the grey ramp under them
// neutral and rising from left to right.
#pragma once

#include <array>
#include <functional>
#include <string>

namespace quorvex::test {

using DisplayRgb = std::array<double, 3>;  // display-encoded, 0..1

// pixel(x, y) of a width x height picture. Empty when right; else one line per fault.
std::string CheckDevelopedBars(const std::function<DisplayRgb(int x, int y)>& pixel, int width,
                               int height);

}  // namespace quorvex::test
