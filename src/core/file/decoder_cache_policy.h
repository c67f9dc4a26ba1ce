// How many open decoders the clip library keeps cached.
#pragma once

#include <cstdint>

namespace quorvex::core {

enum class DecoderCachePolicy : int32_t {
    None = 0,         // nothing stays cached
    CurrentOnly = 1,  // only the current clip's decoder (default)
    LRU_Limited = 2,  // up to the maximum; least recently used go first
};

constexpr const char* DecoderCachePolicyName(DecoderCachePolicy policy) {
    switch (policy) {
    case DecoderCachePolicy::None: return "None";
    case DecoderCachePolicy::CurrentOnly: return "CurrentOnly";
    case DecoderCachePolicy::LRU_Limited: return "LRU_Limited";
    }
    return "Unknown";
}

}  // namespace quorvex::core
