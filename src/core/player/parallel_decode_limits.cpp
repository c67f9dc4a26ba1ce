/*
 * Trims a request for decode threads and buffered frames until its estimated frame count fits a
 * memory budget, which is itself derived from physical memory.
 */
#include "core/player/parallel_decode_limits.h"

#include <unistd.h>

#include <algorithm>

namespace quorvex::core {

ParallelDecodeLimits capParallelDecodeMemory(int threads, size_t prefetch, size_t chunk, size_t fixedFrames,
                                             uint64_t frameBytes, uint64_t budgetBytes) {
    ParallelDecodeLimits limits{threads, prefetch, false};
    if (frameBytes == 0 || threads < 1) return limits;
    const uint64_t budgetFrames = budgetBytes / frameBytes;
    auto frames = [&](int t, size_t p) { return static_cast<uint64_t>(p) + fixedFrames + 2ULL * t; };
    while (frames(limits.threads, limits.prefetch) > budgetFrames) {
        const size_t floorPrefetch = std::max<size_t>(chunk, 1) * static_cast<size_t>(limits.threads);
        // Four threads, prefetch 40, chunk 4, 8 fixed frames and room for 30: 56 frames are 26
        // over, so prefetch falls to its floor of 16; 32 still do not fit, so three threads with
        // prefetch 12 give 26.
        if (limits.prefetch > floorPrefetch) {
            const uint64_t over = frames(limits.threads, limits.prefetch) - budgetFrames;
            limits.prefetch = static_cast<size_t>(std::max<uint64_t>(floorPrefetch, limits.prefetch - std::min<uint64_t>(over, limits.prefetch)));
        } else if (limits.threads > 1) {
            --limits.threads;
            limits.prefetch = std::min(limits.prefetch, std::max<size_t>(chunk, 1) * static_cast<size_t>(limits.threads));
        } else {
            // One thread at its floor is kept even if over budget.
            break;
        }
        limits.capped = true;
    }
    return limits;
}

uint64_t playbackMemoryBudgetBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return uint64_t{1} << 30;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 4;
}

}  // namespace quorvex::core
