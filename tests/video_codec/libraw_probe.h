// Reads DNG files back through LibRaw, the external oracle of the codec library's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::test {

struct LibRawImage {
    bool ok = false;
    std::string error;
    uint32_t rawWidth = 0;
    uint32_t rawHeight = 0;
    std::vector<uint16_t> samples;  // rawWidth x rawHeight, row-major
    uint32_t whiteLevel = 0;
    uint32_t blackLevel = 0;
    std::string cfa;  // top-left 2x2 colours as letters, e.g. "GRBG"
    float isoSpeed = 0;
    float aperture = 0;
    float shutter = 0;
    std::string make;
    std::string model;
};

LibRawImage readWithLibRaw(const std::string& path);
LibRawImage readWithLibRaw(const std::vector<uint8_t>& bytes);

// A minimal tiled DNG (lossless JPEG, compression 7) around ready-made tile streams, so LibRaw's
// own lossless JPEG decoder can decode them.
std::vector<uint8_t> wrapTilesAsDng(const std::vector<std::vector<uint8_t>>& tiles, uint32_t width,
                                    uint32_t height, uint32_t tileWidth, uint32_t tileHeight,
                                    uint32_t bits);

}  // namespace quorvex::test
