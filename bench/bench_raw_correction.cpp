// RAW correction speed on one 4608 x 3072 plane, single thread: FPN with dither, the fused FPN +
// servo pass (servo forced, no precheck), the servo estimation alone on an FPN-corrected plane,
// and the bad-pixel reference, against one memory copy of the plane measured in the same run
// ("x_memcpy": kernel time / copy time), both in thread CPU time. The fused pass once more with
// its rows shared among the row workers the player uses, in wall time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/raw/bad_pixel_reference.h"
#include "core/raw/fpn_kernels.h"
#include "core/raw/fused_servo_correction.h"
#include "core/raw/field_servo_float.h"
#include "core/utils/row_workers.h"

namespace {

using namespace quorvex::core;
// Thread CPU time: other processes on a busy machine do not inflate the figures or the ratio.
struct Clock {
    using time_point = double;
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
};

double secondsSince(double start) { return Clock::now() - start; }

constexpr int kWidth = 4608;
constexpr int kHeight = 3072;
constexpr size_t kSamples = size_t{kWidth} * kHeight;
constexpr double kWhite = 1023.0;

struct Fixture {
    std::vector<uint16_t> plane;
    std::vector<float> fpnPlane;
    std::array<std::array<std::vector<double>, 6>, 4> coefficientValues;
    ChannelCoeffs_t coeffs[4];

    Fixture() : plane(kSamples), fpnPlane(kSamples) {
        // Textured content with column noise, a half-field colour bias and a few hot pixels.
        uint32_t state = 2463534242u;
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        for (int r = 0; r < kHeight; ++r) {
            const int i = r / 2;
            for (int c = 0; c < kWidth; ++c) {
                double v = 180.0 + 400.0 * (c % 512) / 512.0 + 100.0 * (r % 384) / 384.0;
                v += static_cast<double>((c / 2 * 37 + (r & 1) * 11) % 13) - 6.0;
                v += static_cast<double>(next() % 9) - 4.0;
                if ((r & 1) == 0 && i >= kHeight / 4 + 1) v -= 3.0;
                if ((r & 1) == 1 && i >= kHeight / 4 - 1) v += 3.0;
                if (next() % 50000 == 0) v = 1023.0;
                plane[static_cast<size_t>(r) * kWidth + c] = static_cast<uint16_t>(std::clamp(v, 0.0, kWhite));
            }
        }
        for (int k = 0; k < 4; ++k) {
            for (int n = 0; n < 6; ++n) {
                auto& values = coefficientValues[k][n];
                values.resize(kWidth / 2);
                for (int j = 0; j < kWidth / 2; ++j) {
                    const double column = static_cast<double>((j * 37 + k * 11) % 13) - 6.0;
                    values[j] = n < 2 ? column : (n < 4 ? 0.001 * column : 1e-6 * column);
                }
            }
            const auto& v = coefficientValues[k];
            coeffs[k] = ChannelCoeffs_t{v[0].data(), v[1].data(), v[2].data(), v[3].data(), v[4].data(),
                                        v[5].data(), 64.0};
        }
        correct_float_intermediate(plane.data(), fpnPlane.data(), kHeight, kWidth, kHeight / 4, coeffs, kWhite);
    }

