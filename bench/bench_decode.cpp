// Decode speed of one 4608 x 3072 frame: the sequential path, the packet path on one thread,
// and the full decoder on 1, 2, 4 and 8 threads, against a plain copy of the same input and
// output bytes measured in the same run ("x_memcpy": decode time / copy time). The threaded runs
// also report the cores kept busy (process CPU time / wall time) and their speed-up over the
// one-thread run of the same program ("x_one_thread"). Opening the clip is timed against the
// same copy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_support.h"
#include "core/decoder/qvxc_bit_reader.h"
#include "core/decoder/qvxc_group_decode.h"
#include "core/decoder/qvxc_rebuilt_decoder.h"
#include "tools/qvxc_encoder/qvxc_clip_writer.h"
#include "core/utils/logger.h"
#include "tools/qvxc_encoder/synthetic_pattern.h"

namespace {

using namespace quorvex::core;
using Clock = std::chrono::steady_clock;

// CPU time of every thread of the process, in seconds.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr uint32_t kWidth = 4608;
constexpr uint32_t kHeight = 3072;
constexpr uint64_t kSamples = uint64_t{kWidth} * kHeight;
constexpr int kClipFrames = 4;

struct Fixture {
    std::vector<uint8_t> frame;
    std::vector<uint16_t> expected;
    QvxcFramePlan plan;
    std::string clipPath;
    double memcpySeconds = 0;
    double oneThreadSeconds = 0;  // per frame, from the decoder's one-thread run

    Fixture() {
        const auto plane = quorvex::tools::makeSyntheticPlane(quorvex::tools::SyntheticPattern::Noise,
                                                              kWidth, kHeight, 0);
        quorvex::tools::QvxcFrameEncoder encoder(kWidth, kHeight);
        frame = encoder.encode(plane.data(), &expected);
        buildQvxcFramePlan(QvxcFormat::fromSize(kWidth, kHeight), plan);

        clipPath = (std::filesystem::temp_directory_path() /
                    ("quorvex_bench_decode_" + std::to_string(getpid()) + ".qvxc")).string();
        quorvex::tools::QvxcClipWriter writer;
        writer.open(clipPath, quorvex::tools::makeQvxcHeader(kWidth, kHeight));
        for (int i = 0; i < kClipFrames; ++i) writer.appendBytes(frame);
        writer.close();

        memcpySeconds = measureMemcpy();
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove(clipPath, ec);
    }

    // Best of several copies of the compressed frame and the decoded plane.
    double measureMemcpy() const {
        std::vector<uint8_t> in(frame.size());
        std::vector<uint16_t> out(kSamples), src(kSamples, 1);
        double best = 1e9;
        for (int i = 0; i < 20; ++i) {
            const auto start = Clock::now();
            std::memcpy(in.data(), frame.data(), frame.size());
            std::memcpy(out.data(), src.data(), kSamples * 2);
            benchmark::ClobberMemory();
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        }
        return best;
    }
    uint64_t bytesPerFrame() const { return frame.size() + kSamples * 2; }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void report(benchmark::State& state, double seconds) {
    const Fixture& f = fixture();
    const double perFrame = seconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytesPerFrame()));
    state.counters["frames_per_s"] = 1.0 / perFrame;
    state.counters["ns_per_sample"] = perFrame * 1e9 / static_cast<double>(kSamples);
    state.counters["x_memcpy"] = perFrame / f.memcpySeconds;
}

void BM_MemcpyBaseline(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint8_t> in(f.frame.size());
    std::vector<uint16_t> out(kSamples), src(kSamples, 1);
    const auto start = Clock::now();
    for (auto _ : state) {
        std::memcpy(in.data(), f.frame.data(), f.frame.size());
        std::memcpy(out.data(), src.data(), kSamples * 2);
        benchmark::ClobberMemory();
    }
    report(state, std::chrono::duration<double>(Clock::now() - start).count());
}

