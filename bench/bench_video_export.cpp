// bench_video_export: video exports of synthesised clips with calibration RAW correction through
// the video exporter, against their stages each measured alone in the same run: decode, RAW
// correction, upload, development, YUV conversion, read-back (each GL step finished before the
// clock stops) and encoding (the bare encoder: FFmpegEncoder open, encodeFrame, close, on the
// read-backs of the clip's two pictures, alternating as the export sends them: an encoder that
// predicts from earlier frames would find a repeated picture almost free). Cases: 3840x2160
// ProRes HQ and H.264 at the source size, and a 4608x3072 clip exported as 1920x1080 H.264.
// Counters (milliseconds per frame, best of the iterations): one per stage, bound_fps = 1000 /
// the sum of the stages (an export that ran its stages one after another, without overhead),
// export_fps, vs_bound = export_fps / bound_fps (above 1 when the stages overlap), bare_fps (the
// encoding stage alone) and vs_bare = export_fps / bare_fps.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/video/encoder_settings.h"
#include "app/video/video_export_plan.h"
#include "app/video/video_exporter.h"
#include "app/video/video_render_stage.h"
#include "tools/qvxc_encoder/alternating_clip.h"
#include "core/decoder/decoder_factory.h"
#include "core/encoder/ffmpeg_encoder.h"
#include "core/encoder/rgb_frame.h"
#include "core/gpu/egl_offscreen_context.h"
#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/raw/calibration_raw_corrector.h"
#include "core/utils/logger.h"
#include "core/utils/thread_policy.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/support/calibration_archive.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvex::core;
using Clock = std::chrono::steady_clock;

constexpr int kExportFrames = 48;  // two seconds of footage: set-up is part of every export
constexpr int kStageFrames = 8;    // frames each stage is timed over, after one warm-up frame

struct Case {
    const char* name;
    int sourceWidth, sourceHeight;
    int outputWidth, outputHeight;  // 0: the source size
    int formatIndex;                // row of the export-format table
    const char* extension;
};

const Case kCases[] = {
    {"prores_hq_3840x2160", 3840, 2160, 0, 0, 3, ".mov"},
    {"h264_3840x2160", 3840, 2160, 0, 0, 1, ".mp4"},
    {"h264_1920x1080_from_4608x3072", 4608, 3072, 1920, 1080, 1, ".mp4"},
};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

