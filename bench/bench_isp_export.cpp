// The export path of the OpenGL ISP on a surfaceless EGL context (llvmpipe with 8 threads unless
// LP_NUM_THREADS is set): a 3840x2160 RAW frame developed alone, with the bad-pixel pass, with
// the servo pass, and scaled to 1920x1080 P010 or planar 10-bit 4:2:0 through the read-back
// ring. Baseline: a plain memory copy of one 1920x1080 P010 frame (what the ring hands over).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/encoder/rgb_frame.h"
#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/raw/servo_frame_correction.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/shader_files.h"

namespace {

using namespace quorvex::core;
using quorvex::test::shaderFile;

// Times what each optional pass and output format adds to developing one synthetic RAW frame.
// setUp gives five processors the same shaders and different settings, then initialises them; the
// benchmarks reach them through g_rig. The develop runs wait with glFinish after each frame, while
// the export runs pull frames through readPixels and collect what is left with flush. The
// processors are released before the rig that holds their context.
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kOutWidth = 1920;
constexpr int kOutHeight = 1080;
constexpr int64_t kRawBytes = int64_t{kWidth} * kHeight * 2;
// P010 takes 2 bytes of luma per pixel plus one 4-byte chroma pair per 2x2 block, so 3 bytes a
// pixel: 1920 * 1080 * 3 = 6,220,800.
constexpr int64_t kP010Bytes = int64_t{kOutWidth} * kOutHeight * 3;

struct Rig {
    quorvex::test::EglTestContext gl;
    RawFrame frame;
    std::shared_ptr<ServoFrameCorrection> sidecar;
    // One processor per variant, so the settings of one benchmark can't leak into another.
    std::unique_ptr<RawISPProcessorGL> plain, badPixel, servo, p010, planar10;
    std::string error;
};

Rig* g_rig = nullptr;

RawFrame makeFrame() {
    RawFrame frame = quorvex::bench::makeNoisyRampFrame(kWidth, kHeight, BayerPattern::GRBG);
    // A stride equal to the width in samples means the rows follow each other without padding.
    frame.stride = kWidth;
    frame.metadata.whiteLevel = 1023.0f;
    return frame;
}

// Builds a constant correction to go with the frame. rowCount and the lengths of both row vectors
// must agree; here each is 3840 / 2 = 1920.
std::shared_ptr<ServoFrameCorrection> makeSidecar() {
    auto s = std::make_shared<ServoFrameCorrection>();
    s->status = 2;
    s->width = kWidth;
    s->height = kHeight;
    s->rowCount = kWidth / 2;
    s->whiteLevel = 1023.0;
    s->saturationProtect = 1000.0;
    s->servoEnabled = true;
    s->rowsG1G2.assign(static_cast<size_t>(kWidth / 2), 3.5);
    s->rowsRB.assign(static_cast<size_t>(kWidth / 2), -2.25);
    // kHeight / 4 is 540, the middle of a channel's 1080 rows. Channels 0 and 1 start at 541,
    // channels 2 and 3 at 539, so the boundary differs between channels.
    for (int c = 0; c < 4; ++c) s->firstCorrectedChannelRow[c] = kHeight / 4 + (c < 2 ? 1 : -1);
    return s;
}

// Returns a processor that is configured but not yet initialised, so that callers can still add
// their own settings before initialise runs.
std::unique_ptr<RawISPProcessorGL> makeIsp(Rig& rig) {
    auto isp = std::make_unique<RawISPProcessorGL>();
    isp->setPBOMode(RawISPProcessorGL::ORPHAN);
    isp->setProvidedShaderSources(shaderFile("display.vert"), quorvex::test::ispCandidates());
    isp->setBadPixelOptimizedShaderSources(shaderFile("bad_pixel_residual.frag"),
                                           shaderFile("bad_pixel_horizontal_sum.frag"),
                                           shaderFile("bad_pixel_correct_optimized.frag"));
    isp->setRawCalibrationServoShaderSource(shaderFile("raw_calibration_servo_apply.frag"));
    return isp;
}

bool initialise(Rig& rig, RawISPProcessorGL& isp) {
    if (isp.initialize(kWidth, kHeight)) return true;
    rig.error = isp.lastError();
    return false;
}

// Adds the export settings on top of makeIsp. The msb flag places the 10 bits within each 16-bit
// word: P010 keeps them at the top, so 1023 is stored as 1023 * 64 = 65,472, while the planar
// format keeps them at the bottom.
std::unique_ptr<RawISPProcessorGL> makeExportIsp(Rig& rig, GpuYuvFormat format, bool msb) {
    auto isp = makeIsp(rig);
    isp->setUseYuvReadback(true);
    isp->setYuvFormat(format);
    isp->setYuvParams(10, msb);
    // Both sides halve exactly, 3840 to 1920 and 2160 to 1080, so the aspect ratio is unchanged
    // and the fit leaves no borders.
    isp->setExportTransform(kWidth, kHeight, kOutWidth, kOutHeight, 0.0, emFitRule::Fit);
    return isp;
}

bool setUp(Rig& rig) {
    if (!rig.gl.open()) {
        rig.error = rig.gl.error();
        return false;
    }
    rig.frame = makeFrame();
    rig.sidecar = makeSidecar();
    rig.plain = makeIsp(rig);
    rig.badPixel = makeIsp(rig);
    rig.badPixel->setBadPixelCorrectionParams({true, true, true, 100});
    rig.servo = makeIsp(rig);
    rig.servo->setRawCalibrationServoGpuParams({true, true, false});
    rig.p010 = makeExportIsp(rig, kGpuYuvP010, true);
    rig.planar10 = makeExportIsp(rig, kGpuYuvYUV420P10, false);
    // Initialisation comes after all settings are made and stops at the first failure, so
    // rig.error names that one. The list holds raw pointers because unique_ptr can't be copied
    // into it; ownership stays with the rig.
    for (RawISPProcessorGL* isp : {rig.plain.get(), rig.badPixel.get(), rig.servo.get(),
                                   rig.p010.get(), rig.planar10.get()}) {
        if (!initialise(rig, *isp)) return false;
    }
    return true;
}

void BM_BaselineMemcpyP010Frame(benchmark::State& state) {
    std::vector<uint8_t> source(static_cast<size_t>(kP010Bytes), 7);
    // Both buffers are written when constructed, which keeps first-touch page faults out of the
    // timed copies.
    std::vector<uint8_t> copy(source.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kP010Bytes);
}

void runDevelop(benchmark::State& state, RawISPProcessorGL& isp, bool withSidecar) {
    for (auto _ : state) {
        // Without the sidecar a null pointer is passed, so the plain and bad-pixel runs take the
        // same entry point as the servo run.
        isp.processWithServoCorrection(g_rig->frame, withSidecar ? g_rig->sidecar : nullptr);
        QV_glFinish();
    }
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}
void BM_Develop(benchmark::State& state) { runDevelop(state, *g_rig->plain, false); }
void BM_DevelopWithBadPixelPass(benchmark::State& state) { runDevelop(state, *g_rig->badPixel, false); }
void BM_DevelopWithServoPass(benchmark::State& state) { runDevelop(state, *g_rig->servo, true); }

// Develop, scale, convert and read back through the ring; frames are dropped after the copy.
void runExport(benchmark::State& state, RawISPProcessorGL& isp) {
    RGBFrame templateFrame;
    for (auto _ : state) {
        // There is no glFinish here: waiting after every frame would prevent any overlap between
        // one frame's read-back and the next one's rendering.
        isp.process(g_rig->frame);
        if (!isp.readPixels(templateFrame)) state.SkipWithError("read-back failed");
    }
    // Runs after the loop, when the timer has stopped. The library may call this function several
    // times on the same processor, so frames still pending must not carry over into the next call.
    if (!isp.flush()) state.SkipWithError("flush failed");
    // Counts RAW input bytes as runDevelop does, whereas the baseline counts P010 output bytes;
    // compare times, not byte rates, between them.
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}
void BM_ExportP010(benchmark::State& state) { runExport(state, *g_rig->p010); }
void BM_ExportYuv420p10(benchmark::State& state) { runExport(state, *g_rig->planar10); }

// The processors go while the rig's context is still current.
void releaseIsps(Rig& rig) {
    rig.plain.reset();
    rig.badPixel.reset();
    rig.servo.reset();
    rig.p010.reset();
    rig.planar10.reset();
}

#define QUORVEX_EXPORT_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)

QUORVEX_EXPORT_BENCH(BM_BaselineMemcpyP010Frame);
QUORVEX_EXPORT_BENCH(BM_Develop);
QUORVEX_EXPORT_BENCH(BM_DevelopWithBadPixelPass);
QUORVEX_EXPORT_BENCH(BM_DevelopWithServoPass);
QUORVEX_EXPORT_BENCH(BM_ExportP010);
QUORVEX_EXPORT_BENCH(BM_ExportYuv420p10);

}  // namespace

int main(int argc, char** argv) {
    return quorvex::bench::runGLRigBenchmarks<Rig>(argc, argv, "bench_isp_export", g_rig, setUp,
                                                   releaseIsps);
}
