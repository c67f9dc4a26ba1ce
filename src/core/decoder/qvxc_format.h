// Geometry of a ".qvxc" clip.
//
//   offset 0      600 bytes  CINEMADNG_HEADER (little-endian)
//   offset 600   3496 bytes  rest of the header area, not read
//   offset 4096 + i x F      frame i, F bytes
//
// A frame is one MSB-first bit string of H / 4 passes (half-bands: four rows of one band). Each
// pass is cut into W / 4 groups of 16 same-colour samples; a group is a 68-bit code (A:10, B:10,
// 16 x 3-bit codes). Seven groups fill a 64-byte packet (476 bits + 36 bits padding); the last
// packet of a pass is padded to 512 bits too, so a pass is ceil(W / 28) x 64 bytes.
#pragma once

#include <cstdint>

namespace quorvex::core::qvxc {

inline constexpr uint64_t kHeaderAreaBytes = 4096;
inline constexpr uint64_t kHeaderRecordBytes = 600;
inline constexpr uint32_t kValueBits = 10;
inline constexpr uint32_t kCodeBits = 3;
inline constexpr uint32_t kMaxCode = 7;
inline constexpr uint32_t kMaxSample = 1023;
inline constexpr uint32_t kSamplesPerGroup = 16;
inline constexpr uint32_t kGroupHeaderBits = 2 * kValueBits;
inline constexpr uint32_t kGroupSymbolBits = kSamplesPerGroup * kCodeBits;
inline constexpr uint32_t kBitsPerGroup = kGroupHeaderBits + kGroupSymbolBits;
inline constexpr uint32_t kGroupsPerPacket = 7;
inline constexpr uint32_t kPacketBytes = 64;
inline constexpr uint32_t kPacketBits = kPacketBytes * 8;
inline constexpr uint32_t kFullPacketPaddingBits = kPacketBits - kGroupsPerPacket * kBitsPerGroup;
inline constexpr uint32_t kColumnsPerPacket = kGroupsPerPacket * 4;
inline constexpr uint32_t kRowsPerBand = 8;
inline constexpr uint32_t kRowsPerPass = 4;

static_assert(kBitsPerGroup == 68);
static_assert(kGroupsPerPacket * kBitsPerGroup <= kPacketBits);
static_assert(kFullPacketPaddingBits == 36);
static_assert((kMaxCode + 1) == (1u << kCodeBits));
static_assert(kMaxSample + 1 == (1u << kValueBits));
static_assert(kHeaderRecordBytes <= kHeaderAreaBytes);

// Bytes of one pass: ceil(width / 28) packets of 64 bytes.
inline constexpr uint64_t halfBandStrideBytes(uint32_t width) {
    return (static_cast<uint64_t>(width) + kColumnsPerPacket - 1) / kColumnsPerPacket * kPacketBytes;
}
// Bytes of one frame: ceil(height / 4) passes.
inline constexpr uint64_t frameSizeBytes(uint32_t width, uint32_t height) {
    return (static_cast<uint64_t>(height) + kRowsPerPass - 1) / kRowsPerPass *
           halfBandStrideBytes(width);
}
// Whole frames after the header area; a trailing partial frame does not count.
inline constexpr uint64_t frameCountForFileSize(uint64_t fileSize, uint64_t frameSize) {
    if (frameSize == 0 || fileSize < kHeaderAreaBytes) return 0;
    return (fileSize - kHeaderAreaBytes) / frameSize;
}
// Bytes after the last whole frame: a file cut short inside a frame has some.
inline constexpr uint64_t partialFrameBytes(uint64_t fileSize, uint64_t frameSize) {
    if (frameSize == 0 || fileSize < kHeaderAreaBytes) return 0;
    return (fileSize - kHeaderAreaBytes) % frameSize;
}
inline constexpr uint64_t frameOffset(uint64_t index, uint64_t frameSize) {
    return kHeaderAreaBytes + index * frameSize;
}
// Packets of one frame whose width and height are multiples of 8 (the sizes a clip may have):
// every packet of such a frame holds at least one group.
inline constexpr uint64_t packetCount(uint32_t width, uint32_t height) {
    return frameSizeBytes(width, height) / kPacketBytes;
}

static_assert(halfBandStrideBytes(4608) == 10560);
static_assert(frameSizeBytes(4608, 3072) == 768 * 10560);
static_assert(packetCount(4608, 3072) == 768 * 165);
static_assert(partialFrameBytes(kHeaderAreaBytes + 2 * 512 + 100, 512) == 100);

}  // namespace quorvex::core::qvxc

namespace quorvex::core {

// Format values derived from a clip header (widths and heights are 16-bit in the format).
struct QvxcFormat {
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t valueBits = qvxc::kValueBits;
    uint32_t codeBits = qvxc::kCodeBits;
    uint32_t maxCode = qvxc::kMaxCode;
    uint32_t maxSample = qvxc::kMaxSample;
    uint32_t groupsPerHalfBand = 0;
    uint32_t bands = 0;
    uint64_t halfBandStrideBytes = 0;
    uint64_t frameSizeBytes = 0;
    uint32_t bitsPerGroup = qvxc::kBitsPerGroup;

    static QvxcFormat fromSize(uint16_t width, uint16_t height);
    uint64_t samplesPerFrame() const { return static_cast<uint64_t>(width) * height; }
};

inline QvxcFormat QvxcFormat::fromSize(uint16_t width, uint16_t height) {
    QvxcFormat format;
    format.width = width;
    format.height = height;
    format.groupsPerHalfBand = width / 4u;
    format.bands = height / qvxc::kRowsPerBand;
    format.halfBandStrideBytes = qvxc::halfBandStrideBytes(width);
    format.frameSizeBytes = qvxc::frameSizeBytes(width, height);
    return format;
}

}  // namespace quorvex::core
