// The embedded preview of a DNG file: 8-bit RGB rows compressed to a baseline JPEG with libjpeg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::app::dng {

struct DngJpegPreview {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> jpeg;  // SOI .. EOI
    std::string applicationName;
    std::string applicationVersion;
    std::string settingsName;
    uint32_t colorSpace = 2;  // DNG PreviewColorSpace: 2 = sRGB
};

// libjpeg quality for a preview quality on the 1..12 scale (values outside are clamped).
int JpegQualityForPreviewQuality(int previewQuality);

// Compresses height rows of width RGB pixels, rowStride bytes apart. Throws std::runtime_error
// when libjpeg reports an error.
std::vector<uint8_t> EncodeJpegPreview(const uint8_t* rgb, uint32_t width, uint32_t height,
                                       size_t rowStride, int previewQuality);

}  // namespace quorvex::app::dng
