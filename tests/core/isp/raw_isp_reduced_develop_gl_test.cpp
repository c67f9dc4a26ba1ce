// processReduced against what it stands for: the full development scaled down by a
// linear-filtered blit, compared sample by sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/encoder/rgb_frame.h"
#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/isp/shader_files.h"
#include "tests/core/isp/yuv_layout_decode.h"
#include "tools/qvxc_encoder/synthetic_pattern.h"

namespace quorvex::core {
namespace {

RawFrame noisyFrame(int width, int height) {
    RawFrame frame;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    frame.stride = frame.width;
    frame.metadata.bayerPattern = BayerPattern::GRBG;
    frame.metadata.whiteLevel = 1023.0f;
    frame.data = std::make_shared<SampleBuffer>(static_cast<size_t>(width) * height);
    uint32_t seed = 99;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Fine detail (a blit samples it sparsely) on a ramp that reaches clipping.
            const int value = 40 + (x * 5 + y * 3) % 990 + static_cast<int>((seed >> 25) & 63);
            (*frame.data)[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(std::min(value, 1023));
        }
    }
    return frame;
}

std::vector<float> textureSamples(unsigned texture, int width, int height) {
    std::vector<float> samples(static_cast<size_t>(width) * height * 4, -1.0f);
    QV_glBindTexture(GL_TEXTURE_2D, texture);
    QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    QV_glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, samples.data());
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    return samples;
}

// The full development blitted down with linear filtering into an RGBA16F texture.
std::vector<float> blitReduced(unsigned developed, int width, int height, int reducedWidth,
                               int reducedHeight) {
    unsigned target = 0;
    QV_glGenTextures(1, &target);
    QV_glBindTexture(GL_TEXTURE_2D, target);
    QV_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, reducedWidth, reducedHeight, 0, GL_RGBA, GL_HALF_FLOAT,
                    nullptr);
    unsigned framebuffers[2] = {0, 0};
    QV_glGenFramebuffers(2, framebuffers);
    QV_glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    QV_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, developed, 0);
    QV_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    QV_glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    QV_glBlitFramebuffer(0, 0, width, height, 0, 0, reducedWidth, reducedHeight, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    QV_glDeleteFramebuffers(2, framebuffers);
    std::vector<float> samples = textureSamples(target, reducedWidth, reducedHeight);
    QV_glDeleteTextures(1, &target);
    return samples;
}

class RawIspReducedDevelopTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl_.open()) << gl_.error(); }

    std::unique_ptr<RawISPProcessorGL> makeIsp(int width, int height) {
        auto isp = std::make_unique<RawISPProcessorGL>();
        isp->setPBOMode(RawISPProcessorGL::ORPHAN);
        isp->setProvidedShaderSources(test::shaderFile("display.vert"), test::ispCandidates());
        if (!isp->initialize(width, height)) return nullptr;
        return isp;
    }

    test::EglTestContext gl_;
};

TEST_F(RawIspReducedDevelopTest, MatchesTheLinearBlitOfTheFullDevelopment) {
    struct Case {
        int width, height, reducedWidth, reducedHeight;
        float lightness;
    };
    // Reductions like the DNG previews' (4608x3072 to 1024x683), a small one and an uneven one.
    const Case cases[] = {{461, 307, 102, 68, 0.0f}, {200, 120, 150, 90, 0.0f}, {333, 171, 57, 40, 35.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                     std::to_string(c.reducedWidth) + "x" + std::to_string(c.reducedHeight));
        auto isp = makeIsp(c.width, c.height);
        ASSERT_TRUE(isp);
        ISPParams params;
        params.lightness = c.lightness;
        isp->setParams(params);
        const RawFrame frame = noisyFrame(c.width, c.height);
        isp->process(frame);
        const std::vector<float> expected =
            blitReduced(isp->getOutputTexture(), c.width, c.height, c.reducedWidth, c.reducedHeight);

        const unsigned reduced = isp->processReduced(frame, c.reducedWidth, c.reducedHeight);
        ASSERT_NE(reduced, 0u);
        EXPECT_EQ(isp->getOutputTexture(), 0u);  // the full-size output is stale now
        const std::vector<float> actual = textureSamples(reduced, c.reducedWidth, c.reducedHeight);
        float largest = 0.0f;
        for (size_t i = 0; i < expected.size(); ++i) largest = std::max(largest, std::fabs(actual[i] - expected[i]));
        // One half-float step of the developed values near 1.
        EXPECT_LE(largest, 0.001f);
    }
}

