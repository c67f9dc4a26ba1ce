// How many frames parallel decode may keep in memory: the thread count and reorder-map limit
// asked for by the environment, cut down to what the machine can hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvex::core {

struct ParallelDecodeLimits {
    int threads = 1;
    size_t prefetch = 0;
    bool capped = false;  // the request did not fit
};

// Frames alive while parallel decode runs: the reorder map (prefetch), the fixed frames of the
// queue and pool, and about two per worker (its decoder's buffer and the frame in hand). Shrinks
// the prefetch first (down to one chunk per thread), then the threads (down to one).
ParallelDecodeLimits capParallelDecodeMemory(int threads, size_t prefetch, size_t chunk, size_t fixedFrames,
                                             uint64_t frameBytes, uint64_t budgetBytes);

// A quarter of the physical memory; 1 GiB when the system does not say.
uint64_t playbackMemoryBudgetBytes();

}  // namespace quorvex::core
