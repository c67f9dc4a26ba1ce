// Cost of the scope statistics per computation, with the ratio against copying the same input
// ("x_memcpy": statistics time / copy time), both in thread CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/scope/raw_scope_data.h"
#include "core/scope/scope_data.h"

namespace {

using namespace quorvex::core;

// Counts CPU time of the calling thread only, so a difference of two readings leaves out time
// spent waiting and work done on other threads.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

constexpr int kReadbackWidth = 1024;
constexpr int kReadbackHeight = 540;
constexpr int kRawWidth = 4096;
constexpr int kRawHeight = 2160;

// Xorshift step: the new state is also the result. The seed must be nonzero, because zero would
// map to itself forever.
uint32_t nextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Filled once, on the first call, from a fixed seed, so every run sees the same pixels. Callers
// fetch it before their timed loop to keep the filling out of the figures.
const std::vector<float>& readback() {
    static const std::vector<float> pixels = [] {
        std::vector<float> p(static_cast<size_t>(kReadbackWidth) * kReadbackHeight * 4);
        uint32_t state = 2463534242u;
        // The remainder runs from 0 to 1099, giving 0.0 to 1.099, so some samples lie above 1.0.
        for (float& v : p) v = static_cast<float>(nextRandom(state) % 1100) / 1000.0f;
        return p;
    }();
    return pixels;
}

const std::vector<uint16_t>& rawPlane() {
    static const std::vector<uint16_t> plane = [] {
        std::vector<uint16_t> p(static_cast<size_t>(kRawWidth) * kRawHeight);
        uint32_t state = 88675123u;
        // Keeps samples within 0 to 1023, matching the 10 and 1023.0f that BM_RawScopes passes.
        for (uint16_t& v : p) v = static_cast<uint16_t>(nextRandom(state) % 1024);
        return p;
    }();
    return plane;
}

template <typename T>
double bestCopySeconds(const std::vector<T>& input) {
    // Zero-filling the vector writes to its memory before the clock starts, so first-touch page
    // faults stay out of the copy time.
    std::vector<T> out(input.size());
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const double start = threadSeconds();
        std::memcpy(out.data(), input.data(), input.size() * sizeof(T));
        benchmark::DoNotOptimize(out.data());
        best = std::min(best, threadSeconds() - start);
    }
    return best;
}

void report(benchmark::State& state, double seconds, double copySeconds) {
    // The iteration count is complete only after the benchmark loop, so this must be called once
    // the loop has ended.
    const double each = seconds / static_cast<double>(state.iterations());
    state.counters["ms_each"] = each * 1e3;
    state.counters["memcpy_ms"] = copySeconds * 1e3;
    state.counters["x_memcpy"] = each / copySeconds;
}

void BM_DisplayScopes(benchmark::State& state) {
    const std::vector<float>& pixels = readback();
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = threadSeconds();
        ScopeData data = computeScopeDataRgba32f(pixels.data(), kReadbackWidth, kReadbackHeight,
                                                 4 * kReadbackWidth, kReadbackWidth);
        benchmark::DoNotOptimize(data.maxWaveformCount);
        // The clock is read while data is still alive, so releasing it at the end of the iteration
        // is not counted in seconds.
        seconds += threadSeconds() - start;
    }
    report(state, seconds, bestCopySeconds(pixels));
}

void BM_RawScopes(benchmark::State& state) {
    const std::vector<uint16_t>& plane = rawPlane();
    const float black[4] = {64, 64, 64, 64};
    const int step = static_cast<int>(state.range(0));
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = threadSeconds();
        RawScopeData data = computeRawScopeHistogram(plane.data(), kRawWidth, kRawHeight, kRawWidth, 10, 1023.0f,
                                                     black, BayerPattern::GRBG, step);
        benchmark::DoNotOptimize(data.maxWaveformCount);
        seconds += threadSeconds() - start;
    }
    // The baseline copies the whole plane whatever the step, so the ratios for both steps share
    // the same yardstick.
    report(state, seconds, bestCopySeconds(plane));
}

}  // namespace

BENCHMARK(BM_DisplayScopes)->Unit(benchmark::kMillisecond);
// Each Arg registers its own run and reaches the function as state.range(0), the step.
BENCHMARK(BM_RawScopes)->Arg(8)->Arg(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
