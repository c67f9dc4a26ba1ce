/*
 * Works out how many threads decode one frame from the core topology, the mode and environment
 * overrides. resolveRebuiltDecodeThreads() returns a forced count at once; otherwise it takes a
 * percentage of the cores, holds back the reserved ones and applies a limit that depends on the
 * mode and the CPU. resolveThreadPolicy() reports the core count, reserve and percentage as a
 * summary, without the forced count or the packet test. Both take the mode as an argument and do
 * not read the stored one.
 */
#include "core/utils/thread_policy.h"

#include "core/utils/env.h"

#include <algorithm>
#include <atomic>

namespace quorvex::core {

namespace {

// Relaxed access is enough: the mode is a single value and no other data is published through it.
std::atomic<int32_t> g_mode{static_cast<int32_t>(ThreadPolicyMode::GuiPreview)};

bool isExportMode(ThreadPolicyMode mode) {
    return mode == ThreadPolicyMode::Export || mode == ThreadPolicyMode::HeadlessExport;
}

bool lightFlag() {
    return getenvFlag("QUORVEX_THREAD_POLICY_CONSERVATIVE") ||
           getenvFlag("QUORVEX_RENDER_BACKEND_OPENGL");
}

// Logical cores the decision starts from; in the export modes QUORVEX_EXPORT_CPU_THREADS wins.
int effectiveCores(ThreadPolicyMode mode, const CpuTopology& topology, bool* explicitCount) {
    int value = 0;
    // Here QUORVEX_CPU_THREADS only marks the count as explicit, which later selects another
    // limit; c still starts from the topology.
    bool isExplicit = getenvPositive("QUORVEX_CPU_THREADS", value);
    int c = topology.logicalCores;
    if (isExportMode(mode) && getenvPositive("QUORVEX_EXPORT_CPU_THREADS", value)) {
        c = value;
        isExplicit = true;
    }
    if (explicitCount != nullptr) *explicitCount = isExplicit;
    return std::max(1, c);
}

// Column of the size tables: 0 for up to 4 cores, 1 for 5 to 8, 2 for 9 and more.
int sizeClass(int c) { return c <= 4 ? 0 : (c <= 8 ? 1 : 2); }

bool forcedRebuiltDecodeThreads(int& threads) {
    int forced = 0;
    if (!getenvPositive("QUORVEX_REBUILT_DECODE_THREADS", forced)) return false;
    threads = std::min(forced, 64);
    return true;
}

}  // namespace

void setThreadPolicyMode(ThreadPolicyMode mode) {
    g_mode.store(static_cast<int32_t>(mode), std::memory_order_relaxed);
}

ThreadPolicyMode currentThreadPolicyMode() {
    return static_cast<ThreadPolicyMode>(g_mode.load(std::memory_order_relaxed));
}

const char* threadPolicyModeName(ThreadPolicyMode mode) {
    switch (mode) {
        case ThreadPolicyMode::GuiPreview: return "gui-preview";
        case ThreadPolicyMode::Export: return "export";
        case ThreadPolicyMode::HeadlessExport: return "headless-export";
    }
    return "unknown";
}

// With 8 cores (size class 1) an export leaves 3 free and the preview 2, or 3 with a light flag
// set.
int resolveReservedCores(ThreadPolicyMode mode, int c) {
    const int k = sizeClass(c);
    if (isExportMode(mode)) return 2 + k;
    if (mode == ThreadPolicyMode::GuiPreview) return 1 + k + (lightFlag() ? 1 : 0);
    return 1;
}

int resolveRebuiltDecodePercent(ThreadPolicyMode mode, int c) {
    int value = 0;
    if (getenvPositive("QUORVEX_REBUILT_DECODE_THREAD_PERCENT", value)) {
        // An override replaces the tables but stays within 10 to 100: 5 becomes 10.
        return std::clamp(value, 10, 100);
    }
    const bool light = lightFlag();
    const int k = sizeClass(c);
    if (isExportMode(mode)) return k == 0 ? 40 : (light ? 45 : 50);
    if (mode == ThreadPolicyMode::GuiPreview) {
        static constexpr int kNormal[] = {33, 55, 65};
        static constexpr int kLight[] = {25, 45, 55};
        return light ? kLight[k] : kNormal[k];
    }
    return 50;
}

int resolveRebuiltDecodeThreads(ThreadPolicyMode mode, int64_t packetCount) {
    // Every clip open asks; a forced count needs no reading of the CPU topology from sysfs.
    int forced = 0;
    if (forcedRebuiltDecodeThreads(forced)) return forced;
    return resolveRebuiltDecodeThreads(mode, packetCount, detectCpuTopology());
}

int resolveRebuiltDecodeThreads(ThreadPolicyMode mode, int64_t packetCount,
                                const CpuTopology& topology) {
    int forced = 0;
    // Checked here as well, since callers may come straight to this overload with their own
    // topology.
    if (forcedRebuiltDecodeThreads(forced)) return forced;

    bool explicitCount = false;
    const int c = effectiveCores(mode, topology, &explicitCount);
    // Small frames and machines with one or two cores decode on the caller alone.
    if (packetCount < 64 || c < 3) return 1;

    const int reserved = resolveReservedCores(mode, c);
    const int percent = resolveRebuiltDecodePercent(mode, c);
    // Adding 99 rounds up. A preview on 8 logical and 4 physical cores, without overrides: (8 * 55
    // + 99) / 100 = 5, within 8 - 2 = 6, then cut to 4 - 1 = 3 by the physical-core limit below.
    int g = std::max(1, (c * percent + 99) / 100);
    g = std::min(g, std::max(1, c - reserved));
    // Matters for a low percentage override: 10 percent of 5 cores gives 1, raised to 2.
    if (mode != ThreadPolicyMode::GuiPreview && c >= 5) g = std::max(g, 2);
    int m = std::min(g, 64);

    int cap = 0;
    if (getenvPositive("QUORVEX_REBUILT_DECODE_THREAD_CAP", cap)) {
        // A cap from the environment takes the place of the limits in the branches below, so it
        // can also leave a preview with more threads than they would.
        m = std::min(m, cap);
    } else if (explicitCount) {
        if (mode == ThreadPolicyMode::GuiPreview) m = std::min(g, 12);
    } else if (topology.isArm64 && topology.performanceCores != 0) {
        // This branch replaces the percentage result instead of limiting it: 4 performance and 4
        // efficiency cores give 8 threads for a headless export and 4 + 4 / 2 = 6 in the other
        // modes.
        if (mode == ThreadPolicyMode::HeadlessExport) {
            m = topology.performanceCores + topology.efficiencyCores;
        } else {
            m = topology.performanceCores + topology.efficiencyCores / 2;
            if (mode == ThreadPolicyMode::GuiPreview) m = std::max(m, 1);
        }
    } else if (mode == ThreadPolicyMode::GuiPreview) {
        m = topology.physicalCores < 3 ? 1 : std::min(m, topology.physicalCores - 1);
    }
    return std::clamp(m, 1, 64);
}

ThreadPolicy resolveThreadPolicy(ThreadPolicyMode mode) {
    return resolveThreadPolicy(mode, detectCpuTopology());
}

ThreadPolicy resolveThreadPolicy(ThreadPolicyMode mode, const CpuTopology& topology) {
    ThreadPolicy p;
    const int c = effectiveCores(mode, topology, nullptr);
    p.hardware = c;
    p.reserved = c <= 2 ? 1 : resolveReservedCores(mode, c);
    p.percent = resolveRebuiltDecodePercent(mode, c);
    p.min = 1;
    // For an export on 16 cores without overrides, 4 are reserved and max is 12.
    p.max = std::min(64, std::max(1, c - p.reserved));
    return p;
}

}  // namespace quorvex::core
