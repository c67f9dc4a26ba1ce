/*
 * Unpacks one band pair of a packed frame into 16-bit sample rows. decodeBandPair cuts the pair's
 * slice out of the frame and runs its passes in stored order on one shared Stream, so each pass
 * starts where the one before it ended. Different pairs write different rows, which lets callers
 * decode them in parallel.
 */
#include "video_codec/qvxc/src/decoder/qvxc_band_decode.h"

#include <algorithm>

#include "video_codec/qvxc/src/decoder/qvxc_decode_tables.h"
#include "video_codec/qvxc/src/decoder/qvxc_stream.h"

namespace QVX {

FrameGeometry FrameGeometry::forSize(uint16_t width, uint16_t height) {
    FrameGeometry g;
    g.width = width;
    g.height = height;
    g.groupsPerPass = width / 4;
    g.bands = height / kRowsPerBand;
    // A width of 4096 gives 1024 groups, hence 147 packets and 9408 bytes per pass.
    g.passBytes = (uint64_t{width} + 27) / 28 * kPacketBytes;
    g.frameBytes = (uint64_t{height} + 3) / 4 * g.passBytes;
    return g;
}

namespace {

// One 68-bit group into four rows of four same-colour samples.
inline void decodeGroup(Stream& stream, uint16_t* const rows[4], uint64_t column) {
    const std::array<uint16_t, 1024>& x = xLut();
    const std::array<uint16_t, 4096>& y = yLut();
    const uint32_t a = stream.read(10);
    const uint32_t b = stream.read(10);
    const uint32_t s = x[(a - b) & 1023];
    const uint32_t step = std::max<uint32_t>(1, (s + 3) / 7);
    uint16_t values[8];
    values[0] = static_cast<uint16_t>(b);
    values[7] = static_cast<uint16_t>(a);
    // With A 400 and B 300, s is 1678 and step 240, so value 1 is 300 + y[240] = 314. When A
    // equals B, s is 0 but step is 1, and the min holds all eight values at B.
    for (uint32_t k = 1; k < 7; ++k) values[k] = static_cast<uint16_t>(b + y[std::min(step * k, s)]);
    for (int r = 0; r < 4; ++r) {
        const uint32_t codes = stream.read(12);
        uint16_t* row = rows[r] + column;
        row[0] = values[(codes >> 9) & 7];
        row[2] = values[(codes >> 6) & 7];
        row[4] = values[(codes >> 3) & 7];
        row[6] = values[codes & 7];
    }
}

void decodePass(Stream& stream, const FrameGeometry& g, uint16_t* out, const uint64_t (&rowIndex)[4]) {
    uint16_t* rows[4];
    for (int r = 0; r < 4; ++r) rows[r] = out + rowIndex[r] * g.width;
    for (uint64_t group = 0; group < g.groupsPerPass; ++group) {
        // Neighbouring groups interleave: group 4 fills columns 16, 18, 20 and 22, group 5 fills
        // 17, 19, 21 and 23.
        decodeGroup(stream, rows, 8 * (group / 2) + (group % 2));
        // Seven groups use 476 of 512 bits. The skip drops the rest, and after the last group it
        // lines the stream up for the next pass.
        if ((group + 1) % kGroupsPerPacket == 0 || group + 1 == g.groupsPerPass) stream.skipToPacketBoundary();
    }
}

}  // namespace

void decodeBandPair(const uint8_t* frame, const FrameGeometry& g, uint64_t pair, uint16_t* out) {
    const uint64_t top = pair;
    const uint64_t bottom = g.bands - 1 - pair;
    const bool middle = top == bottom;
    // With 5 bands, pair 2 is band 2 alone: two passes, starting at 8 x passBytes.
    const uint64_t sliceBytes = (middle ? 2 : 4) * g.passBytes;
    const uint64_t sliceStart = pair * 4 * g.passBytes;
    const uint64_t available = sliceStart < g.frameBytes ? std::min(sliceBytes, g.frameBytes - sliceStart) : 0;
    Stream stream(frame + sliceStart, static_cast<size_t>(available));
    const uint64_t v = top * kRowsPerBand;
    const uint64_t w = bottom * kRowsPerBand;
    decodePass(stream, g, out, {v, v + 2, v + 4, v + 6});
    if (!middle) decodePass(stream, g, out, {w + 7, w + 5, w + 3, w + 1});
    decodePass(stream, g, out, {v + 1, v + 3, v + 5, v + 7});
    if (!middle) decodePass(stream, g, out, {w + 6, w + 4, w + 2, w});
}

}  // namespace QVX
