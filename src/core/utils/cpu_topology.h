// The machine's core topology. On Linux the counts come from sysfs; the macOS-only
// performance/efficiency split and the arm64 flag stay 0 / false here.
#pragma once

#include <cstdint>

namespace quorvex::core {

struct CpuTopology {
    int32_t logicalCores = 1;
    int32_t physicalCores = 1;
    int32_t performanceCores = 0;
    int32_t efficiencyCores = 0;
    bool isArm64 = false;
};

// Values a platform reports; 0 means "could not be read".
struct CpuTopologyReadings {
    uint32_t hardwareConcurrency = 0;
    uint64_t physicalCpu = 0;
    uint64_t arm64 = 0;
    uint64_t perfLevel0 = 0;
    uint64_t perfLevel1 = 0;
    bool perfLevel0Readable = false;
    bool perfLevel1Readable = false;
};

// Applies the topology rules (QUORVEX_CPU_THREADS override first) to given readings.
CpuTopology topologyFromReadings(const CpuTopologyReadings& readings);
// Reads this machine (sysfs on Linux) and applies the rules.
CpuTopology detectCpuTopology();
// Distinct (package, core) pairs under /sys/devices/system/cpu; 0 when unreadable.
uint64_t readPhysicalCoreCount();

}  // namespace quorvex::core