// The full-size output gets its storage at the first full development; one that follows reduced
// ones must still develop the whole frame and read back through the display framebuffer.
TEST_F(RawIspReducedDevelopTest, FullDevelopmentAfterReducedOnesMatchesAFreshOne) {
    const RawFrame frame = noisyFrame(120, 80);
    auto fresh = makeIsp(120, 80);
    auto reducedFirst = makeIsp(120, 80);
    ASSERT_TRUE(fresh && reducedFirst);
    fresh->process(frame);
    const std::vector<float> expected = textureSamples(fresh->getOutputTexture(), 120, 80);

    test::LogCapture log;
    ASSERT_NE(reducedFirst->processReduced(frame, 30, 20), 0u);
    ASSERT_NE(reducedFirst->processReduced(frame, 40, 25), 0u);
    reducedFirst->process(frame);
    const unsigned full = reducedFirst->getOutputTexture();
    ASSERT_NE(full, 0u);
    EXPECT_EQ(textureSamples(full, 120, 80), expected);
    RGBFrame readTemplate;
    EXPECT_TRUE(reducedFirst->readPixels(readTemplate));
    reducedFirst->flush();
    EXPECT_FALSE(log.contains("Display Framebuffer is incomplete!"));
    EXPECT_FALSE(log.contains("RawISPProcessorGL: glReadPixels reported GL error="));
}

TEST_F(RawIspReducedDevelopTest, FullSizeIsThePlainDevelopmentAndLargerOrEmptyIsRefused) {
    auto isp = makeIsp(64, 32);
    ASSERT_TRUE(isp);
    const RawFrame frame = noisyFrame(64, 32);
    const unsigned full = isp->processReduced(frame, 64, 32);
    EXPECT_NE(full, 0u);
    EXPECT_EQ(full, isp->getOutputTexture());
    test::LogCapture log;
    EXPECT_EQ(isp->processReduced(frame, 65, 32), 0u);
    EXPECT_EQ(isp->processReduced(frame, 0, 10), 0u);
    EXPECT_EQ(log.count("RawISPProcessorGL: cannot reduce a 64x32 frame to"), 2);
}

// The box average of a width x height RGBA picture over [x0, x1) x [y0, y1) (fractional edges
// weighted by their coverage).
std::array<double, 3> boxAverage(const std::vector<float>& rgba, int width, double x0, double x1, double y0,
                                 double y1) {
    std::array<double, 3> sum{};
    double weight = 0.0;
    for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y) {
        const double wy = std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y));
        for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
            const double w = wy * (std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x)));
            const float* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
            weight += w;
        }
    }
    for (double& v : sum) v /= weight;
    return sum;
}

