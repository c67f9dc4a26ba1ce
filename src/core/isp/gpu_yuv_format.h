// The encoder layouts the GPU packs developed frames into, and the packed RGBA8 image that holds
// each one: the bytes of the image, read row by row from row 0, are the planes of the layout.
#pragma once

#include <cstdint>

namespace quorvex::core {

// w and h are the output width and height; divisions are integer divisions.
enum GpuYuvFormat : int32_t {
    kGpuYuvNV12 = 0,       // 8-bit 4:2:0, Y then interleaved CbCr       (RGBFrame code 2)
    kGpuYuvYUV420P = 1,    // 8-bit 4:2:0, Y, Cb, Cr                     (code 3)
    kGpuYuvP210 = 2,       // 10-bit 4:2:2, Y then interleaved CbCr      (code 5)
    kGpuYuvYUV422P10 = 3,  // 10-bit 4:2:2, Y, Cb, Cr, low bits          (code 6)
    kGpuYuvP010 = 4,       // 10-bit 4:2:0, Y then interleaved CbCr      (code 4)
    kGpuYuvP410 = 5,       // 10-bit 4:4:4, Y then interleaved CbCr      (code 7)
    // Layouts of the software encoders, so that their 10-bit output keeps 10 bits.
    kGpuYuvYUV420P10 = 6,  // 10-bit 4:2:0, Y, Cb, Cr, low bits          (code 8)
    kGpuYuvYUV444P10 = 7,  // 10-bit 4:4:4, Y, Cb, Cr, low bits          (code 9)
};

inline constexpr int kGpuYuvFormatCount = 8;

// Geometry of the packed image of one layout. The GL enums are those of glcorearb.h.
struct GpuYuvInfo {
    int textureWidth = 0;   // texels
    int textureHeight = 0;  // texels
    unsigned internalFormat = 0;  // GL_RGBA8
    unsigned format = 0;          // GL_RGBA
    unsigned type = 0;            // GL_UNSIGNED_BYTE
    uint64_t bytes = 0;           // textureWidth x textureHeight x 4
};

// The packed image of `format` for a w x h output; zero sizes for an unknown format or size.
GpuYuvInfo getGpuYuvInfo(GpuYuvFormat format, int width, int height);

// True for the layouts of 16-bit words (10-bit samples).
bool isGpuYuvTenBit(GpuYuvFormat format);

// The RGBFrame pixel-format code a read-back of `format` carries; -1 for an unknown format.
int rgbFrameCodeOfGpuYuvFormat(GpuYuvFormat format);

// The layout that produces an encoder's negotiated RGBFrame code (FFmpegEncoder::
// getNegotiatedFormat): 3, 4, 5, 6, 7, 8, 9 give their own layout; anything else NV12.
GpuYuvFormat gpuYuvFormatOfRGBFrameCode(int pixelFormatCode);

}  // namespace quorvex::core
