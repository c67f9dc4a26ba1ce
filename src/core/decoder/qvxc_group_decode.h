// Decoding of one 68-bit group into 16 samples, and the flat frame plan that turns the format's
// band-pair and pass order into lists the per-frame loops walk without geometry arithmetic.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/decoder/qvxc_format.h"

namespace quorvex::core {

class QvxcBitReader;

// Per difference d = (A - B) mod 1024: s = Primary[d], step = max(1, (s + 3) / 7) and the
// offsets of codes 0..7 (0, then Delta[min(step x k, s)]). Code 7 means A; its offset is
// kept for completeness only.
struct QvxcGroupDecodeParam {
    uint16_t s = 0;
    uint16_t step = 1;
    uint16_t offsets[8] = {};
};
using QvxcGroupDecodeParams = std::array<QvxcGroupDecodeParam, 1024>;

// The table built once for the format; constant afterwards.
const QvxcGroupDecodeParams& qvxcGroupDecodeParams();
void buildQvxcGroupDecodeParams(QvxcGroupDecodeParams& params);

struct GroupDecodeResult {
    uint8_t tag = 0;          // top four bits of A, diagnostics only
    uint16_t b = 0;
    uint32_t bitsConsumed = 0;
    uint16_t samples[16] = {};
};

// One group as the diagnostics see it.
struct GroupDecodeTrace {
    uint64_t bitPosition = 0;
    uint8_t tag = 0;
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t s = 0;
    uint16_t step = 0;
    uint8_t codes[16] = {};
    uint16_t samples[16] = {};
};

// Where the last frame decode failed; all zero after a successful frame.
struct DecodeFailureLocation {
    uint32_t pass = 0;
    uint32_t groupIndex = 0;
    uint64_t packetBitOffset = 0;
};

struct CachedGroupPlan {
    uint32_t rowOffsets[4] = {};  // row x width, in the pass's row order
    uint8_t pass = 0;             // 0..3
    uint32_t groupIndex = 0;      // g within its pass
    uint16_t c0 = 0;
};

struct CachedPaddingPlan {
    uint32_t groupsBefore = 0;  // groups stored up to and including the packet's last one
    uint32_t paddingBits = 0;
};

struct CachedDecodeChunkPlan {
    uint64_t bitOffset = 0;
    uint32_t firstGroup = 0;
    uint8_t groupCount = 0;
    uint8_t pass = 0;
    uint32_t firstGroupInPass = 0;
    // The pass's row offsets (as in its groups' plans), so that the packet path finds where its
    // groups go without reading the group list: group g of the pass starts at column
    // qvxcGroupFirstColumn(g).
    uint32_t rowOffsets[4] = {};
};

// First column of group g within its pass: groups pair up on eight columns (g even on the even
// columns, g odd on the odd ones).
inline constexpr uint32_t qvxcGroupFirstColumn(uint32_t g) { return g + 6 * (g / 2); }

struct QvxcFramePlan {
    std::vector<CachedGroupPlan> groups;
    std::vector<CachedPaddingPlan> paddings;
    std::vector<CachedDecodeChunkPlan> chunks;

    void clear();
};

void buildQvxcFramePlan(const QvxcFormat& format, QvxcFramePlan& plan);

// The plan of a geometry, built once and shared: decoders of clips of one size (the player and an
// export, or a batch of clips from one camera) use the same constant plan. The most recently
// asked geometries stay cached while no decoder holds them. Throws std::bad_alloc.
std::shared_ptr<const QvxcFramePlan> sharedQvxcFramePlan(const QvxcFormat& format);

// The 16 samples of a group from its header (A in the top 10 of 20 bits, B in the low 10) and
// its 48 symbol bits. Samples may exceed 1023 when A is below B (the difference wraps).
inline void decodeQvxcGroup(const QvxcGroupDecodeParams& params, uint32_t header,
                            uint64_t symbols, uint16_t out[16]) {
    const uint32_t a = (header >> 10) & 0x3FFu;
    const uint32_t b = header & 0x3FFu;
    const QvxcGroupDecodeParam& p = params[(a - b) & 0x3FFu];
    uint16_t values[8];
    values[0] = static_cast<uint16_t>(b);
    for (int k = 1; k < 7; ++k) values[k] = static_cast<uint16_t>(b + p.offsets[k]);
    values[7] = static_cast<uint16_t>(a);
    for (int k = 0; k < 16; ++k) {
        out[k] = values[(symbols >> (45 - 3 * k)) & 7u];
    }
}

// Stores a group's 16 samples at output[row offset + c0 + 2j] in code order.
inline void writeQvxcGroupAt(uint16_t* output, const uint32_t rowOffsets[4], uint32_t c0,
                             const uint16_t s[16]) {
    for (int r = 0; r < 4; ++r) {
        uint16_t* row = output + rowOffsets[r] + c0;
        row[0] = s[4 * r];
        row[2] = s[4 * r + 1];
        row[4] = s[4 * r + 2];
        row[6] = s[4 * r + 3];
    }
}
inline void writeQvxcGroup(uint16_t* output, const CachedGroupPlan& plan, const uint16_t s[16]) {
    writeQvxcGroupAt(output, plan.rowOffsets, plan.c0, s);
}

// The whole frame through the bit reader, in stored order. On failure fills failure.
bool decodeQvxcFrameSequential(const QvxcGroupDecodeParams& params, const QvxcFramePlan& plan,
                               QvxcBitReader& reader, uint16_t* output,
                               DecodeFailureLocation& failure);

inline constexpr uint64_t kNoFailedChunk = ~uint64_t{0};

// Packets [firstChunk, endChunk) at their plan offsets. When sharedFailure is given it is read
// before each packet (stop when set, i.e. not all ones) and lowered to the index of a failing
// packet. Returns false when a packet of this range failed.
bool decodeQvxcChunkRange(const QvxcGroupDecodeParams& params, const QvxcFramePlan& plan,
                          const uint8_t* frame, uint64_t byteCount, uint16_t* output,
                          uint64_t firstChunk, uint64_t endChunk, bool skipWrites,
                          std::atomic<uint64_t>* sharedFailure);

}  // namespace quorvex::core
