/*
 * Checks how many decode threads come out of a mode, a packet count and a CPU topology, and how
 * environment variables change that. Most tests pass in a made-up topology and start with
 * CleanEnv, so neither the machine nor its environment affects the numbers. Single overrides are
 * then set in inner blocks and end with them.
 */
#include "core/utils/thread_policy.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

using namespace quorvex::core;
using quorvex::test::ScopedEnv;

namespace {
CpuTopology machine(int logical, int physical) {
    CpuTopology t;
    t.logicalCores = logical;
    t.physicalCores = physical;
    return t;
}

// Clears every override so the tables are tested on the topology alone.
struct CleanEnv {
    ScopedEnv a{"QUORVEX_CPU_THREADS", nullptr};
    ScopedEnv b{"QUORVEX_EXPORT_CPU_THREADS", nullptr};
    ScopedEnv c{"QUORVEX_THREAD_POLICY_CONSERVATIVE", nullptr};
    ScopedEnv d{"QUORVEX_RENDER_BACKEND_OPENGL", nullptr};
    ScopedEnv e{"QUORVEX_REBUILT_DECODE_THREADS", nullptr};
    ScopedEnv f{"QUORVEX_REBUILT_DECODE_THREAD_CAP", nullptr};
    ScopedEnv g{"QUORVEX_REBUILT_DECODE_THREAD_PERCENT", nullptr};
};
}  // namespace

TEST(ThreadPolicy, ThreadsForGivenTopologies) {
    CleanEnv clean;
    // Percentages are rounded up: 40% of 4 is 1.6 and gives 2. Too few packets cut the result to
    // one thread, as 63 packets on 10 cores show, where 1000 give 7.
    struct Case {
        ThreadPolicyMode mode;
        int logical, physical;
        int64_t packets;
        int expected;
    } cases[] = {
        {ThreadPolicyMode::GuiPreview, 10, 10, 1000, 7},
        {ThreadPolicyMode::Export, 10, 10, 1000, 5},
        {ThreadPolicyMode::HeadlessExport, 10, 10, 1000, 5},
        {ThreadPolicyMode::GuiPreview, 10, 10, 63, 1},
        {ThreadPolicyMode::Export, 2, 2, 1000, 1},
        {ThreadPolicyMode::Export, 8, 8, 1000, 4},       // reserved 3, 50% of 8
        {ThreadPolicyMode::GuiPreview, 8, 4, 1000, 3},   // 55% of 8 = 5, capped by physical - 1
        {ThreadPolicyMode::GuiPreview, 4, 2, 1000, 1},   // physical below 3
        {ThreadPolicyMode::Export, 4, 4, 1000, 2},       // 40% of 4
        {ThreadPolicyMode::Export, 64, 64, 100000, 32},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveRebuiltDecodeThreads(c.mode, c.packets, machine(c.logical, c.physical)),
                  c.expected)
            << threadPolicyModeName(c.mode) << " c=" << c.logical << " p=" << c.physical;
    }
}

TEST(ThreadPolicy, OverridesAndLightFlag) {
    CleanEnv clean;
    {
        ScopedEnv forced("QUORVEX_REBUILT_DECODE_THREADS", "200");
        // A forced count skips the packet and topology rules, as 10 packets on 2 cores would
        // otherwise give far less, but 200 is still limited to 64.
        EXPECT_EQ(resolveRebuiltDecodeThreads(ThreadPolicyMode::GuiPreview, 10, machine(2, 2)), 64);
    }
    {
        ScopedEnv cap("QUORVEX_REBUILT_DECODE_THREAD_CAP", "2");
        // Without the cap this case gives 5.
        EXPECT_EQ(resolveRebuiltDecodeThreads(ThreadPolicyMode::Export, 1000, machine(10, 10)), 2);
    }
    {
        ScopedEnv exportCores("QUORVEX_EXPORT_CPU_THREADS", "16");
        // c = 16 in export: reserved 4, 50% -> 8
        EXPECT_EQ(resolveRebuiltDecodeThreads(ThreadPolicyMode::Export, 1000, machine(4, 4)), 8);
    }
    {
        ScopedEnv light("QUORVEX_THREAD_POLICY_CONSERVATIVE", "1");
        // gui-preview, 10 cores: reserved 4, 55% -> 6, physical - 1 = 9 -> 6
        EXPECT_EQ(resolveRebuiltDecodeThreads(ThreadPolicyMode::GuiPreview, 1000, machine(10, 10)), 6);
        EXPECT_EQ(resolveReservedCores(ThreadPolicyMode::GuiPreview, 10), 4);
    }
    {
        ScopedEnv percent("QUORVEX_REBUILT_DECODE_THREAD_PERCENT", "5");
        // A percentage of 5 is raised to the minimum of 10.
        EXPECT_EQ(resolveRebuiltDecodePercent(ThreadPolicyMode::Export, 10), 10);
    }
}

TEST(ThreadPolicy, PolicySummaryAndNames) {
    CleanEnv clean;
    const ThreadPolicy p = resolveThreadPolicy(ThreadPolicyMode::Export, machine(2, 2));
    EXPECT_EQ(p.reserved, 1);
    EXPECT_EQ(p.max, 1);
    const ThreadPolicy q = resolveThreadPolicy(ThreadPolicyMode::GuiPreview, machine(10, 10));
    EXPECT_EQ(q.hardware, 10);
    EXPECT_EQ(q.reserved, 3);
    EXPECT_EQ(q.percent, 65);
    // Both limits meet here: 10 cores less 3 reserved leave 7, and 65% of 10 is 6.5, rounded up to
    // 7.
    EXPECT_EQ(q.max, 7);
    EXPECT_STREQ(threadPolicyModeName(ThreadPolicyMode::HeadlessExport), "headless-export");
    EXPECT_STREQ(threadPolicyModeName(static_cast<ThreadPolicyMode>(7)), "unknown");
    setThreadPolicyMode(ThreadPolicyMode::Export);
    EXPECT_EQ(currentThreadPolicyMode(), ThreadPolicyMode::Export);
    // The mode is shared by the whole process, so it is set back to GuiPreview for the tests that
    // follow.
    setThreadPolicyMode(ThreadPolicyMode::GuiPreview);
}

TEST(CpuTopology, ReadingsAndOverride) {
    CleanEnv clean;
    CpuTopologyReadings r;
    r.hardwareConcurrency = 16;
    r.physicalCpu = 8;
    CpuTopology t = topologyFromReadings(r);
    EXPECT_EQ(t.logicalCores, 16);
    EXPECT_EQ(t.physicalCores, 8);
    EXPECT_FALSE(t.isArm64);
    // The standard library reports 0 when the number of threads is unknown; the topology then
    // counts one logical core.
    r.hardwareConcurrency = 0;
    EXPECT_EQ(topologyFromReadings(r).logicalCores, 1);
    ScopedEnv forced("QUORVEX_CPU_THREADS", "3");
    t = topologyFromReadings(r);
    EXPECT_EQ(t.logicalCores, 3);
    // The override sets the physical count as well, although the reading still says 8.
    EXPECT_EQ(t.physicalCores, 3);
}
