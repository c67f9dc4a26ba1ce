// bench_video_export: frames per second of a 3840x2160 ProRes HQ export of a synthesised clip
// through the video exporter, against the bare encoder (FFmpegEncoder open, encodeFrame, close)
// writing frames of the same size and layout in the same run. Counters: export_fps, bare_fps
// and vs_bare = export_fps / bare_fps (best of the iterations of each). On llvmpipe the GL ISP
// runs on the CPU and dominates the export.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/video/video_exporter.h"
#include "core/encoder/ffmpeg_encoder.h"
#include "core/encoder/rgb_frame.h"
#include "core/gpu/egl_offscreen_context.h"
#include "tests/support/clip_synth.h"

namespace {

namespace fs = std::filesystem;
using quorvex::core::FFmpegEncoder;
using quorvex::core::RGBFrame;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kFrames = 12;

fs::path workDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_video_export_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

const fs::path& clipPath() {
    static const fs::path clip = [] {
        const fs::path path = workDir() / "A001_C001.qvxc";
        quorvex::test::writeSyntheticClip(path, kWidth, kHeight, kFrames);
        return path;
    }();
    return clip;
}

// Frames of the export's size in the layout prores_ks takes (planar 10-bit 4:2:2): a gradient
// with fine noise, so the encoder has detail to code.
const std::vector<RGBFrame>& bareFrames() {
    static const std::vector<RGBFrame> frames = [] {
        std::vector<RGBFrame> out;
        const int layout = quorvex::core::kRGBFrameYUV422P10;
        for (int i = 0; i < 4; ++i) {
            RGBFrame frame;
            frame.width = kWidth;
            frame.height = kHeight;
            frame.pixelFormat = layout;
            auto data = std::make_shared<std::vector<uint8_t>>(
                quorvex::core::RGBFrameLayoutBytes(layout, 10, kWidth, kHeight));
            auto* words = reinterpret_cast<uint16_t*>(data->data());
            const size_t luma = size_t{kWidth} * kHeight;
            uint32_t seed = 7u + static_cast<uint32_t>(i);
            for (size_t p = 0; p < luma; ++p) {
                seed = seed * 1664525u + 1013904223u;
                const int x = static_cast<int>(p % kWidth), y = static_cast<int>(p / kWidth);
                words[p] = static_cast<uint16_t>(64 + ((x + y + 24 * i) % 1536) * 876 / 1536 + ((seed >> 28) & 7));
            }
            for (size_t p = luma; p < luma * 2; ++p) words[p] = 512;
            frame.data = std::move(data);
            out.push_back(std::move(frame));
        }
        return out;
    }();
    return frames;
}

// One encode of the frames by the bare encoder into a file; frames per second, 0 on failure.
double runBare(std::string& error) {
    const auto& frames = bareFrames();
    FFmpegEncoder::Settings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.fps = 24.0;
    settings.codec = FFmpegEncoder::ProRes;
    settings.proresProfile = "hq";
    settings.frameCount = kFrames;
    settings.outputPath = (workDir() / "bare.mov").string();
    fs::remove(settings.outputPath);
    const auto start = std::chrono::steady_clock::now();
    FFmpegEncoder encoder;
    if (!encoder.open(settings)) {
        error = "encoder does not open: " + encoder.getLastError();
        return 0.0;
    }
    for (int i = 0; i < kFrames; ++i) encoder.encodeFrame(frames[i % frames.size()]);
    if (!encoder.close()) {
        error = "encoder did not finish the file";
        return 0.0;
    }
    return kFrames / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One export of the clip through the video exporter; frames per second, 0 on failure.
double runExport(std::string& error) {
    const fs::path& clip = clipPath();
    std::atomic<bool> cancel{false}, paused{false};
    std::mutex pauseMutex;
    std::condition_variable pauseCv;
    quorvex::app::VideoExportContext context;
    context.item.filePath = clip.string();
    context.item.fileName = clip.filename().string();
    context.item.formatIndex = 3;  // ProRes 422 HQ (MOV)
    context.item.uiParams.fFPS = 24.0f;
    context.finalVideoPath = (workDir() / "export.mov").string();
    context.outDir = workDir().string();
    context.frameCount = kFrames;
    context.cancel = &cancel;
    context.paused = &paused;
    context.pauseMutex = &pauseMutex;
    context.pauseCv = &pauseCv;
    const auto start = std::chrono::steady_clock::now();
    quorvex::app::VideoExporter exporter;
    const auto result = exporter.run(context, 0, nullptr, nullptr, 0, kFrames, start);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::remove(context.finalVideoPath);
    if (result.failed || result.decodedFrames != kFrames) {
        error = "export failed: " + result.error;
        return 0.0;
    }
    return kFrames / seconds;
}

// Each iteration runs the bare encoder and the export back to back (alternating which goes
// first), so both meet the same machine load; the best of each is compared.
void BM_VideoExportProResHQ(benchmark::State& state) {
    if (!quorvex::core::EglOffscreenContext::isAvailable()) {
        state.SkipWithError("no EGL surfaceless display");
        return;
    }
    clipPath();
    bareFrames();
    double bestBare = 0.0, bestExport = 0.0;
    int round = 0;
    for (auto _ : state) {
        std::string error;
        double bare = 0.0, exported = 0.0;
        if (round++ % 2 == 0) {
            bare = runBare(error);
            exported = runExport(error);
        } else {
            exported = runExport(error);
            bare = runBare(error);
        }
        if (bare == 0.0 || exported == 0.0) {
            state.SkipWithError(error.c_str());
            return;
        }
        bestBare = std::max(bestBare, bare);
        bestExport = std::max(bestExport, exported);
    }
    state.counters["export_fps"] = bestExport;
    state.counters["bare_fps"] = bestBare;
    state.counters["vs_bare"] = bestExport / bestBare;
}

}  // namespace

BENCHMARK(BM_VideoExportProResHQ)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(workDir(), ec);
    return 0;
}
