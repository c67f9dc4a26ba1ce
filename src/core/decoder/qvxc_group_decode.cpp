/*
 * Turns packed frame data into 16-bit samples. buildQvxcFramePlan works out for a frame size where
 * the groups' bits lie and which rows they fill, and sharedQvxcFramePlan caches that layout. Two
 * decoders follow it: decodeQvxcFrameSequential walks groups and paddings with a bit reader, while
 * decodeQvxcChunkRange takes packets by absolute offset, so ranges can be decoded independently.
 * Both take the offset table as a parameter and share the same per-group routine.
 */
#include "core/decoder/qvxc_group_decode.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "core/decoder/qvxc_bit_reader.h"
#include "core/decoder/qvxc_tables.h"

namespace quorvex::core {

void buildQvxcGroupDecodeParams(QvxcGroupDecodeParams& params) {
    for (uint32_t d = 0; d < params.size(); ++d) {
        QvxcGroupDecodeParam& p = params[d];
        const uint32_t s = qvxc::Primary[d];
        // The step is s / 7 rounded, but at least 1, and the index is capped at s. For s 20 the
        // step is 3 and the indices are 3, 6, 9, 12, 15, 18 and 20, the last capped from 21.
        const uint32_t step = std::max<uint32_t>(1, (s + 3) / 7);
        p.s = static_cast<uint16_t>(s);
        p.step = static_cast<uint16_t>(step);
        p.offsets[0] = 0;
        for (uint32_t k = 1; k < 8; ++k) p.offsets[k] = qvxc::Delta[std::min(step * k, s)];
    }
}

const QvxcGroupDecodeParams& qvxcGroupDecodeParams() {
    static const QvxcGroupDecodeParams params = [] {
        QvxcGroupDecodeParams built{};
        buildQvxcGroupDecodeParams(built);
        return built;
    }();
    return params;
}

void QvxcFramePlan::clear() {
    groups.clear();
    paddings.clear();
    chunks.clear();
}

// Groups are listed in the order of their bits, which sequential decoding relies on. Bands are
// paired from the outside in, and a pair has four passes: top band rows 0, 2, 4, 6; bottom band 7,
// 5, 3, 1; top 1, 3, 5, 7; bottom 6, 4, 2, 0.
void buildQvxcFramePlan(const QvxcFormat& format, QvxcFramePlan& plan) {
    plan.clear();
    const uint32_t width = format.width;
    const uint32_t height = format.height;
    const uint32_t g = format.groupsPerHalfBand;
    const uint32_t nb = format.bands;
    // Rounded up to keep the middle band of an odd count: with 5 bands the third pair is band 2
    // twice, and passes 1 and 3 are skipped for it.
    const uint32_t pairs = (nb + 1) / 2;
    const uint32_t packetsPerPass = (g + qvxc::kGroupsPerPacket - 1) / qvxc::kGroupsPerPacket;
    plan.groups.reserve(static_cast<size_t>(4) * pairs * g);
    plan.paddings.reserve(static_cast<size_t>(4) * pairs * packetsPerPass);
    plan.chunks.reserve(static_cast<size_t>(4) * pairs * packetsPerPass);

    uint64_t r = 0;
    uint32_t n = 0;
    for (uint32_t p = 0; p < pairs; ++p) {
        const uint32_t top = p;
        const uint32_t bottom = nb - 1 - p;
        for (uint32_t pass = 0; pass < 4; ++pass) {
            if ((pass == 1 || pass == 3) && !(top < bottom)) continue;
            const uint32_t band = (pass == 0 || pass == 2) ? top : bottom;
            const uint32_t v = qvxc::kRowsPerBand * band;
            int64_t firstRow = 0;
            int64_t rowStep = 0;
            switch (pass) {
                case 0:
                    // continue goes on with the next pass; r has not moved, so a skipped pass
                    // takes up no bits.
                    if (v + 6 >= height) continue;
                    firstRow = v; rowStep = 2;
                    break;
                case 1: firstRow = v + 7; rowStep = -2; break;
                case 2:
                    if (v + 7 >= height) continue;
                    firstRow = v + 1; rowStep = 2;
                    break;
                default: firstRow = v + 6; rowStep = -2; break;
            }
            uint32_t rowOffsets[4];
            for (int i = 0; i < 4; ++i) {
                // Offsets count samples from the start of the output. In a 4608 x 3072 frame, pass
                // 1 of the first pair has v 3064 and covers rows 3071, 3069, 3067 and 3065.
                rowOffsets[i] = static_cast<uint32_t>((firstRow + rowStep * i) * width);
            }
            for (uint32_t k = 0; k < g; k += qvxc::kGroupsPerPacket) {
                const uint64_t packetStart = r;
                const uint32_t firstIndex = static_cast<uint32_t>(plan.groups.size());
                uint32_t stored = 0;
                const uint32_t end = std::min(k + qvxc::kGroupsPerPacket, g);
                for (uint32_t gi = k; gi < end; ++gi) {
                    const uint32_t c0 = qvxcGroupFirstColumn(gi);
                    if (c0 + 6 < width) {
                        CachedGroupPlan entry;
                        std::memcpy(entry.rowOffsets, rowOffsets, sizeof(rowOffsets));
                        entry.pass = static_cast<uint8_t>(pass);
                        entry.groupIndex = gi;
                        entry.c0 = static_cast<uint16_t>(c0);
                        plan.groups.push_back(entry);
                        r += qvxc::kBitsPerGroup;
                        ++n;
                        ++stored;
                    }
                }
                const uint32_t nominal = end - k;
                if (qvxc::kBitsPerGroup * nominal < qvxc::kPacketBits) {
                    // A full packet gets 512 - 476 = 36 bits. At width 4608 a pass has 1152
                    // groups, so its last packet holds 4 and gets 512 - 272 = 240.
                    const uint32_t padding = qvxc::kPacketBits - qvxc::kBitsPerGroup * nominal;
                    plan.paddings.push_back(CachedPaddingPlan{n, padding});
                    r += padding;
                }
                if (stored > 0) {
                    CachedDecodeChunkPlan chunk;
                    chunk.bitOffset = packetStart;
                    chunk.firstGroup = firstIndex;
                    chunk.groupCount = static_cast<uint8_t>(stored);
                    chunk.pass = static_cast<uint8_t>(pass);
                    chunk.firstGroupInPass = k;
                    std::memcpy(chunk.rowOffsets, rowOffsets, sizeof(rowOffsets));
                    plan.chunks.push_back(chunk);
                }
            }
        }
    }
}

std::shared_ptr<const QvxcFramePlan> sharedQvxcFramePlan(const QvxcFormat& format) {
    // Two geometries: a clip being played and one being exported rarely make more.
    constexpr size_t kCachedPlans = 2;
    struct Entry {
        uint16_t width = 0;
        uint16_t height = 0;
        std::shared_ptr<const QvxcFramePlan> plan;
    };
    static std::mutex mutex;
    static std::deque<Entry> cache;  // most recently used first
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        // The size alone is the key, so the other format fields must follow from it, as fromSize
        // sets them.
        if (it->width == format.width && it->height == format.height) {
            Entry hit = std::move(*it);
            cache.erase(it);
            cache.push_front(hit);
            return hit.plan;
        }
    }
    // Built under the lock: a second decoder of the same size waits for this plan instead of
    // building its own copy.
    auto plan = std::make_shared<QvxcFramePlan>();
    buildQvxcFramePlan(format, *plan);
    cache.push_front(Entry{format.width, format.height, plan});
    // An evicted plan lives on for as long as a decoder holds its shared_ptr.
    if (cache.size() > kCachedPlans) cache.pop_back();
    return plan;
}

