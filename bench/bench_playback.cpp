// Playback through the whole preview path: the engine's decode thread (decoder + calibration RAW
// correction with the half-field servo) and render() developing each frame through the OpenGL ISP
// on EGL (here Mesa's software rasteriser), for a 4608 x 3072 camera original and a 1920 x 1080
// clip. Every frame is presented (none skipped), so the figure is the presented frames per second
// the machine sustains; "x_24fps" compares it with the clips' own 24 frames per second, and the
// null ISP gives the engine's decode-only rate beside it. "fit" develops for the preview window
// at the default window size (the picture fitted into 952 x 635 pixels), as the window does;
// without it every frame is developed whole at its own size. Baseline from the same run: one
// copy of a frame's samples. Beside it, a paused seek against a bare seek and decode.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/decoder/decoder_factory.h"
#include "core/isp/preview_mosaic.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "core/raw/calibration_raw_corrector.h"
#include "core/utils/logger.h"
#include "core/utils/row_workers.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/shader_files.h"
#include "tests/support/calibration_archive.h"
#include "tests/support/clip_synth.h"
#include "tests/support/fake_isp.h"

namespace {

using namespace quorvex::core;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 4608;
constexpr uint32_t kHeight = 3072;
constexpr uint32_t kClipFrames = 12;
constexpr double kClipFps = 24.0;
// The preview area of the main window at its default size (the first-run window on a 1920 x 1080
// screen).
constexpr int kPreviewWidth = 952;
constexpr int kPreviewHeight = 635;

// The whole frame fitted into the preview area, as the preview window asks for it.
PlayerEngine::PreviewTarget fittedTarget(uint32_t width, uint32_t height) {
    const double scale = std::min(static_cast<double>(kPreviewWidth) / width, static_cast<double>(kPreviewHeight) / height);
    PreviewRegion region;
    region.x1 = width;
    region.y1 = height;
    region.width = static_cast<int>(std::lround(width * scale));
    region.height = static_cast<int>(std::lround(height * scale));
    return PlayerEngine::PreviewTarget{region, region};
}

struct Fixture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::filesystem::path folder;
    std::string clipPath;
    std::string calibrationPath;
    bool ready = false;

    Fixture(uint32_t clipWidth, uint32_t clipHeight) : width(clipWidth), height(clipHeight) {
        folder = std::filesystem::temp_directory_path() /
                 ("quorvex_bench_playback_" + std::to_string(getpid()) + "_" + std::to_string(width));
        std::filesystem::create_directories(folder);
        clipPath = (folder / "clip.qvxc").string();
        calibrationPath = (folder / "calibration.zip").string();

        CINEMADNG_HEADER header = quorvex::test::syntheticClipHeader(width, height);
        header.cfaPhase = cfaPhaseFromBayerPattern(BayerPattern::GRBG);
        const auto planes = quorvex::test::writeSyntheticClip(clipPath, header, kClipFrames,
                                                              quorvex::test::SyntheticPattern::Noise);

        quorvex::test::CalibrationSpec spec;
        spec.channelWidth = static_cast<int>(width / 2);
        spec.channelHeight = static_cast<int>(height / 2);
        spec.half = static_cast<int>(height / 4);  // the half-field boundary in channel rows
        spec.coefficient = [](int, int channel, int term, int column) {
            return 0.001 * ((column * 7 + channel * 3 + term) % 11);
        };
        const auto archive = quorvex::test::buildZip(quorvex::test::calibrationEntries(spec));
        std::ofstream(calibrationPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
        ready = planes.size() == kClipFrames;
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// Argument 1 of the playback benchmark: 0 the camera original, 1 the 1920 x 1080 clip.
Fixture& fixture(int64_t size) {
    if (size == 1) {
        static Fixture hd(1920, 1080);
        return hd;
    }
    static Fixture original(kWidth, kHeight);
    return original;
}

void BM_FrameCopyBaseline(benchmark::State& state) {
    std::vector<uint16_t> source(size_t{kWidth} * kHeight, 7);
    std::vector<uint16_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(uint16_t));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size() * 2));
}