fs::path workDir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("bench_video_export_" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// A clip alternating between the bars and a noise picture, and a calibration for its size.
struct Source {
    std::string clip;
    std::string calibration;
};

const Source& sourceFor(int width, int height) {
    static std::map<std::pair<int, int>, Source> sources;
    const auto key = std::make_pair(width, height);
    auto found = sources.find(key);
    if (found != sources.end()) return found->second;
    const std::string stem = (workDir() / (std::to_string(width) + "x" + std::to_string(height))).string();
    Source source{stem + ".qvxc", stem + "_calibration.zip"};
    quorvex::tools::writeAlternatingClip(source.clip, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                         kExportFrames, quorvex::tools::SyntheticPattern::Bars,
                                         quorvex::tools::SyntheticPattern::Noise);
    quorvex::test::CalibrationSpec spec;
    spec.channelWidth = width / 2;
    spec.channelHeight = height / 2;
    spec.half = height / 4;
    spec.coefficient = [](int, int channel, int term, int column) {
        return 0.001 * ((column * 7 + channel * 3 + term) % 11);
    };
    quorvex::test::writeBytes(source.calibration,
                              quorvex::test::buildZip(quorvex::test::calibrationEntries(spec)));
    return sources.emplace(key, source).first->second;
}

std::shared_ptr<CalibrationRawCorrector> makeCorrector(const Source& source, std::string& error) {
    auto corrector = std::make_shared<CalibrationRawCorrector>();
    if (!corrector->loadCalibrationFile(source.calibration, &error)) return nullptr;
    corrector->setEnabled(true);
    return corrector;
}

ExportItem itemFor(const Case& c, const Source& source) {
    ExportItem item;
    item.filePath = source.clip;
    item.fileName = fs::path(source.clip).filename().string();
    item.formatIndex = c.formatIndex;
    item.uiParams.fFPS = 24.0f;
    return item;
}

struct Stages {
    double decode = 0, correction = 0, upload = 0, develop = 0, yuv = 0, readback = 0, encode = 0;
    double sum() const { return decode + correction + upload + develop + yuv + readback + encode; }
    void keepBest(const Stages& o) {
        auto best = [](double& a, double b) { a = a == 0 ? b : std::min(a, b); };
        best(decode, o.decode);
        best(correction, o.correction);
        best(upload, o.upload);
        best(develop, o.develop);
        best(yuv, o.yuv);
        best(readback, o.readback);
        best(encode, o.encode);
    }
};

// The encoder settings and GPU set-up the exporter derives for this case.
struct Plan {
    FFmpegEncoder::Settings settings;
    quorvex::app::VideoRenderSetup setup;
};

Plan planFor(const Case& c, const Source& source) {
    const ExportItem item = itemFor(c, source);
    Plan plan;
    plan.settings = quorvex::app::BuildEncoderSettings(item, c.sourceWidth, c.sourceHeight, c.outputWidth,
                                                       c.outputHeight);
    double aspect = plan.settings.displayAspect;
    if (plan.settings.width == c.sourceWidth && plan.settings.height == c.sourceHeight) {
        aspect = static_cast<double>(c.sourceWidth) / c.sourceHeight;
    }
    plan.settings.displayAspect = 0.0;
    plan.settings.frameCount = kExportFrames;
    plan.setup.sourceWidth = c.sourceWidth;
    plan.setup.sourceHeight = c.sourceHeight;
    plan.setup.outputWidth = plan.settings.width;
    plan.setup.outputHeight = plan.settings.height;
    plan.setup.transformAspect = aspect;
    return plan;
}

// Decode and RAW correction alone; the decoded frames are returned for the GL stages.
bool timeDecodeAndCorrection(const Source& source, Stages& stages, std::vector<RawFrame>& frames,
                             std::string& error) {
    setThreadPolicyMode(ThreadPolicyMode::Export);
    auto decoder = CreateDecoderForSource(source.clip);
    if (!decoder || !decoder->open(source.clip)) {
        error = "cannot open the bench clip";
        return false;
    }
    auto corrector = makeCorrector(source, error);
    if (!corrector) return false;
    frames.clear();
    RawFrame warm;
    if (!decoder->decodeNextFrame(warm)) {
        error = "decode failed";
        return false;
    }
    frames.push_back(warm);  // the clip's frames 0 and 1, in the export's order
    auto start = Clock::now();
    for (int i = 0; i < kStageFrames; ++i) {
        RawFrame frame;
        if (!decoder->decodeNextFrame(frame)) {
            error = "decode failed";
            return false;
        }
        if (i == 0) frames.push_back(frame);
    }
    stages.decode = msSince(start) / kStageFrames;
    decoder->close();

    RawFrame corrected = frames[0];
    corrector->process(corrected);  // warm-up: noise tables
    start = Clock::now();
    for (int i = 0; i < kStageFrames; ++i) {
        RawFrame frame = frames[static_cast<size_t>(i % 2)];
        if (!corrector->process(frame)) {
            error = "RAW correction refused the frame";
            return false;
        }
    }
    stages.correction = msSince(start) / kStageFrames;
    for (RawFrame& frame : frames) corrector->process(frame);
    return true;
}

// Upload, development, YUV conversion and read-back alone, each finished before its clock stops,
// on the ISP the exporter sets up; the read-back frames are kept for the bare encoder.
bool timeGpuStages(const Plan& plan, const std::vector<RawFrame>& frames, Stages& stages,
                   std::vector<RGBFrame>& readBack, std::string& error) {
    quorvex::test::EglTestContext gl;
    if (!gl.open()) {
        error = "no EGL context: " + gl.error();
        return false;
    }
    // The layout the encoder negotiates, as the exporter asks it after starting the encoder.
    FFmpegEncoder probe;
    FFmpegEncoder::Settings probeSettings = plan.settings;
    probeSettings.outputPath = (workDir() / "probe.mov").string();
    if (!probe.open(probeSettings)) {
        error = "encoder does not open: " + probe.getLastError();
        return false;
    }
    const auto layout = quorvex::app::ReadbackLayoutForNegotiatedFormat(probe.getNegotiatedFormat(), true);
    quorvex::app::VideoRenderSetup setup = plan.setup;
    setup.yuvFormat = layout.yuvFormat;
    setup.bitDepth = layout.bitDepth;
    setup.msbAligned = probe.isMSBAligned();
    probe.closeFast();
    fs::remove(probeSettings.outputPath);

    bool ok = true;
    {
        quorvex::app::VideoRenderStage stage;
        if (!stage.initialize(setup, error)) return false;
        RawISPProcessorGL& isp = *stage.isp();
        RGBFrame labels;
        labels.bitDepth = 10;
        auto develop = [&](const RawFrame& frame) {
            isp.developUploaded(isp.uploadFrame(frame, nullptr), frame.metadata);
            isp.convertForReadback();
        };
        // Warm-up: shader programs, and storage for every buffer of the upload and read-back rings.
        for (int i = 0; i < RawISPProcessorGL::kUnpackBufferCount; ++i) {
            develop(frames[static_cast<size_t>(i % 2)]);
            if (!isp.readPixels(labels) || !isp.flush()) {
                error = "read-back failed";
                return false;
            }
        }
        QV_glFinish();

        // A finished read-back's buffer goes back to the ISP's pool: a copy of it is the frame the
        // encoder gets in the export, in the encoder's layout.
        auto keepReadBack = [&] {
            auto pool = isp.bufferPool();
            std::lock_guard<std::mutex> lock(pool->mutex);
            if (pool->buffers.empty()) return false;
            RGBFrame frame;
            frame.width = isp.outputWidth();
            frame.height = isp.outputHeight();
            frame.bitDepth = setup.bitDepth;
            frame.pixelFormat = rgbFrameCodeOfGpuYuvFormat(static_cast<GpuYuvFormat>(setup.yuvFormat));
            frame.data = std::make_shared<std::vector<uint8_t>>(*pool->buffers.back());
            readBack.push_back(std::move(frame));
            return true;
        };
        readBack.clear();
        double upload = 0, developMs = 0, yuv = 0, read = 0;
        for (int i = 0; i < kStageFrames && ok; ++i) {
            const RawFrame& frame = frames[static_cast<size_t>(i % 2)];
            auto start = Clock::now();
            const unsigned input = isp.uploadFrame(frame, nullptr);
            QV_glFinish();
            upload += msSince(start);
            start = Clock::now();
            isp.developUploaded(input, frame.metadata);
            QV_glFinish();
            developMs += msSince(start);
            start = Clock::now();
            isp.convertForReadback();
            QV_glFinish();
            yuv += msSince(start);
            start = Clock::now();
            ok = isp.readPixels(labels) && isp.flush();
            read += msSince(start);
            // The last two frames, one of each source frame, in the order the export sends them.
            if (ok && i >= kStageFrames - 2) ok = keepReadBack();
        }
        stages.upload = upload / kStageFrames;
        stages.develop = developMs / kStageFrames;
        stages.yuv = yuv / kStageFrames;
        stages.readback = read / kStageFrames;
        if (!ok) error = "read-back failed";
    }
    if (ok && readBack.empty()) {
        error = "no read-back frame for the encoder";
        ok = false;
    }
    return ok;
}

// The bare encoder over the export's frame count; milliseconds per frame, 0 on failure.
double timeBareEncoder(const Plan& plan, const std::vector<RGBFrame>& frames, const char* extension,
                       std::string& error) {
    FFmpegEncoder::Settings settings = plan.settings;
    settings.outputPath = (workDir() / (std::string("bare") + extension)).string();
    fs::remove(settings.outputPath);
    const auto start = Clock::now();
    FFmpegEncoder encoder;
    if (!encoder.open(settings)) {
        error = "encoder does not open: " + encoder.getLastError();
        return 0.0;
    }
    for (int i = 0; i < kExportFrames; ++i) {
        if (!encoder.encodeFrame(frames[static_cast<size_t>(i) % frames.size()])) {
            error = "encodeFrame failed: " + encoder.getLastError();
            encoder.closeFast();
            return 0.0;
        }
    }
    if (!encoder.close()) {
        error = "encoder did not finish the file";
        return 0.0;
    }
    fs::remove(settings.outputPath);
    return msSince(start) / kExportFrames;
}

// One export through the video exporter; frames per second, 0 on failure.
double runExport(const Case& c, const Source& source, std::string& error) {
    auto corrector = makeCorrector(source, error);
    if (!corrector) return 0.0;
    std::atomic<bool> cancel{false}, paused{false};
    std::mutex pauseMutex;
    std::condition_variable pauseCv;
    quorvex::app::VideoExportContext context;
    context.item = itemFor(c, source);
    context.finalVideoPath = (workDir() / (std::string("export") + c.extension)).string();
    context.outDir = workDir().string();
    context.frameCount = kExportFrames;
    context.outputWidth = c.outputWidth;
    context.outputHeight = c.outputHeight;
    context.rawPostProcessor = corrector;
    context.cancel = &cancel;
    context.paused = &paused;
    context.pauseMutex = &pauseMutex;
    context.pauseCv = &pauseCv;
    const auto start = Clock::now();
    quorvex::app::VideoExporter exporter;
    const auto result = exporter.run(context, 0, nullptr, nullptr, 0, kExportFrames, start);
    const double ms = msSince(start);
    fs::remove(context.finalVideoPath);
    if (result.failed || result.decodedFrames != kExportFrames) {
        error = "export failed: " + result.error;
        return 0.0;
    }
    return kExportFrames * 1000.0 / ms;
}

// Each iteration measures the stages and the export back to back (alternating which goes first),
// so both meet the same machine load; the best of each is kept.
void BM_VideoExport(benchmark::State& state) {
    if (!EglOffscreenContext::isAvailable()) {
        state.SkipWithError("no EGL surfaceless display");
        return;
    }
    const Case& c = kCases[state.range(0)];
    state.SetLabel(c.name);
    const Source& source = sourceFor(c.sourceWidth, c.sourceHeight);
    const Plan plan = planFor(c, source);
    Stages best;
    double bestExport = 0.0;
    int round = 0;
    for (auto _ : state) {
        std::string error;
        Stages stages;
        std::vector<RawFrame> frames;
        std::vector<RGBFrame> readBack;
        auto measureStages = [&] {
            return timeDecodeAndCorrection(source, stages, frames, error) &&
                   timeGpuStages(plan, frames, stages, readBack, error) &&
                   (stages.encode = timeBareEncoder(plan, readBack, c.extension, error)) > 0.0;
        };
        double exported = 0.0;
        bool measured = false;
        if (round++ % 2 == 0) {
            measured = measureStages();
            if (measured) exported = runExport(c, source, error);
        } else {
            exported = runExport(c, source, error);
            if (exported > 0.0) measured = measureStages();
        }
        if (!measured || exported == 0.0) {
            state.SkipWithError(error.c_str());
            return;
        }
        best.keepBest(stages);
        bestExport = std::max(bestExport, exported);
    }
    state.counters["decode_ms"] = best.decode;
    state.counters["correction_ms"] = best.correction;
    state.counters["upload_ms"] = best.upload;
    state.counters["develop_ms"] = best.develop;
    state.counters["yuv_ms"] = best.yuv;
    state.counters["readback_ms"] = best.readback;
    state.counters["encode_ms"] = best.encode;
    const double boundFps = 1000.0 / best.sum();
    state.counters["bound_fps"] = boundFps;
    state.counters["export_fps"] = bestExport;
    state.counters["vs_bound"] = bestExport / boundFps;
    state.counters["bare_fps"] = 1000.0 / best.encode;
    state.counters["vs_bare"] = bestExport * best.encode / 1000.0;
}

}  // namespace

BENCHMARK(BM_VideoExport)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

int main(int argc, char** argv) {
    ::g_enable_console_sink = false;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::ShutdownLogger();
    std::error_code ec;
    fs::remove_all(workDir(), ec);
    return 0;
}
