/*
 * Ties the frame layout codes to FFmpeg pixel formats in both directions and leaves the size and
 * plane arithmetic to libavutil. The byte count and the plane pointers are both computed with
 * alignment 1, so a buffer of the reported size holds exactly the planes that are later located in
 * it.
 */
#include "core/encoder/rgb_frame.h"

#include "core/encoder/frame_layout.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace quorvex::core {

AVPixelFormat PixelFormatOfLayoutCode(int pixelFormat, int bitDepth) {
    switch (pixelFormat) {
        case kRGBFrameNV12: return AV_PIX_FMT_NV12;
        case kRGBFrameYUV420P: return AV_PIX_FMT_YUV420P;
        case kRGBFrameP010: return AV_PIX_FMT_P010LE;
        case kRGBFrameP210: return AV_PIX_FMT_P210LE;
        case kRGBFrameYUV422P10: return AV_PIX_FMT_YUV422P10LE;
        case kRGBFrameP410: return AV_PIX_FMT_P410LE;
        case kRGBFrameYUV420P10: return AV_PIX_FMT_YUV420P10LE;
        case kRGBFrameYUV444P10: return AV_PIX_FMT_YUV444P10LE;
        default: return bitDepth <= 8 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64LE;
    }
}

// Formats not listed, packed RGBA among them, give NV12, so code 0 does not survive a round trip
// through both mappings.
int LayoutCodeOfPixelFormat(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUV420P: return kRGBFrameYUV420P;
        case AV_PIX_FMT_YUV420P10LE: return kRGBFrameYUV420P10;
        case AV_PIX_FMT_P010LE: return kRGBFrameP010;
        case AV_PIX_FMT_P210LE: return kRGBFrameP210;
        case AV_PIX_FMT_YUV422P10LE: return kRGBFrameYUV422P10;
        case AV_PIX_FMT_P410LE: return kRGBFrameP410;
        case AV_PIX_FMT_YUV444P10LE: return kRGBFrameYUV444P10;
        default: return kRGBFrameNV12;
    }
}

// The planes point into base, which has to outlive them. On failure the outputs keep what the
// caller put there.
bool FillSourcePlanes(const uint8_t* base, AVPixelFormat format, int width, int height,
                      const uint8_t* planes[4], int strides[4]) {
    uint8_t* data[4] = {};
    int lines[4] = {};
    // Alignment 1 gives exactly the tightly packed planes of the layout table.
    if (av_image_fill_arrays(data, lines, base, format, width, height, 1) < 0) return false;
    for (int i = 0; i < 4; ++i) {
        planes[i] = data[i];
        strides[i] = lines[i];
    }
    return true;
}

uint64_t RGBFrameLayoutBytes(int pixelFormat, int bitDepth, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // A negative libavutil error becomes 0; 1920x1080 NV12 gives 3110400.
    const int bytes =
        av_image_get_buffer_size(PixelFormatOfLayoutCode(pixelFormat, bitDepth), width, height, 1);
    return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

}  // namespace quorvex::core