// The reader must stand at the frame's first bit. When a read fails, the groups decoded so far
// remain in output and failure names the pass and group; a null output leaves failure untouched.
bool decodeQvxcFrameSequential(const QvxcGroupDecodeParams& params, const QvxcFramePlan& plan,
                               QvxcBitReader& reader, uint16_t* output,
                               DecodeFailureLocation& failure) {
    if (output == nullptr) return false;
    const CachedPaddingPlan* padding = plan.paddings.data();
    const CachedPaddingPlan* paddingEnd = padding + plan.paddings.size();
    uint32_t decoded = 0;
    uint16_t samples[16];
    for (const CachedGroupPlan& group : plan.groups) {
        uint32_t header = 0;
        uint64_t symbols = 0;
        if (!reader.readGroupHeaderAndPackedSymbols(qvxc::kGroupHeaderBits, header,
                                                    qvxc::kGroupSymbolBits, symbols)) {
            failure = DecodeFailureLocation{group.pass, group.groupIndex, 0};
            return false;
        }
        decodeQvxcGroup(params, header, symbols, samples);
        writeQvxcGroup(output, group, samples);
        ++decoded;
        // groupsBefore counts over the whole frame: with full packets, the first padding is due
        // after 7 groups and the next after 14.
        while (padding != paddingEnd && padding->groupsBefore == decoded) {
            if (!reader.skipBits(padding->paddingBits)) {
                failure = DecodeFailureLocation{group.pass, group.groupIndex, 0};
                return false;
            }
            ++padding;
        }
    }
    return true;
}

