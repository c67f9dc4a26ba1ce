// Decoding of the clip frame code by band pairs.
//
// A frame is stored as band pairs: pair p joins the top band p with the bottom band
// bands - 1 - p (a band is 8 rows). Each pair is four passes of S bytes (the middle band of an
// odd band count has two):
//   top even rows ascending, bottom odd rows descending, top odd rows ascending, bottom even
//   rows descending.
// A pass is G groups of 68 bits (A:10, B:10, 16 codes:3) in packets of 7 groups padded to
// 64 bytes. Group g covers the columns 8(g/2) + (g%2) + {0,2,4,6} of the pass's four rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QVX {

inline constexpr uint64_t kHeaderAreaBytes = 4096;
inline constexpr uint64_t kGroupBits = 68;
inline constexpr uint64_t kGroupsPerPacket = 7;
inline constexpr uint64_t kPacketBytes = 64;
inline constexpr uint64_t kRowsPerBand = 8;
static_assert(kGroupBits * kGroupsPerPacket <= kPacketBytes * 8);

struct FrameGeometry {
    uint16_t width = 0;
    uint16_t height = 0;
    uint64_t groupsPerPass = 0;  // width / 4
    uint64_t bands = 0;          // height / 8
    uint64_t passBytes = 0;      // ceil(width / 28) x 64
    uint64_t frameBytes = 0;     // ceil(height / 4) x passBytes

    static FrameGeometry forSize(uint16_t width, uint16_t height);
    uint64_t pairCount() const { return (bands + 1) / 2; }
};

// Decodes band pair `pair` from its slice of the frame (`frame` points at the frame's first
// byte, frameBytes long) into `out`, a width x height plane. Rows of other pairs are untouched.
void decodeBandPair(const uint8_t* frame, const FrameGeometry& geometry, uint64_t pair, uint16_t* out);

}  // namespace QVX
