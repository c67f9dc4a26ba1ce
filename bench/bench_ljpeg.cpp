// Lossless JPEG encoder throughput in samples per second: one 256 x 256 tile on one thread, and a
// camera-sized active area (4096 x 2160 of a 4608 x 3072 frame) on one thread and on all threads.
// Baseline from the same run: a plain copy of the same frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "video_codec/qvx_dng_writer/source/Lib/lossless_jpeg_encoder.h"

namespace {

// Measures lossless JPEG encoding on a synthetic picture that is built once and shared by all
// benchmarks. Each one fetches it before its loop, so generation is never timed. Rates are in
// samples, and the tile and frame runs also report counters.
constexpr uint32_t kWidth = 4608, kHeight = 3072, kActiveWidth = 4096, kActiveHeight = 2160;

// A 10-bit Bayer-like picture: smooth shading per channel with sensor-like noise.
const std::vector<uint16_t>& cameraFrame() {
    static const std::vector<uint16_t> frame = [] {
        std::vector<uint16_t> v(size_t{kWidth} * kHeight);
        // The fixed seed repeats the same noise on every run, keeping compression results
        // comparable.
        std::mt19937 rng(42);
        std::normal_distribution<float> noise(0.0f, 6.0f);
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const float channel = ((y & 1) * 2 + (x & 1)) * 40.0f;
                // Before noise the value spans -100 to 620, as channel adds 0, 40, 80 or 120. The
                // clamp matters because converting a negative float to uint16_t is undefined.
                const float base = 200.0f + 300.0f * std::sin(x * 0.002f) * std::cos(y * 0.003f) + channel;
                v[size_t{y} * kWidth + x] = static_cast<uint16_t>(std::clamp(base + noise(rng), 0.0f, 1023.0f));
            }
        }
        return v;
    }();
    return frame;
}

void BM_MemcpyFrameBaseline(benchmark::State& state) {
    const auto& frame = cameraFrame();
    std::vector<uint16_t> copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    // Credits the 8,847,360 active samples, as BM_LjpegFrameTiles does, although the whole frame
    // is copied.
    state.SetItemsProcessed(state.iterations() * int64_t{kActiveWidth} * kActiveHeight);
}

void BM_LjpegOneTile(benchmark::State& state) {
    const auto& frame = cameraFrame();
    std::vector<uint16_t> tile(256 * 256);
    // Cuts out rows 500 to 755 and columns 700 to 955; the even origin keeps the Bayer phase.
    for (uint32_t y = 0; y < 256; ++y)
        std::memcpy(tile.data() + y * 256, frame.data() + size_t{y + 500} * kWidth + 700, 256 * sizeof(uint16_t));
    size_t bytes = 0;
    for (auto _ : state) {
        auto stream = QVX::ljpeg::encodeLosslessJpeg(tile.data(), 256, 128, 2, 10, 256, 2);
        bytes = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
    // Relative to 16-bit storage, 131,072 bytes: a 65,536-byte stream gives 0.5.
    state.counters["ratio"] = static_cast<double>(bytes) / (256.0 * 256.0 * 2.0);
}

void BM_LjpegFrameTiles(benchmark::State& state) {
    const auto& frame = cameraFrame();
    // Argument 0 means all hardware threads; hardware_concurrency may return 0, hence the minimum
    // of 1.
    const uint32_t threads = state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency())
                                                 : static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        // The active height isn't a multiple of 256: eight tile rows cover 2048 lines and the
        // ninth has 112.
        auto tiles = QVX::ljpeg::encodeLosslessJpegTiles(frame, kWidth, kHeight, kActiveWidth, kActiveHeight, 10,
                                                         256, 256, threads);
        benchmark::DoNotOptimize(tiles.tiles.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kActiveWidth} * kActiveHeight);
    state.counters["threads"] = threads;
}

}  // namespace

BENCHMARK(BM_MemcpyFrameBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LjpegOneTile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LjpegFrameTiles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
