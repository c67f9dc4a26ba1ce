// Frames per second of a CinemaDNG sequence export of a 4608 x 3072 clip: decode, RAW packing,
// lossless-JPEG tiles, file write, crop patch, tile check and fsync, with the exporter's own
// in-flight limit (four frames on machines with four or more threads), previews off. The
// baseline writes the same number of bytes per file with one write (and one fsync) per file,
// measured in the same run, after the export ("x_plain_write" on the baseline's line: export
// time per file / plain write time per file).
//
// The timed exports are those of a running program: one export runs first, untimed, so that
// the figures do not spread the process's first touch of its frame memory over 16 frames (on
// virtual machines with shadow page tables that alone can take seconds). Its rate is reported
// as "first_export_frames_per_s". "busy_cores" is the process's CPU time over the timed
// exports' wall time. "fresh_buffers_per_export" counts the frame-sized buffers the timed exports
// made new (zero-filled) instead of taking them from the process's pool.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/dng/dng_exporter.h"
#include "core/interfaces/sample_buffer_pool.h"
#include "tools/qvxc_encoder/alternating_clip.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// CPU time of every thread of the process, in seconds.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr uint32_t kWidth = 4608;
constexpr uint32_t kHeight = 3072;
constexpr int kClipFrames = 16;

struct Fixture {
    fs::path root;
    fs::path clip;
    uint64_t bytesPerFile = 0;          // measured by the export run
    double exportSecondsPerFile = 0.0;  // measured by the export run
    double firstExportFramesPerSecond = 0.0;
    int run = 0;

    Fixture() {
        root = fs::temp_directory_path() / ("quorvex_bench_dng_" + std::to_string(getpid()));
        fs::create_directories(root);
        clip = root / "BENCH.qvxc";
        quorvex::tools::writeAlternatingClip(clip.string(), kWidth, kHeight, kClipFrames,
                                             quorvex::tools::SyntheticPattern::Noise,
                                             quorvex::tools::SyntheticPattern::Gradient);
        setenv("QUORVEX_DNG_VADO_PREVIEW", "0", 1);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // A new folder name; the export makes the folder when the sequence is whole.
    fs::path freshFolder() { return root / ("out" + std::to_string(run++)); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Exports the clip into a fresh folder; returns the result and the seconds it took.
quorvex::app::DngExportResult exportClip(Fixture& f, const fs::path& out, double& seconds) {
    quorvex::app::DngExportContext context;
    context.item.filePath = f.clip.string();
    context.item.fileName = "BENCH.qvxc";
    context.outputDir = out.string();
    context.frameCount = kClipFrames;
    const auto start = Clock::now();
    auto result = quorvex::app::DngExporter().run(context, 0, nullptr, nullptr, 0, 0, Clock::now());
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

void BM_DngSequenceExport(benchmark::State& state) {
    Fixture& f = fixture();
    if (f.firstExportFramesPerSecond == 0.0) {
        const fs::path out = f.freshFolder();
        double first = 0;
        const auto result = exportClip(f, out, first);
        fs::remove_all(out);
        if (result.failed) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        f.firstExportFramesPerSecond = static_cast<double>(result.framesWritten) / first;
    }
    uint64_t frames = 0, bytes = 0;
    double seconds = 0, cpuSeconds = 0;
    const uint64_t freshBefore = quorvex::core::SampleBufferPool::shared().freshBuffers();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = f.freshFolder();
        state.ResumeTiming();
        double once = 0;
        const double cpuStart = processCpuSeconds();
        const auto result = exportClip(f, out, once);
        cpuSeconds += processCpuSeconds() - cpuStart;
        seconds += once;
        state.PauseTiming();
        if (result.failed || result.framesWritten != kClipFrames) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        frames += result.framesWritten;
        for (const auto& e : fs::directory_iterator(out))
            if (e.path().extension() == ".DNG") bytes += e.file_size();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    f.bytesPerFile = bytes / frames;
    f.exportSecondsPerFile = seconds / static_cast<double>(frames);
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
    state.counters["bytes_per_file"] = static_cast<double>(f.bytesPerFile);
    state.counters["first_export_frames_per_s"] = f.firstExportFramesPerSecond;
    state.counters["busy_cores"] = cpuSeconds / seconds;
    state.counters["fresh_buffers_per_export"] =
        static_cast<double>(quorvex::core::SampleBufferPool::shared().freshBuffers() - freshBefore) /
        static_cast<double>(state.iterations());
}

// One write and one fsync per file of the export's average file size.
void BM_PlainWriteSameBytes(benchmark::State& state) {
    Fixture& f = fixture();
    if (f.bytesPerFile == 0) f.bytesPerFile = uint64_t{kWidth} * kHeight * 10 / 8;
    const std::vector<uint8_t> payload(f.bytesPerFile, 0x5A);
    uint64_t files = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The export makes its own folder; the baseline's is made before the clock runs.
        const fs::path out = f.freshFolder();
        std::error_code made;
        fs::create_directories(out, made);
        if (made) {
            state.SkipWithError(("cannot make " + out.string() + ": " + made.message()).c_str());
            return;
        }
        state.ResumeTiming();
        const auto start = Clock::now();
        for (int i = 0; i < kClipFrames; ++i) {
            const std::string path = (out / ("plain_" + std::to_string(i) + ".bin")).string();
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            const bool written = fd >= 0 &&
                                 ::write(fd, payload.data(), payload.size()) == static_cast<ssize_t>(payload.size()) &&
                                 ::fsync(fd) == 0;
            const int failure = errno;
            if (fd >= 0) ::close(fd);
            if (!written) {
                state.SkipWithError(("plain write failed: " + path + ": " + std::strerror(failure)).c_str());
                return;
            }
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        files += kClipFrames;
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(files));
    state.SetBytesProcessed(static_cast<int64_t>(files * payload.size()));
    state.counters["frames_per_s"] = static_cast<double>(files) / seconds;
    if (f.exportSecondsPerFile > 0.0)
        state.counters["x_plain_write"] = f.exportSecondsPerFile / (seconds / static_cast<double>(files));
}

}  // namespace

BENCHMARK(BM_DngSequenceExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainWriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
