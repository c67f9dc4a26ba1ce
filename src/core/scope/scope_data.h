// Display-referred scope statistics: per-channel histograms and a column waveform of an RGBA
// picture. The record is a plain value so it can travel by queued signal to the scope widget.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvex::core {

struct ScopeData {
    int32_t columns = 0;  // waveform columns
    int32_t rows = 0;     // picture rows scanned; normalises trace density
    uint32_t histogram[3][256] = {};  // red, green, blue; bin = 8-bit level
    // Channel-major: (channel c, column x, bin b) at (c * columns + x) * 256 + b.
    std::vector<uint32_t> waveform;
    uint32_t maxWaveformCount = 0;
};

// Histograms and waveform of height rows of width RGBA float pixels (alpha ignored), row y
// starting strideFloats floats after row y - 1. Values are clamped to 0..1, non-finite ones are 0.
// An invalid argument gives the empty record.
ScopeData computeScopeDataRgba32f(const float* pixels, int width, int height, int strideFloats,
                                  int columns);

// The same for 8-bit RGBA, rows strideBytes apart.
ScopeData computeScopeDataRgba8(const uint8_t* pixels, int width, int height, int strideBytes,
                                int columns);

}  // namespace quorvex::core