// An export reduced to half the source size or less develops a binned picture (an area reduction
// of the mosaic). Its frames, read back in 10-bit 4:4:4, are compared code by code with the full
// development reduced by area: on the synthesiser's bars (the picture of the test clips) the mean
// difference per channel stays within 1/255 of full scale, the tolerance of reduced pictures.
// Larger outputs keep the full development.
TEST_F(RawIspReducedDevelopTest, ReducedExportStaysWithinTheToleranceOfTheFullDevelopmentReducedByArea) {
    struct Case {
        int width, height, outputWidth, outputHeight, binFactor;
        float lightness;
    };
    // Half the size; 4608x3072 to 1920x1080 in small (a pillarboxed picture 2.84 times smaller);
    // a reduction by 5.3; one by less than 2.
    const Case cases[] = {{384, 256, 192, 128, 2, 0.0f},
                          {384, 256, 160, 90, 2, 0.0f},
                          {480, 288, 96, 54, 4, 35.0f},
                          {384, 256, 240, 160, 1, 0.0f}};
    constexpr double kMeanTolerance = 1023.0 / 255.0;  // 10-bit codes
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " +
                     std::to_string(c.outputWidth) + "x" + std::to_string(c.outputHeight));
        RawFrame frame = noisyFrame(c.width, c.height);
        const auto bars = tools::makeSyntheticPlane(tools::SyntheticPattern::Bars, c.width, c.height, 0);
        frame.data = std::make_shared<SampleBuffer>(bars.begin(), bars.end());
        ISPParams params;
        params.lightness = c.lightness;
        auto full = makeIsp(c.width, c.height);
        ASSERT_TRUE(full);
        full->setParams(params);
        full->process(frame);
        const std::vector<float> developed = textureSamples(full->getOutputTexture(), c.width, c.height);

        auto reduced = std::make_unique<RawISPProcessorGL>();
        reduced->setProvidedShaderSources(test::shaderFile("display.vert"), test::ispCandidates());
        reduced->setUseYuvReadback(true);
        reduced->setYuvFormat(kGpuYuvYUV444P10);
        reduced->setYuvParams(10, false);
        reduced->setExportTransform(c.width, c.height, c.outputWidth, c.outputHeight, 0.0, emFitRule::Fit);
        ASSERT_TRUE(reduced->initialize(c.width, c.height)) << reduced->lastError();
        EXPECT_EQ(reduced->exportBinFactor(), c.binFactor);
        reduced->setParams(params);
        reduced->process(frame);
        RGBFrame labels;
        ASSERT_TRUE(reduced->readPixels(labels));
        auto pool = reduced->bufferPool();
        ASSERT_TRUE(reduced->flush());
        std::vector<uint8_t> bytes;
        {
            std::lock_guard<std::mutex> lock(pool->mutex);
            ASSERT_FALSE(pool->buffers.empty());
            bytes = *pool->buffers.back();
        }
        const test::YuvPlanes planes =
            test::decodeYuvLayout(kGpuYuvYUV444P10, bytes.data(), c.outputWidth, c.outputHeight, false);

        // The picture's place in the output (Fit) and each output pixel's footprint in the source.
        const auto [sx, sy] = reduced->exportTransformScale();
        const double pictureWidth = sx * c.outputWidth, pictureHeight = sy * c.outputHeight;
        const double left = (c.outputWidth - pictureWidth) / 2, top = (c.outputHeight - pictureHeight) / 2;
        const double fx = c.width / pictureWidth, fy = c.height / pictureHeight;
        std::array<double, 3> sum{};
        int count = 0;
        // The outermost pixels of the picture are left out: there the edge rules decide.
        for (int y = static_cast<int>(std::ceil(top)) + 1; y + 1 < static_cast<int>(top + pictureHeight); ++y) {
            for (int x = static_cast<int>(std::ceil(left)) + 1; x + 1 < static_cast<int>(left + pictureWidth); ++x) {
                const auto rgb = boxAverage(developed, c.width, (x - left) * fx, (x + 1 - left) * fx,
                                            (y - top) * fy, (y + 1 - top) * fy);
                const test::YuvCodes expected = test::expectedYuv(rgb[0], rgb[1], rgb[2], 10);
                sum[0] += std::fabs(planes.lumaAt(x, y) - expected.y);
                sum[1] += std::fabs(planes.cbAt(x, y) - expected.cb);
                sum[2] += std::fabs(planes.crAt(x, y) - expected.cr);
                ++count;
            }
        }
        ASSERT_GT(count, 0);
        const char* const names[] = {"Y", "Cb", "Cr"};
        for (int k = 0; k < 3; ++k) {
            const double mean = sum[k] / count;
            std::printf("%dx%d to %dx%d %s: mean difference %.2f codes\n", c.width, c.height, c.outputWidth,
                        c.outputHeight, names[k], mean);
            EXPECT_LE(mean, kMeanTolerance) << names[k];
        }
    }
}

}  // namespace
}  // namespace quorvex::core
