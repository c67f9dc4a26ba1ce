// Diagnostics of the rebuilt decoder: one group decoded, traced or stored at a (frame, pass,
// group) position, and a pass's layout described from the frame plan. They run the same group
// decoding as playback over bits they read themselves, so the decoder's state stays untouched.
#include <algorithm>
#include <string>

#include "core/decoder/qvxc_bit_reader.h"
#include "core/decoder/qvxc_rebuilt_decoder.h"

namespace quorvex::core {

namespace {

// Length of one stored pass in bits. Passes follow each other at this fixed distance, so pass n
// starts at bit n times this value.
uint64_t passBits(const QvxcFormat& format) { return format.halfBandStrideBytes * 8; }

uint64_t passCount(const QvxcFormat& format) {
    // The zero check keeps a format that has not been filled in from causing a division by zero.
    return format.halfBandStrideBytes == 0 ? 0 : format.frameSizeBytes / format.halfBandStrideBytes;
}

}  // namespace

// Finds the packets whose first bit lies inside the pass, by two binary searches over the plan.
// This relies on the plan's packets being in ascending order of bit offset. The two indices are
// written only on success; a refusal sets `reason` instead.
bool QvxcRebuiltDecoder::locatePass(uint32_t pass, size_t& firstChunk, size_t& endChunk,
                                    std::string& reason) const {
    const QvxcFramePlan& plan = framePlan();
    if (!open_) {
        reason = "no clip is open";
        return false;
    }
    const uint64_t passes = passCount(format_);
    if (pass >= passes) {
        reason = "pass " + std::to_string(pass) + " is not in the frame (" +
                 std::to_string(passes) + " passes)";
        return false;
    }
    const uint64_t start = pass * passBits(format_);
    // The end is exclusive. If a pass were 1000 bits long, pass 2 would cover bits 2000 to 2999,
    // and a packet starting at 3000 would belong to pass 3.
    const uint64_t end = start + passBits(format_);
    const auto byOffset = [](const CachedDecodeChunkPlan& chunk, uint64_t bit) {
        return chunk.bitOffset < bit;
    };
    const auto first = std::lower_bound(plan.chunks.begin(), plan.chunks.end(), start, byOffset);
    const auto last = std::lower_bound(first, plan.chunks.end(), end, byOffset);
    if (first == last) {
        reason = "pass " + std::to_string(pass) + " stores no groups";
        return false;
    }
    firstChunk = static_cast<size_t>(first - plan.chunks.begin());
    endChunk = static_cast<size_t>(last - plan.chunks.begin());
    return true;
}

// Turns a (frame, pass, group) position into a plan entry and the few bytes that hold the group,
// without loading the whole frame. Each refusal fills `reason`; on success it is left alone, and
// the public callers clear it.
bool QvxcRebuiltDecoder::readGroupBitsAt(uint64_t frame, uint32_t pass, uint32_t group,
                                         GroupBits& bits, std::string& reason) {
    const QvxcFramePlan& plan = framePlan();
    if (!open_) {
        reason = "no clip is open";
        return false;
    }
    if (frame >= totalFrames_) {
        reason = "frame " + std::to_string(frame) + " is not in the clip (" +
                 std::to_string(totalFrames_) + " frames)";
        return false;
    }
    size_t firstChunk = 0;
    size_t endChunk = 0;
    if (!locatePass(pass, firstChunk, endChunk, reason)) return false;
    if (group >= format_.groupsPerHalfBand) {
        reason = "group " + std::to_string(group) + " is not in the pass (" +
                 std::to_string(format_.groupsPerHalfBand) + " groups)";
        return false;
    }
    bool found = false;
    for (size_t i = firstChunk; i < endChunk && !found; ++i) {
        const CachedDecodeChunkPlan& chunk = plan.chunks[i];
        for (uint32_t k = 0; k < chunk.groupCount; ++k) {
            // Groups are matched by their recorded index, not by their place in the packet, so the
            // search does not depend on the order in which a pass stores them.
            if (plan.groups[chunk.firstGroup + k].groupIndex != group) continue;
            bits.planIndex = chunk.firstGroup + k;
            // Groups lie back to back within a packet, so the k-th starts k group lengths after
            // the packet's first bit. The product is widened to 64 bits before it is added.
            bits.bitOffset = chunk.bitOffset + uint64_t{qvxc::kBitsPerGroup} * k;
            found = true;
            break;
        }
    }
    if (!found) {
        reason = "group " + std::to_string(group) + " of pass " + std::to_string(pass) +
                 " is not stored";
        return false;
    }
    // A group can start at any bit of a byte, so up to 7 foreign bits may precede it, and the
    // other 7 round up to whole bytes. A longer group format that no longer fits the array stops
    // the build here.
    static_assert((7 + qvxc::kBitsPerGroup + 7) / 8 <= sizeof(bits.bytes));
    // For a group at bit 1203, the read starts at byte 150 and the group at bit 3 of that byte, so
    // the length must cover those 3 bits as well as the group.
    bits.length = static_cast<size_t>((bits.bitOffset % 8 + qvxc::kBitsPerGroup + 7) / 8);
    if (!file_.read(locateFrameOffset(frame) + bits.bitOffset / 8, bits.length, bits.bytes)) {
        reason = "frame " + std::to_string(frame) + " cannot be read from the file";
        return false;
    }
    return true;
}

bool QvxcRebuiltDecoder::decodeGroupAt(uint64_t frame, uint32_t pass, uint32_t group,
                                       GroupDecodeResult& result, std::string& reason) {
    GroupBits bits;
    if (!readGroupBitsAt(frame, pass, group, bits, reason)) return false;
    // The first byte read is the one holding the group's first bit, so the reader only has to skip
    // the remainder within that byte.
    QvxcBitReader reader(bits.bytes, bits.length, bits.bitOffset % 8);
    decodeGroupFast(reader, result);  // the read range holds the whole group
    reason.clear();
    return true;
}

bool QvxcRebuiltDecoder::traceGroupAt(uint64_t frame, uint32_t pass, uint32_t group,
                                      GroupDecodeTrace& trace, std::string& reason) {
    GroupBits bits;
    if (!readGroupBitsAt(frame, pass, group, bits, reason)) return false;
    QvxcBitReader reader(bits.bytes, bits.length, bits.bitOffset % 8);
    // Needed by the call but not passed on; the caller receives the trace alone.
    GroupDecodeResult result;
    decodeGroup(reader, result, &trace);
    trace.bitPosition = bits.bitOffset;  // where the group sits in the frame, not in the read bytes
    reason.clear();
    return true;
}

bool QvxcRebuiltDecoder::storeGroupAt(uint64_t frame, uint32_t pass, uint32_t group,
                                      uint16_t* plane, uint64_t capacitySamples,
                                      std::string& reason) {
    const QvxcFramePlan& plan = framePlan();
    // The whole frame's capacity is required although one group is written, because its rows can
    // lie anywhere in the plane and the store takes no capacity to check against. While closed
    // there is no format to compare with, so the refusal is left to readGroupBitsAt.
    if (open_ && (plane == nullptr || capacitySamples < format_.samplesPerFrame())) {
        reason = "the plane holds fewer samples than a frame (" +
                 std::to_string(format_.samplesPerFrame()) + ")";
        return false;
    }
    GroupBits bits;
    if (!readGroupBitsAt(frame, pass, group, bits, reason)) return false;
    QvxcBitReader reader(bits.bytes, bits.length, bits.bitOffset % 8);
    GroupDecodeResult result;
    decodeGroupFast(reader, result);
    // Writes just the samples of this group, at the offsets in its plan entry; the rest of the
    // caller's plane is unchanged.
    writeDecodedGroupFast(plane, plan.groups[bits.planIndex], result);
    reason.clear();
    return true;
}

bool QvxcRebuiltDecoder::describePass(uint32_t pass, QvxcPassLayout& layout,
                                      std::string& reason) const {
    const QvxcFramePlan& plan = framePlan();
    size_t firstChunk = 0;
    size_t endChunk = 0;
    if (!locatePass(pass, firstChunk, endChunk, reason)) return false;
    // Starts from an empty layout so that a reused object does not collect the groups of two
    // passes. A refused pass returns earlier and leaves the caller's layout as it was.
    layout = QvxcPassLayout{};
    layout.pass = pass;
    layout.bitOffset = pass * passBits(format_);
    layout.bitLength = passBits(format_);
    const CachedGroupPlan& firstGroup = plan.groups[plan.chunks[firstChunk].firstGroup];
    layout.passInPair = firstGroup.pass;
    // Row offsets count samples from the start of the plane, so dividing by the width gives the
    // row number: 12288 at width 4096 is row 3. The first group's rows stand for the whole pass.
    for (int r = 0; r < 4; ++r) layout.rows[r] = firstGroup.rowOffsets[r] / format_.width;
    for (size_t i = firstChunk; i < endChunk; ++i) {
        const CachedDecodeChunkPlan& chunk = plan.chunks[i];
        for (uint32_t k = 0; k < chunk.groupCount; ++k) {
            const size_t index = chunk.firstGroup + k;
            layout.groups.push_back({plan.groups[index].groupIndex, index,
                                     chunk.bitOffset + uint64_t{qvxc::kBitsPerGroup} * k,
                                     plan.groups[index].c0});
        }
        // The padding recorded after the packet's last group, if any.
        const uint32_t stored = chunk.firstGroup + chunk.groupCount;
        // Paddings are keyed by the number of groups stored before them in the whole frame, in
        // ascending order. A packet with first group 30 and 10 groups looks for 40.
        const auto padding = std::lower_bound(plan.paddings.begin(), plan.paddings.end(), stored,
                                              [](const CachedPaddingPlan& entry, uint32_t count) {
                                                  return entry.groupsBefore < count;
                                              });
        // The search returns the first entry at or beyond the count, so without the equality test
        // a packet with no padding would be given that of a later one.
        if (padding != plan.paddings.end() && padding->groupsBefore == stored) {
            // The padding begins directly after the last group's bits.
            layout.paddings.push_back(
                {chunk.bitOffset + uint64_t{qvxc::kBitsPerGroup} * chunk.groupCount,
                 padding->paddingBits});
        }
    }
    reason.clear();
    return true;
}

}  // namespace quorvex::core