// The area average of a decoded frame onto the preview's pixels, the decode side's share of the
// fitted preview, on one thread (argument 0) and on the row workers the engine uses (1).
void BM_PreviewMosaic(benchmark::State& state) {
    RawFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.stride = kWidth;
    frame.metadata.bayerPattern = BayerPattern::GRBG;
    frame.data = std::make_shared<SampleBuffer>(size_t{kWidth} * kHeight);
    for (size_t i = 0; i < frame.data->size(); ++i) (*frame.data)[i] = static_cast<uint16_t>(64 + (i * 7919) % 900);
    const PreviewRegion region = fittedTarget(kWidth, kHeight).shown;
    std::unique_ptr<RowWorkers> workers;
    if (state.range(0) == 1) workers = std::make_unique<RowWorkers>(RowWorkers::defaultHelperCount());
    // The engine hands each reduction the buffer of an earlier one.
    std::shared_ptr<SampleBuffer> spare;
    for (auto _ : state) {
        RawFrame reduced = reducePreviewMosaic(frame, region, workers.get(), std::move(spare));
        benchmark::DoNotOptimize(reduced.data->data());
        spare = std::move(reduced.data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.data->size() * 2));
}

// One iteration presents one new frame; the range end restarts playback from frame 0.
void BM_PlaybackPresented(benchmark::State& state) {
    Fixture& f = fixture(state.range(1));
    if (!f.ready) {
        state.SkipWithError("cannot write the bench clip");
        return;
    }
    quorvex::test::EglTestContext gl;
    if (!gl.open()) {
        state.SkipWithError(("no EGL context: " + gl.error()).c_str());
        return;
    }
    auto corrector = std::make_shared<CalibrationRawCorrector>();
    std::string error;
    if (!corrector->loadCalibrationFile(f.calibrationPath, &error)) {
        state.SkipWithError(("calibration: " + error).c_str());
        return;
    }
    corrector->setEnabled(true);
    corrector->setHalfFieldServoEnabled(true);
    corrector->setHalfFieldServoMode(HalfFieldServoMode::Force);

    auto decoder = CreateDecoderForSource(f.clipPath);
    if (!decoder || !decoder->open(f.clipPath)) {
        state.SkipWithError("cannot open the bench clip");
        return;
    }
    // Argument 1 develops through the OpenGL ISP; 0 through the null ISP, which isolates decode
    // and correction.
    std::shared_ptr<ISPProcessor> isp;
    if (state.range(0) == 1) {
        auto gl = std::make_shared<RawISPProcessorGL>();
        gl->setPBOMode(RawISPProcessorGL::ORPHAN);
        gl->setProvidedShaderSources(quorvex::test::shaderFile("display.vert"), quorvex::test::ispCandidates());
        isp = gl;
    } else {
        isp = std::make_shared<quorvex::test::FakeIsp>();
    }

    int warnings = 0;
    double seconds = 0.0;
    {
        // The clock follows the frames: each render finds the next frame due, so none is skipped
        // and the rate is what the decode thread and the ISP sustain together.
        std::atomic<int64_t> wallNs{1'000'000'000'000};
        PlayerEngine::Options options;
        options.now = [&] { return Clock::time_point(std::chrono::nanoseconds(wallNs.load())); };
        PlayerEngine engine(options);
        engine.setISP(isp);
        engine.setRawPostProcessor(corrector);
        engine.setRawPostProcessWarningCallback([&](const std::string&) { ++warnings; });
        engine.setDecoder(decoder);
        if (state.range(2) == 1) engine.setPreviewTarget(fittedTarget(f.width, f.height));
        if (!engine.initializeVideoPipeline(static_cast<int>(f.width), static_cast<int>(f.height))) {
            state.SkipWithError("ISP initialisation failed");
            return;
        }
        long long next = 0;
        int64_t origin = 0;
        auto restart = [&] {
            engine.seek(0);
            origin = wallNs.load();
            engine.play();
            next = 0;
        };
        restart();
        const auto start = Clock::now();
        for (auto _ : state) {
            for (;;) {
                const auto queued = engine.queuedFrameIndices();
                if (!engine.isPlaying()) {
                    restart();
                    continue;
                }
                if (queued.empty() || queued.front() != next) {
                    std::this_thread::yield();
                    continue;
                }
                wallNs = origin + static_cast<int64_t>(std::ceil(static_cast<double>(next) * 1e6 / kClipFps)) * 1000 +
                         500;
                engine.render();
                if (engine.lastPresented.load() == next) {
                    ++next;
                    break;
                }
            }
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        engine.pause();
    }
    const double presentedFps = seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0.0;
    state.counters["presented_fps"] = presentedFps;
    state.counters["x_24fps"] = presentedFps / kClipFps;
    state.counters["correction_warnings"] = warnings;
    isp.reset();
}

// A seek while paused, as scrubbing and frame steps ask for it: the engine's waiting seek, which
// returns when its decode thread holds the frame, against a bare seek and decode of the same
// frame on a decoder of its own, the two timed one after the other in each iteration. The
// frames visited jump about the clip, as a scrub does. No RAW correction and a null ISP: what is
// measured is the seek's own cost over the decode it needs. Argument: 0 the camera original,
// 1 the 1920 x 1080 clip.
void BM_PausedSeek(benchmark::State& state) {
    Fixture& f = fixture(state.range(0));
    if (!f.ready) {
        state.SkipWithError("cannot write the bench clip");
        return;
    }
    auto bare = CreateDecoderForSource(f.clipPath);
    auto source = CreateDecoderForSource(f.clipPath);
    if (!bare || !bare->open(f.clipPath) || !source || !source->open(f.clipPath)) {
        state.SkipWithError("cannot open the bench clip");
        return;
    }
    PlayerEngine engine;
    engine.setISP(std::make_shared<quorvex::test::FakeIsp>());
    engine.setDecoder(source);
    engine.seek(0);
    RawFrame frame;
    double bareSeconds = 0.0;
    double seekSeconds = 0.0;
    long long step = 0;
    for (auto _ : state) {
        step = (step + 5) % kClipFrames;  // 5 and the clip's 12 frames: every frame in turn
        const auto t0 = Clock::now();
        const bool decoded = bare->seek(step) && bare->decodeNextFrame(frame);
        const auto t1 = Clock::now();
        engine.seek(step);
        // A seek the machine made wait longer than the engine waits is timed to its end.
        while (engine.seekIsPending()) std::this_thread::yield();
        const auto t2 = Clock::now();
        if (!decoded || engine.queuedFrameIndices() != std::vector<long long>{step}) {
            state.SkipWithError("seek failed");
            break;
        }
        const double seconds = std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(seconds);
        seekSeconds += seconds;
        bareSeconds += std::chrono::duration<double>(t1 - t0).count();
    }
    const auto n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["paused_seek_ms"] = seekSeconds * 1000.0 / n;
    state.counters["bare_seek_decode_ms"] = bareSeconds * 1000.0 / n;
    state.counters["x_bare"] = bareSeconds > 0.0 ? seekSeconds / bareSeconds : 0.0;
}

}  // namespace

BENCHMARK(BM_FrameCopyBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewMosaic)->ArgName("row_workers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaybackPresented)
    ->ArgNames({"gl_isp", "hd", "fit"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

BENCHMARK(BM_PausedSeek)->ArgName("hd")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

int main(int argc, char** argv) {
    return quorvex::bench::runBenchmarksWithoutConsoleLog(argc, argv);
}
