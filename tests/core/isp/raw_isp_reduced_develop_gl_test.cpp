// processReduced against what it stands for: the full development scaled down by a
// linear-filtered blit, compared sample by sample.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace quorvex::core
