// Thread policy: how many threads the own clip decoder uses for one frame, from the core
// topology, the process-wide mode and the QUORVEX_ overrides.
#pragma once

#include <cstdint>

#include "core/utils/cpu_topology.h"

namespace quorvex::core {

enum class ThreadPolicyMode : int32_t { GuiPreview = 0, Export = 1, HeadlessExport = 2 };

struct ThreadPolicy {
    int hardware = 1;
    int reserved = 1;
    int percent = 50;
    int min = 1;
    int max = 1;
};

void setThreadPolicyMode(ThreadPolicyMode mode);
ThreadPolicyMode currentThreadPolicyMode();
const char* threadPolicyModeName(ThreadPolicyMode mode);

// Cores left to the rest of the system for c logical cores.
int resolveReservedCores(ThreadPolicyMode mode, int c);
// Share of the cores (percent) given to intra-frame decode.
int resolveRebuiltDecodePercent(ThreadPolicyMode mode, int c);

// Threads (1..64, the caller included) for decoding one frame of packetCount packets.
int resolveRebuiltDecodeThreads(ThreadPolicyMode mode, int64_t packetCount);
int resolveRebuiltDecodeThreads(ThreadPolicyMode mode, int64_t packetCount,
                                const CpuTopology& topology);

ThreadPolicy resolveThreadPolicy(ThreadPolicyMode mode);
ThreadPolicy resolveThreadPolicy(ThreadPolicyMode mode, const CpuTopology& topology);

}  // namespace quorvex::core
