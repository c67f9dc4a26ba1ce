#include "core/scope/scope_data.h"

#include <cmath>
#include <cstddef>

namespace quorvex::core {
namespace {

int floatBin(float value) {
    if (!std::isfinite(value) || value < 0.0f) value = 0.0f;
    if (value >= 1.0f) return 255;
    const int bin = static_cast<int>(value * 256.0f);
    return bin < 0 ? 0 : (bin > 255 ? 255 : bin);
}

// Shared walk over the picture; Bin turns one channel value into its 8-bit level.
template <typename Pixel, typename Bin>
ScopeData computeScopeData(const Pixel* pixels, int width, int height, size_t rowStride,
                           int columns, Bin bin) {
    ScopeData data;
    if (pixels == nullptr || width <= 0 || height <= 0 || columns <= 0 ||
        rowStride < static_cast<size_t>(width) * 4) {
        return data;
    }
    data.columns = columns;
    data.rows = height;
    const size_t plane = static_cast<size_t>(columns) * 256;
    data.waveform.assign(3 * plane, 0u);
    uint32_t* wave = data.waveform.data();
    uint32_t maxCount = 0;
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t c = static_cast<uint64_t>(columns);
    for (int y = 0; y < height; ++y) {
        const Pixel* row = pixels + static_cast<size_t>(y) * rowStride;
        for (int x = 0; x < width; ++x) {
            uint64_t column = static_cast<uint64_t>(x) * c / w;
            if (column > c - 1) column = c - 1;
            const Pixel* px = row + static_cast<size_t>(x) * 4;
            for (int ch = 0; ch < 3; ++ch) {
                const int b = bin(px[ch]);
                ++data.histogram[ch][b];
                uint32_t& count = wave[ch * plane + column * 256 + static_cast<size_t>(b)];
                ++count;
                if (count > maxCount) maxCount = count;
            }
        }
    }
    data.maxWaveformCount = maxCount;
    return data;
}

}  // namespace

ScopeData computeScopeDataRgba32f(const float* pixels, int width, int height, int strideFloats,
                                  int columns) {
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
