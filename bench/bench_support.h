// Set-up shared by the benchmark programs: the main of the GL rig benchmarks, the main that keeps
// log lines out of the table, and the synthetic RAW frame the ISP benchmarks develop.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/interfaces/raw_frame.h"
#include "core/utils/logger.h"

namespace quorvex::bench {

// A width x height Bayer frame of a diagonal ramp with a little noise, the same for every run.
inline core::RawFrame makeNoisyRampFrame(int width, int height, core::BayerPattern pattern) {
    core::RawFrame frame;
    frame.width = width;
    frame.height = height;
    frame.metadata.bayerPattern = pattern;
    frame.data = std::make_shared<core::SampleBuffer>(static_cast<size_t>(width) * height);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int ramp = ((x * 7 + y * 13) % 800) + 64;
            (*frame.data)[static_cast<size_t>(y) * width + x] =
                static_cast<uint16_t>(ramp + ((seed >> 24) & 31));
        }
    }
    return frame;
}

// Main of a benchmark program over a GL rig (an EGL context and what it develops): llvmpipe with
// 8 threads unless LP_NUM_THREADS is set, the rig built by setUp and published in current while
// the benchmarks run, and release run before the rig (and its context) goes. A failed set-up is
// reported under name with the rig's error and ends the program with 1.
template <typename Rig>
int runGLRigBenchmarks(int argc, char** argv, const char* name, Rig*& current,
                       bool (*setUp)(Rig&), void (*release)(Rig&)) {
    // llvmpipe reads its thread count when the driver loads.
    setenv("LP_NUM_THREADS", "8", 0);
    benchmark::Initialize(&argc, argv);
    Rig rig;
    if (!setUp(rig)) {
        std::fprintf(stderr, "%s: GL set-up failed: %s\n", name, rig.error.c_str());
        return 1;
    }
    current = &rig;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    release(rig);
    return 0;
}

// Main of a benchmark program whose code logs: the console sink stays off to keep the table
// readable (log lines go to the log file).
inline int runBenchmarksWithoutConsoleLog(int argc, char** argv) {
    ::g_enable_console_sink = false;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::ShutdownLogger();
    return 0;
}

}  // namespace quorvex::bench
