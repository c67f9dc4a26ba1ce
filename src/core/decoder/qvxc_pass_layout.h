// Where one pass of a frame lives, as the decoder's diagnostics describe it: the bits of its
// groups and padding in the frame's bit string, and the samples each group decodes into.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvex::core {

struct QvxcGroupAddress {
    uint32_t group = 0;      // index within the pass
    uint64_t planIndex = 0;  // index into the frame plan's group list
    uint64_t bitOffset = 0;  // first bit of the group's 68, from the start of the frame
    uint16_t c0 = 0;         // the group covers columns c0, c0 + 2, c0 + 4, c0 + 6
};

struct QvxcPaddingAddress {
    uint64_t bitOffset = 0;  // from the start of the frame
    uint32_t bits = 0;
};

struct QvxcPassLayout {
    uint32_t pass = 0;       // in stored order over the frame
    uint8_t passInPair = 0;  // 0..3: the pass within its band pair, as the plan counts it
    uint32_t rows[4] = {};   // the pass's rows in stored order
    uint64_t bitOffset = 0;  // first bit of the pass, from the start of the frame
    uint64_t bitLength = 0;  // bits the pass occupies, padding included
    std::vector<QvxcGroupAddress> groups;
    std::vector<QvxcPaddingAddress> paddings;
};

}  // namespace quorvex::core
