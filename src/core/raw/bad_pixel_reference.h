// CPU twin of the GPU bad-pixel pass: isolated hot or dead samples are replaced by the mean of
// the most similar pair of same-colour neighbours. Compares samples two pixels apart only, so it
// fits any 2x2 colour filter pattern.
#pragma once

#include <cstdint>
#include <vector>

#include "core/raw/bad_pixel_correction_params.h"

namespace quorvex::core {

// A corrected copy of a row-major plane (stride in samples). Disabled parameters, stride <
// width, a plane too small for the windows or an input shorter than stride * height give an
// unchanged copy. The four outer pixels on each side are never changed.
std::vector<uint16_t> CorrectBadPixelsReference(const std::vector<uint16_t>& input, int width,
                                                int height, int stride,
                                                const BadPixelCorrectionParams& params);

}  // namespace quorvex::core