void BM_DecodeSequential(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint16_t> out(kSamples);
    const auto& params = qvxcGroupDecodeParams();
    const auto start = Clock::now();
    for (auto _ : state) {
        QvxcBitReader reader(f.frame.data(), f.frame.size());
        DecodeFailureLocation where;
        if (!decodeQvxcFrameSequential(params, f.plan, reader, out.data(), where)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::ClobberMemory();
    }
    report(state, std::chrono::duration<double>(Clock::now() - start).count());
    if (out != f.expected) state.SkipWithError("samples differ from the encoder's");
}

void BM_DecodePacketsOneThread(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<uint16_t> out(kSamples);
    const auto& params = qvxcGroupDecodeParams();
    const auto start = Clock::now();
    for (auto _ : state) {
        decodeQvxcChunkRange(params, f.plan, f.frame.data(), f.frame.size(), out.data(), 0,
                             f.plan.chunks.size(), false, nullptr);
        benchmark::ClobberMemory();
    }
    report(state, std::chrono::duration<double>(Clock::now() - start).count());
    if (out != f.expected) state.SkipWithError("samples differ from the encoder's");
}

// The whole decoder on a mapped clip (no file reads in the loop) with the argument's thread
// count.
void BM_DecoderMapped(benchmark::State& state) {
    Fixture& f = fixture();
    const auto threads = static_cast<unsigned>(state.range(0));
    setenv("QUORVEX_REBUILT_ALLOW_MMAP", "1", 1);
    setenv("QUORVEX_REBUILT_DECODE_THREADS", std::to_string(threads).c_str(), 1);
    QvxcRebuiltDecoder decoder(f.clipPath);
    unsetenv("QUORVEX_REBUILT_ALLOW_MMAP");
    unsetenv("QUORVEX_REBUILT_DECODE_THREADS");
    if (!decoder.isOpen()) {
        state.SkipWithError("cannot open the bench clip");
        return;
    }
    // One round over the clip outside the timing starts the workers and gives every ring slot
    // its buffer.
    for (int i = 0; i < kClipFrames; ++i) decoder.decodeNext();
    decoder.seekFrame(0);
    const double cpuStart = processCpuSeconds();
    const auto start = Clock::now();
    for (auto _ : state) {
        if (decoder.currentFrame() >= decoder.totalFrames()) decoder.seekFrame(0);
        if (decoder.decodeNext() != kRebuiltDecodeOk) {
            state.SkipWithError("decode failed");
            return;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = processCpuSeconds() - cpuStart;
    report(state, seconds);
    const double perFrame = seconds / static_cast<double>(state.iterations());
    if (threads == 1) f.oneThreadSeconds = perFrame;
    state.counters["threads"] = decoder.selectDecodeThreadCount();
    state.counters["busy_cores"] = cpu / seconds;
    if (f.oneThreadSeconds > 0) state.counters["x_one_thread"] = f.oneThreadSeconds / perFrame;
    if (decoder.currentRawFrameBuffer() != f.expected) state.SkipWithError("samples differ");
}

// Opening the clip as the player and the exporters do (header, plan, frame buffers), closed
// again outside the timing.
void BM_OpenClip(benchmark::State& state) {
    Fixture& f = fixture();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        QvxcRebuiltDecoder decoder;
        if (!decoder.open(f.clipPath)) {
            state.SkipWithError("cannot open the bench clip");
            return;
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming();
        decoder.close();
        state.ResumeTiming();
    }
    const double perOpen = seconds / static_cast<double>(state.iterations());
    state.counters["open_ms"] = perOpen * 1e3;
    state.counters["x_memcpy"] = perOpen / f.memcpySeconds;
}

// The decoder as playback uses it by default: stream reads with the background prefetch.
void BM_DecoderStreamPrefetch(benchmark::State& state) {
    Fixture& f = fixture();
    setenv("QUORVEX_REBUILT_PREFETCH", "1", 1);
    QvxcRebuiltDecoder decoder(f.clipPath);
    unsetenv("QUORVEX_REBUILT_PREFETCH");
    if (!decoder.isOpen()) {
        state.SkipWithError("cannot open the bench clip");
        return;
    }
    for (int i = 0; i < kClipFrames; ++i) decoder.decodeNext();
    decoder.seekFrame(0);
    const auto start = Clock::now();
    for (auto _ : state) {
        if (decoder.currentFrame() >= decoder.totalFrames()) decoder.seekFrame(0);
        if (decoder.decodeNext() != kRebuiltDecodeOk) {
            state.SkipWithError("decode failed");
            return;
        }
    }
    report(state, std::chrono::duration<double>(Clock::now() - start).count());
    state.counters["threads"] = decoder.selectDecodeThreadCount();
}

BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePacketsOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecoderMapped)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DecoderStreamPrefetch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenClip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return quorvex::bench::runBenchmarksWithoutConsoleLog(argc, argv);
}
