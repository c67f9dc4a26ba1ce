// Bit rate that stands in for a constant-quality factor on encoders that only take a bit rate
// (VideoToolbox, Media Foundation).
#pragma once

#include <cstdint>

namespace quorvex::core {

// codec: 1 for H.265, anything else H.264. fps of 0 or less counts as 24.
int64_t QualityModelBitrate(int codec, int width, int height, double fps, int crf);

}  // namespace quorvex::core
