/*
 * Counts the red, green and blue levels of an RGBA picture into histograms and a waveform in one
 * pass over its pixels. The two public functions differ in pixel type and in how a value becomes a
 * bin; both hand the walk to one template. There the stride is measured in channel elements, which
 * means floats for one and bytes for the other.
 */
#include "core/scope/scope_data.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quorvex::core {
namespace {

int floatBin(float value) {
    // Tested first, so positive infinity ends in bin 0 and not in 255 with the other values above
    // 1.
    if (!std::isfinite(value) || value < 0.0f) value = 0.0f;
    if (value >= 1.0f) return 255;
    // 256 equal bins: 0.5 gives 128, and the largest float below 1 still gives 255.
    const int bin = static_cast<int>(value * 256.0f);
    return bin < 0 ? 0 : (bin > 255 ? 255 : bin);
}

// Shared walk over the picture; Bin turns one channel value into its 8-bit level.
template <typename Pixel, typename Bin>
ScopeData computeScopeData(const Pixel* pixels, int width, int height, size_t rowStride,
                           int columns, Bin bin) {
    ScopeData data;
    // A stride shorter than four elements per pixel would make rows overlap, so it is refused.
    if (pixels == nullptr || width <= 0 || height <= 0 || columns <= 0 ||
        rowStride < static_cast<size_t>(width) * 4) {
        return data;
    }
    data.columns = columns;
    data.rows = height;
    const size_t plane = static_cast<size_t>(columns) * 256;
    data.waveform.assign(3 * plane, 0u);
    uint32_t* wave = data.waveform.data();
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t c = static_cast<uint64_t>(columns);
    // The column of a pixel depends on x only: its waveform offset is computed once per call.
    std::vector<size_t> columnOffset(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        // The product is 64-bit so that wide pictures cannot overflow it. Width 1920 with 512
        // columns sends x = 960 to column 256; with more columns than pixels, some columns stay
        // empty.
        const uint64_t column = std::min<uint64_t>(c - 1, static_cast<uint64_t>(x) * c / w);
        columnOffset[static_cast<size_t>(x)] = static_cast<size_t>(column) * 256;
    }
    for (int y = 0; y < height; ++y) {
        const Pixel* row = pixels + static_cast<size_t>(y) * rowStride;
        for (int x = 0; x < width; ++x) {
            const size_t column = columnOffset[static_cast<size_t>(x)];
            const Pixel* px = row + static_cast<size_t>(x) * 4;
            for (int ch = 0; ch < 3; ++ch) {
                // bin has to return 0..255, since its result indexes both tables unchecked.
                const int b = bin(px[ch]);
                ++data.histogram[ch][b];
                ++wave[ch * plane + column + static_cast<size_t>(b)];
            }
        }
    }
    // One scan afterwards is cheaper than a compare after every increment.
    data.maxWaveformCount = *std::max_element(data.waveform.begin(), data.waveform.end());
    return data;
}

}  // namespace

ScopeData computeScopeDataRgba32f(const float* pixels, int width, int height, int strideFloats,
                                  int columns) {
    // Has to come before the cast: a negative stride would turn into a huge size_t and pass the
    // row check.
    if (strideFloats < 0) return {};
    return computeScopeData(pixels, width, height, static_cast<size_t>(strideFloats), columns,
                            [](float v) { return floatBin(v); });
}

ScopeData computeScopeDataRgba8(const uint8_t* pixels, int width, int height, int strideBytes,
                                int columns) {
    if (strideBytes < 0) return {};
    return computeScopeData(pixels, width, height, static_cast<size_t>(strideBytes), columns,
                            [](uint8_t v) { return static_cast<int>(v); });
}

}  // namespace quorvex::core
