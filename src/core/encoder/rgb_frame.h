// One developed frame on its way from the GPU read-back into the encoder worker. Despite the
// name it holds packed RGBA or one of several YUV layouts, told by `pixelFormat`.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvex::core {

// Layout codes of RGBFrame::pixelFormat. Every layout is tightly packed: rows follow each other
// without gaps, planes follow each other in the order named. 16-bit layouts hold little-endian
// words. Codes 4, 5 and 7 keep the 10-bit value in the high bits of the word (value x 64), except
// a code-4 frame made for an encoder that negotiated planar 10-bit 4:2:0 (see
// FFmpegEncoder::isMSBAligned); codes 6, 8 and 9 keep it in the low bits. YUV layouts carry
// limited-range BT.709 samples; packed RGBA is full range.
inline constexpr int kRGBFramePackedRGBA = 0;     // any code not listed below; 8 or 16 bit by bitDepth
inline constexpr int kRGBFrameNV12 = 2;           // 8-bit 4:2:0, Y then interleaved CbCr
inline constexpr int kRGBFrameYUV420P = 3;        // 8-bit 4:2:0, Y, Cb, Cr
inline constexpr int kRGBFrameP010 = 4;           // 10-bit 4:2:0, Y then interleaved CbCr
inline constexpr int kRGBFrameP210 = 5;           // 10-bit 4:2:2, Y then interleaved CbCr
inline constexpr int kRGBFrameYUV422P10 = 6;      // 10-bit 4:2:2, Y, Cb, Cr
inline constexpr int kRGBFrameP410 = 7;           // 10-bit 4:4:4, Y then interleaved CbCr
// Layouts of the software encoders, fed without an up-conversion from 8 bit.
inline constexpr int kRGBFrameYUV420P10 = 8;      // 10-bit 4:2:0, Y, Cb, Cr (libx265 10-bit)
inline constexpr int kRGBFrameYUV444P10 = 9;      // 10-bit 4:4:4, Y, Cb, Cr (prores_ks 4444)

struct RGBFrame {
    // The pixels; normally a pooled read-back buffer whose deleter returns it to its pool, so it
    // lives until the last holder (queue, encode thread) lets go.
    std::shared_ptr<std::vector<uint8_t>> data;
    int32_t width = 0;
    int32_t height = 0;
    // Packed RGBA only: 8 or less means 8-bit channels, more means 16-bit channels.
    int32_t bitDepth = 10;
    int32_t pixelFormat = kRGBFramePackedRGBA;
    // When set the encoder reads the pixels here instead of from `data`; the producer keeps that
    // memory alive until the frame has been encoded.
    const uint8_t* externalData = nullptr;

    RGBFrame() = default;
    RGBFrame(const RGBFrame&) = default;
    RGBFrame& operator=(const RGBFrame&) = default;
    RGBFrame(RGBFrame&&) noexcept = default;
    RGBFrame& operator=(RGBFrame&&) noexcept = default;
};

// Bytes a width x height picture occupies in the layout `pixelFormat` (with `bitDepth` for packed
// RGBA); 0 when a side is not positive. Odd sizes in subsampled layouts count the chroma samples
// rounded up, as the converter reads them.
uint64_t RGBFrameLayoutBytes(int pixelFormat, int bitDepth, int width, int height);

}  // namespace quorvex::core