namespace {

// Reads 68 bits at an arbitrary bit offset: 20 header bits and 48 symbol bits.
inline void readGroupBitsAt(const uint8_t* frame, uint64_t byteCount, uint64_t bit,
                            uint32_t& header, uint64_t& symbols) {
    const uint64_t first = bit >> 3;
    const uint32_t shift = static_cast<uint32_t>(bit & 7);
    unsigned __int128 value;
    if (first + 16 <= byteCount) {
        uint64_t hi = 0;
        uint64_t lo = 0;
        std::memcpy(&hi, frame + first, 8);
        std::memcpy(&lo, frame + first + 8, 8);
        value = (static_cast<unsigned __int128>(__builtin_bswap64(hi)) << 64) |
                __builtin_bswap64(lo);
    } else {
        value = 0;
        // Bytes past the end count as zero. The seventh group of a packet starts at byte 51, so in
        // a frame's last packet a 16-byte load would run past byte 64.
        for (uint64_t i = 0; i < 16; ++i) {
            const uint8_t byte = first + i < byteCount ? frame[first + i] : 0;
            value = (value << 8) | byte;
        }
    }
    value <<= shift;
    header = static_cast<uint32_t>(value >> 108);
    symbols = static_cast<uint64_t>(value >> 60) & ((uint64_t{1} << 48) - 1);
}

// Keeps the smallest reported chunk index across threads. A failed exchange reloads current, so
// the loop ends once another thread has stored a lower or equal index.
void lowerFailure(std::atomic<uint64_t>* shared, uint64_t chunk) {
    if (shared == nullptr) return;
    uint64_t current = shared->load(std::memory_order_relaxed);
    while (chunk < current &&
           !shared->compare_exchange_weak(current, chunk, std::memory_order_acq_rel)) {
    }
}

}  // namespace

bool decodeQvxcChunkRange(const QvxcGroupDecodeParams& params, const QvxcFramePlan& plan,
                          const uint8_t* frame, uint64_t byteCount, uint16_t* output,
                          uint64_t firstChunk, uint64_t endChunk, bool skipWrites,
                          std::atomic<uint64_t>* sharedFailure) {
    if (frame == nullptr && byteCount != 0) return false;
    endChunk = std::min<uint64_t>(endChunk, plan.chunks.size());
    const uint64_t totalBits = byteCount * 8;
    uint16_t samples[16];
    for (uint64_t c = firstChunk; c < endChunk; ++c) {
        // Another range has failed, so the rest is abandoned. The result is still true, so the
        // caller must check sharedFailure as well. It must hold kNoFailedChunk at the start, or
        // the ranges stop at their first chunk.
        if (sharedFailure != nullptr &&
            sharedFailure->load(std::memory_order_relaxed) != kNoFailedChunk) {
            return true;
        }
        const CachedDecodeChunkPlan& chunk = plan.chunks[c];
        // The whole chunk is checked once, without its padding: a last packet of 4 groups needs
        // 272 of its 512 bits.
        if (chunk.bitOffset + uint64_t{chunk.groupCount} * qvxc::kBitsPerGroup > totalBits) {
            lowerFailure(sharedFailure, c);
            return false;
        }
        // The stored groups of a packet are consecutive within their pass (only groups past the
        // right edge are left out), so their columns follow from the first one's index.
        uint64_t bit = chunk.bitOffset;
        uint32_t g = chunk.firstGroupInPass;
        for (uint32_t i = 0; i < chunk.groupCount; ++i, ++g, bit += qvxc::kBitsPerGroup) {
            uint32_t header = 0;
            uint64_t symbols = 0;
            readGroupBitsAt(frame, byteCount, bit, header, symbols);
            // With skipWrites the bits are read but not decoded, and output is not touched, so it
            // may be null.
            if (skipWrites) continue;
            decodeQvxcGroup(params, header, symbols, samples);
            writeQvxcGroupAt(output, chunk.rowOffsets, qvxcGroupFirstColumn(g), samples);
        }
    }
    return true;
}

}  // namespace quorvex::core