    // Best of many copies into an already touched buffer.
    double measureMemcpy() const {
        std::vector<uint16_t> out(plane);
        double best = 1e9;
        for (int i = 0; i < 20; ++i) {
            const auto start = Clock::now();
            std::memcpy(out.data(), plane.data(), kSamples * sizeof(uint16_t));
            benchmark::ClobberMemory();
            best = std::min(best, secondsSince(start));
        }
        return best;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The ratio uses a copy measured right after the kernel, so both see the same machine load.
void report(benchmark::State& state, double seconds) {
    const double perFrame = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSamples * sizeof(uint16_t)));
    state.counters["ms_per_frame"] = perFrame * 1e3;
    const double copySeconds = fixture().measureMemcpy();
    state.counters["memcpy_ms"] = copySeconds * 1e3;
    state.counters["x_memcpy"] = perFrame / copySeconds;
}

void BM_MemcpyBaseline(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint16_t> out(kSamples);
    const auto start = Clock::now();
    for (auto _ : state) {
        std::memcpy(out.data(), f.plane.data(), kSamples * sizeof(uint16_t));
        benchmark::ClobberMemory();
    }
    report(state, secondsSince(start));
}

void BM_FpnWithDither(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint16_t> out(kSamples);
    const auto start = Clock::now();
    for (auto _ : state) {
        correct_float_c(f.plane.data(), out.data(), kHeight, kWidth, kHeight / 4, f.coeffs, kWhite);
        benchmark::ClobberMemory();
    }
    report(state, secondsSince(start));
}

// The fused pass's set-up, the same for one thread and for the row workers: the default servo
// with its precheck off and a workspace of its own, released at the end.
struct FusedPass {
    FusedPass() {
        config.precheck = 0;
        correct_float_workspace_init(&workspace);
    }
    ~FusedPass() { correct_float_workspace_reset(&workspace); }
    FusedPass(const FusedPass&) = delete;
    FusedPass& operator=(const FusedPass&) = delete;

    FieldServoConfig_t config = field_servo_default_config_c();
    CorrectFloatWorkspace_t workspace;
};

void BM_FusedFpnServo(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint16_t> out(kSamples);
    FusedPass pass;
    HalfFieldServoTiming timing;
    HalfFieldServoTiming sum;
    const auto start = Clock::now();
    for (auto _ : state) {
        if (correct_float_servo_with_workspace_c(f.plane.data(), out.data(), kHeight, kWidth, kHeight / 4, f.coeffs,
                                                 kWhite, &pass.config, nullptr, &pass.workspace, &timing) != 0) {
            state.SkipWithError("fused correction failed");
            break;
        }
        sum.fpnMs += timing.fpnMs;
        sum.servoMs += timing.servoMs;
        sum.quantizationMs += timing.quantizationMs;
        benchmark::ClobberMemory();
    }
    report(state, secondsSince(start));
    const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["fpn_ms"] = sum.fpnMs / n;
    state.counters["servo_ms"] = sum.servoMs / n;
    state.counters["quant_ms"] = sum.quantizationMs / n;
}

void BM_FusedFpnServoOnRowWorkers(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint16_t> out(kSamples);
    FusedPass pass;
    RowWorkers workers(RowWorkers::defaultHelperCount());
    HalfFieldServoTiming timing;
    double quantizationMs = 0.0;
    for (auto _ : state) {
        if (correct_float_servo_rows(f.plane.data(), out.data(), kHeight, kWidth, kHeight / 4, f.coeffs, kWhite,
                                     &pass.config, nullptr, &pass.workspace, &timing, &workers) != 0) {
            state.SkipWithError("fused correction failed");
            break;
        }
        quantizationMs += timing.quantizationMs;
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = workers.helperCount() + 1;
    state.counters["quant_ms"] = quantizationMs / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void BM_ServoEstimation(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<double> g(kWidth / 2), rb(kWidth / 2);
    ServoRows_t rows{g.data(), rb.data(), kWidth / 2, 0, {0, 0, 0, 0}, 0.0};
    const auto start = Clock::now();
    for (auto _ : state) {
        if (field_stream_servo_float_solve_c(f.fpnPlane.data(), kHeight, kWidth, nullptr, nullptr, &rows,
                                             static_cast<float>(kWhite)) != 0) {
            state.SkipWithError("servo solve failed");
            break;
        }
        benchmark::DoNotOptimize(g.data());
    }
    report(state, secondsSince(start));
}

void BM_BadPixelReference(benchmark::State& state) {
    Fixture& f = fixture();
    BadPixelCorrectionParams params;
    params.enabled = true;
    const auto start = Clock::now();
    for (auto _ : state) {
        std::vector<uint16_t> out = CorrectBadPixelsReference(f.plane, kWidth, kHeight, kWidth, params);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, secondsSince(start));
}

BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FpnWithDither)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FusedFpnServo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FusedFpnServoOnRowWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ServoEstimation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BadPixelReference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
