/*
 * Works out how many cores the machine has. detectCpuTopology() gathers raw readings and
 * topologyFromReadings() turns them into consistent counts, so the rules can be run on any given
 * readings. Unreadable values fall back to the logical count, which is at least 1.
 */
#include "core/utils/cpu_topology.h"

#include "core/utils/env.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <utility>

namespace quorvex::core {

CpuTopology topologyFromReadings(const CpuTopologyReadings& r) {
    CpuTopology t;
    int forced = 0;
    if (getenvPositive("QUORVEX_CPU_THREADS", forced)) {
        // A forced count replaces both totals and skips every reading, so isArm64 stays false.
        t.logicalCores = t.physicalCores = forced;
        return t;
    }
    t.logicalCores = r.hardwareConcurrency == 0 ? 1 : static_cast<int32_t>(r.hardwareConcurrency);
    t.physicalCores = t.logicalCores;
    if (r.physicalCpu != 0 && r.physicalCpu < (1ULL << 32)) {
        // Physical cores are capped by the logical count: readings of 8 logical and 16 physical
        // give 8.
        t.physicalCores = static_cast<int32_t>(std::min<uint64_t>(t.logicalCores, r.physicalCpu));
    }
    if (r.arm64 == 0) return t;
    t.isArm64 = true;
    if (!r.perfLevel0Readable) return t;
    t.performanceCores = static_cast<int32_t>(std::min<uint64_t>(t.physicalCores, r.perfLevel0));
    if (r.perfLevel1Readable) {
        // Keeps the two kinds within the total: with 8 physical cores and readings of 6 and 4, the
        // result is 6 and 2.
        const uint64_t rest = static_cast<uint64_t>(t.physicalCores - t.performanceCores);
        t.efficiencyCores = static_cast<int32_t>(std::min<uint64_t>(rest, r.perfLevel1));
    }
    return t;
}

uint64_t readPhysicalCoreCount() {
    namespace fs = std::filesystem;
    // Hardware threads of one core share a pair and count once. The package is part of the key
    // because core ids can repeat between packages.
    std::set<std::pair<std::string, std::string>> cores;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/devices/system/cpu", ec)) {
        const std::string name = entry.path().filename().string();
        // Accepts cpu0 or cpu12 but skips folders such as cpufreq.
        if (name.rfind("cpu", 0) != 0 || name.size() < 4 ||
            name.find_first_not_of("0123456789", 3) != std::string::npos)
            continue;
        std::ifstream core(entry.path() / "topology" / "core_id");
        std::ifstream package(entry.path() / "topology" / "physical_package_id");
        std::string coreId, packageId;
        // An entry without a readable core id is skipped; a missing package id just leaves that
        // half of the key empty.
        if (!(core >> coreId)) continue;
        package >> packageId;
        cores.emplace(packageId, coreId);
    }
    return cores.size();
}

CpuTopology detectCpuTopology() {
    CpuTopologyReadings r;
    r.hardwareConcurrency = std::thread::hardware_concurrency();
    r.physicalCpu = readPhysicalCoreCount();
#if defined(__aarch64__)
    r.arm64 = 1;
#endif
    return topologyFromReadings(r);
}

}  // namespace quorvex::core
