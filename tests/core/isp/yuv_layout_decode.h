// CPU side of the YUV read-back tests: the expected BT.709 studio-range codes of an RGB pixel,
// and the planes of a packed read-back buffer taken apart by the encoder's layout definition.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/isp/gpu_yuv_format.h"

namespace quorvex::test {

struct YuvCodes {
    double y = 0.0, cb = 0.0, cr = 0.0;
};

// Unrounded codes at `bitDepth` of display-encoded r, g, b.
inline YuvCodes expectedYuv(double r, double g, double b, int bitDepth) {
    const double u = std::ldexp(1.0, bitDepth - 8);
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {u * (16.0 + 219.0 * luma), u * (128.0 + 112.0 * (b - luma) / (1.0 - 0.0722)),
            u * (128.0 + 112.0 * (r - luma) / (1.0 - 0.2126))};
}

struct YuvPlanes {
    int width = 0, height = 0;                 // luma
    int chromaWidth = 0, chromaHeight = 0;
    std::vector<int> y, cb, cr;
    int lumaAt(int x, int yy) const { return y[static_cast<size_t>(yy) * width + x]; }
    int cbAt(int x, int yy) const { return cb[static_cast<size_t>(yy) * chromaWidth + x]; }
    int crAt(int x, int yy) const { return cr[static_cast<size_t>(yy) * chromaWidth + x]; }
};

// Takes a tightly packed buffer of `format` apart; 16-bit words are shifted down by 6 when
// msbAligned.
inline YuvPlanes decodeYuvLayout(core::GpuYuvFormat format, const uint8_t* bytes, int w, int h,
                                 bool msbAligned) {
    using namespace core;
    YuvPlanes p;
    p.width = w;
    p.height = h;
    const bool words = isGpuYuvTenBit(format);
    const int shift = words && msbAligned ? 6 : 0;
    auto sample = [&](size_t index) -> int {
        if (!words) return bytes[index];
        uint16_t word;
        std::memcpy(&word, bytes + 2 * index, 2);
        return word >> shift;
    };
    bool interleaved = false;
    switch (format) {
        case kGpuYuvNV12: interleaved = true; [[fallthrough]];
        case kGpuYuvYUV420P:
        case kGpuYuvYUV420P10:
            p.chromaWidth = w / 2, p.chromaHeight = h / 2;
            break;
        case kGpuYuvP010:
            interleaved = true, p.chromaWidth = w / 2, p.chromaHeight = h / 2;
            break;
        case kGpuYuvP210: interleaved = true; [[fallthrough]];
        case kGpuYuvYUV422P10:
            p.chromaWidth = w / 2, p.chromaHeight = h;
            break;
        case kGpuYuvP410: interleaved = true; [[fallthrough]];
        case kGpuYuvYUV444P10:
            p.chromaWidth = w, p.chromaHeight = h;
            break;
    }
    const size_t lumaCount = static_cast<size_t>(w) * h;
    const size_t chromaCount = static_cast<size_t>(p.chromaWidth) * p.chromaHeight;
    p.y.resize(lumaCount);
    p.cb.resize(chromaCount);
    p.cr.resize(chromaCount);
    for (size_t i = 0; i < lumaCount; ++i) p.y[i] = sample(i);
    for (size_t i = 0; i < chromaCount; ++i) {
        if (interleaved) {
            p.cb[i] = sample(lumaCount + 2 * i);
            p.cr[i] = sample(lumaCount + 2 * i + 1);
        } else {
            p.cb[i] = sample(lumaCount + i);
            p.cr[i] = sample(lumaCount + chromaCount + i);
        }
    }
    return p;
}

}  // namespace quorvex::test
