/*
 * Computes the size of the RGBA8 image that carries each encoder layout and translates between
 * layouts and RGBFrame codes. The size depends only on sample width and chroma subsampling, so
 * planar and interleaved variants share a case.
 */
#include "core/isp/gpu_yuv_format.h"

#include <GL/glcorearb.h>

namespace quorvex::core {

GpuYuvInfo getGpuYuvInfo(GpuYuvFormat format, int width, int height) {
    GpuYuvInfo info;
    // Set before any early return, so even a result with zero sizes carries usable GL enums.
    info.internalFormat = GL_RGBA8;
    info.format = GL_RGBA;
    info.type = GL_UNSIGNED_BYTE;
    if (width < 1 || height < 1) return info;
    const int w = width;
    const int h = height;
    switch (format) {
        case kGpuYuvNV12:
        case kGpuYuvYUV420P:
            // Four 8-bit samples per texel; luma rows, then half as many chroma rows.
            info.textureWidth = w / 4;
            info.textureHeight = h + h / 2;
            break;
        case kGpuYuvP210:
        case kGpuYuvYUV422P10:
            // Two 16-bit words per texel; luma rows, then one chroma row per source row.
            info.textureWidth = w / 2;
            info.textureHeight = 2 * h;
            break;
        case kGpuYuvP010:
        case kGpuYuvYUV420P10:
            info.textureWidth = w / 2;
            info.textureHeight = h + h / 2;
            break;
        case kGpuYuvP410:
        case kGpuYuvYUV444P10:
            // Chroma is as large as two more luma planes, hence three times the height.
            info.textureWidth = w / 2;
            info.textureHeight = 3 * h;
            break;
        default: return info;
    }
    info.bytes = static_cast<uint64_t>(info.textureWidth) *
                 static_cast<uint64_t>(info.textureHeight) * 4u;
    return info;
}

bool isGpuYuvTenBit(GpuYuvFormat format) {
    // Relies on the 16-bit layouts being contiguous in the enum.
    return format >= kGpuYuvP210 && format <= kGpuYuvYUV444P10;
}

int rgbFrameCodeOfGpuYuvFormat(GpuYuvFormat format) {
    // Indexed by enum value, so the order must follow the enum: P210 is 2 and gives 5.
    static constexpr int kCodes[kGpuYuvFormatCount] = {2, 3, 5, 6, 4, 7, 8, 9};
    if (format < 0 || format >= kGpuYuvFormatCount) return -1;
    return kCodes[format];
}

GpuYuvFormat gpuYuvFormatOfRGBFrameCode(int pixelFormatCode) {
    switch (pixelFormatCode) {
        case 3: return kGpuYuvYUV420P;
        case 4: return kGpuYuvP010;
        case 5: return kGpuYuvP210;
        case 6: return kGpuYuvYUV422P10;
        case 7: return kGpuYuvP410;
        case 8: return kGpuYuvYUV420P10;
        case 9: return kGpuYuvYUV444P10;
        // Code 2 also lands here, which completes the round trip for NV12.
        default: return kGpuYuvNV12;
    }
}

}  // namespace quorvex::core
