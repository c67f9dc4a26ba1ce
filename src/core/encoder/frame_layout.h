// How the RGBFrame layout codes map onto FFmpeg pixel formats and planes (encoder internals).
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace quorvex::core {

// The FFmpeg pixel format whose planes a frame of this code holds: 2 NV12, 3 YUV420P, 4 P010LE,
// 5 P210LE, 6 YUV422P10LE, 7 P410LE, 8 YUV420P10LE, 9 YUV444P10LE, otherwise RGBA (bitDepth 8 or
// less) or RGBA64LE.
AVPixelFormat PixelFormatOfLayoutCode(int pixelFormat, int bitDepth);

// The layout code the GPU read-back should produce for an encoder pixel format.
int LayoutCodeOfPixelFormat(AVPixelFormat format);

// Plane pointers and row strides of a tightly packed picture starting at `base`; returns false
// when the size cannot be laid out.
bool FillSourcePlanes(const uint8_t* base, AVPixelFormat format, int width, int height,
                      const uint8_t* planes[4], int strides[4]);

}  // namespace quorvex::core
