// The OpenGL ISP on a surfaceless EGL context (llvmpipe with 8 threads unless LP_NUM_THREADS is
// set): a 4608x3072 frame through upload, development (3x3 and AMaZE) and read-back, each stage
// alone and all together, against a plain memory copy of the frame as the baseline.
// Develop alone = (upload + develop) - upload.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/shader_files.h"

namespace {

using namespace quorvex::core;

// Times the stages of a RAW development pipeline on one synthetic frame that every benchmark
// shares through g_rig. setUp opens the GL context, builds the frame and creates three processors
// that differ only in their shader candidates; main hands setUp and releaseIsps to the common
// runner. Each GL iteration ends in a glFinish or a glReadPixels, so the time covers the finished
// work and not just its submission.
constexpr int kWidth = 4608;
constexpr int kHeight = 3072;
// int64_t widens the product before it is multiplied out: 4608 * 3072 * 2 = 28,311,552 bytes, two
// per sample.
constexpr int64_t kRawBytes = int64_t{kWidth} * kHeight * 2;
// Four half floats of two bytes make 8 bytes a pixel, 113,246,208 bytes in all.
constexpr int64_t kRgbaHalfBytes = int64_t{kWidth} * kHeight * 8;

// Reads one texel only: the ISP's upload path with a negligible development pass.
constexpr const char* kUploadOnlyShader = R"(#version 410 core
in vec2 v_texcoord;
uniform usampler2D u_raw_image;
out vec4 fragColor;
void main() { fragColor = vec4(float(texelFetch(u_raw_image, ivec2(0), 0).r) / 1023.0); }
)";

struct Rig {
    quorvex::test::EglTestContext gl;
    RawFrame frame;
    std::unique_ptr<RawISPProcessorGL> uploadOnly;
    std::unique_ptr<RawISPProcessorGL> adaptive3x3;
    std::unique_ptr<RawISPProcessorGL> amaze;
    unsigned readFramebuffer = 0;
    // Holds the raw bit patterns of half floats, four per pixel, not integer sample values.
    std::vector<uint16_t> pixels;
    std::string error;
};

// Starts null, and the benchmark bodies dereference it without a test, so they may run only once
// it points to a rig that setUp accepted.
Rig* g_rig = nullptr;

// Returns null on failure and copies the message into error first, because the processor that owns
// it is destroyed on return. On success error is left untouched.
std::unique_ptr<RawISPProcessorGL> makeIsp(std::vector<std::pair<std::string, std::string>> candidates,
                                           std::string& error) {
    auto isp = std::make_unique<RawISPProcessorGL>();
    isp->setPBOMode(RawISPProcessorGL::ORPHAN);
    isp->setProvidedShaderSources(quorvex::test::shaderFile("display.vert"), std::move(candidates));
    if (!isp->initialize(kWidth, kHeight)) {
        error = isp->lastError();
        return nullptr;
    }
    return isp;
}

bool setUp(Rig& rig) {
    if (!rig.gl.open()) {
        rig.error = rig.gl.error();
        return false;
    }
    rig.frame = quorvex::bench::makeNoisyRampFrame(kWidth, kHeight, BayerPattern::RGGB);
    // All three are attempted before the check below, so if several fail, error keeps the message
    // of the last one.
    rig.uploadOnly = makeIsp({{"upload_only.frag", kUploadOnlyShader}}, rig.error);
    rig.adaptive3x3 = makeIsp(quorvex::test::ispCandidates(false), rig.error);
    rig.amaze = makeIsp(quorvex::test::ispCandidates(true), rig.error);
    if (!rig.uploadOnly || !rig.adaptive3x3 || !rig.amaze) return false;
    QV_glGenFramebuffers(1, &rig.readFramebuffer);
    rig.pixels.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    return true;
}

// GL calls may return while their work is still queued; glFinish blocks until it is done.
void finish() { QV_glFinish(); }

// Reads the developed RGBA16F frame back into memory.
void readBack(const RawISPProcessorGL& isp) {
    // glReadPixels reads from a framebuffer, so the output texture is attached to one first. The
    // destination counts as a memory address only while no buffer is bound to
    // GL_PIXEL_PACK_BUFFER.
    QV_glBindFramebuffer(GL_FRAMEBUFFER, g_rig->readFramebuffer);
    QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              isp.getOutputTexture(), 0);
    QV_glReadBuffer(GL_COLOR_ATTACHMENT0);
    QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    QV_glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_HALF_FLOAT, g_rig->pixels.data());
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void BM_BaselineMemcpyFrame(benchmark::State& state) {
    std::vector<uint16_t> copy(g_rig->frame.data->size());
    for (auto _ : state) {
        std::memcpy(copy.data(), g_rig->frame.data->data(), static_cast<size_t>(kRawBytes));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}

void BM_Upload(benchmark::State& state) {
    for (auto _ : state) {
        g_rig->uploadOnly->process(g_rig->frame);
        finish();
    }
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}

void runDevelop(benchmark::State& state, RawISPProcessorGL& isp) {
    for (auto _ : state) {
        isp.process(g_rig->frame);
        finish();
    }
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}
void BM_UploadDevelop3x3(benchmark::State& state) { runDevelop(state, *g_rig->adaptive3x3); }
void BM_UploadDevelopAmaze(benchmark::State& state) { runDevelop(state, *g_rig->amaze); }

void BM_Readback(benchmark::State& state) {
    // One frame is developed and finished before the loop, so the texture has content and its
    // development stays out of the read-back time.
    g_rig->adaptive3x3->process(g_rig->frame);
    finish();
    for (auto _ : state) readBack(*g_rig->adaptive3x3);
    state.SetBytesProcessed(state.iterations() * kRgbaHalfBytes);
}

void runFull(benchmark::State& state, RawISPProcessorGL& isp) {
    for (auto _ : state) {
        isp.process(g_rig->frame);
        // No glFinish is needed, since a read into client memory returns only after the rendering
        // it depends on.
        readBack(isp);
    }
    state.SetBytesProcessed(state.iterations() * kRawBytes);
}
void BM_Full3x3(benchmark::State& state) { runFull(state, *g_rig->adaptive3x3); }
void BM_FullAmaze(benchmark::State& state) { runFull(state, *g_rig->amaze); }

// The processors go while the rig's context is still current.
void releaseIsps(Rig& rig) {
    // Resetting an empty pointer does nothing, so this also works after a setUp that stopped
    // halfway.
    rig.uploadOnly.reset();
    rig.adaptive3x3.reset();
    rig.amaze.reset();
}

// Wall time is used because llvmpipe rasterises on its own threads, whose work the main thread's
// CPU time would miss.
#define QUORVEX_ISP_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)

QUORVEX_ISP_BENCH(BM_BaselineMemcpyFrame);
QUORVEX_ISP_BENCH(BM_Upload);
QUORVEX_ISP_BENCH(BM_UploadDevelop3x3);
QUORVEX_ISP_BENCH(BM_UploadDevelopAmaze);
QUORVEX_ISP_BENCH(BM_Readback);
QUORVEX_ISP_BENCH(BM_Full3x3);
QUORVEX_ISP_BENCH(BM_FullAmaze);

}  // namespace

int main(int argc, char** argv) {
    return quorvex::bench::runGLRigBenchmarks<Rig>(argc, argv, "bench_isp", g_rig, setUp,
                                                   releaseIsps);
}
