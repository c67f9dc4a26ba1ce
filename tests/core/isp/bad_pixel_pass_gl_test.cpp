// The three-pass GPU bad-pixel correction against the CPU reference.
#include "core/isp/bad_pixel_pass_gl.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/raw/bad_pixel_reference.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/isp/raw_texture_io.h"
#include "tests/core/isp/shader_files.h"

namespace quorvex::core {
namespace {

// Samples lie row by row without padding, so width is also the row stride. at() does no bounds
// check: callers keep x below width and y below height.
struct Plane {
    int width = 0, height = 0;
    std::vector<uint16_t> samples;
    uint16_t& at(int x, int y) { return samples[static_cast<size_t>(y) * width + x]; }
};

Plane flatPlane(int width, int height, uint16_t value) {
    return {width, height, std::vector<uint16_t>(static_cast<size_t>(width) * height, value)};
}

// Gaussian sensor noise around per-channel levels, with hot and dead samples, a hot pair and a
// bright line planted, some of them inside the four-pixel border.
Plane noisyPlane(int width, int height, unsigned seed) {
    Plane plane{width, height, std::vector<uint16_t>(static_cast<size_t>(width) * height)};
    // One generator feeds the noise and then the planted positions, so equal size and seed repeat
    // the same plane within a build.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 12.0);
    const double levels[4] = {420.0, 260.0, 310.0, 430.0};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The index is the sample's place in the 2x2 colour cell: odd x on an even row gives
            // 1, hence level 260.
            const double v = levels[(x & 1) + 2 * (y & 1)] + noise(random);
            // The clamp comes before the cast because converting a negative double to uint16_t is
            // undefined; 1023 is the ten-bit maximum.
            plane.at(x, y) = static_cast<uint16_t>(std::clamp(v, 0.0, 1023.0));
        }
    }
    std::uniform_int_distribution<int> column(0, width - 1);
    std::uniform_int_distribution<int> row(0, height - 1);
    // Values cycle through 1000, 980, 960, 940 and 920, all far above the highest level of 430.
    // Two draws may hit the same place; the later one then stays.
    for (int i = 0; i < 14; ++i) plane.at(column(random), row(random)) = 1000 - 20 * (i % 5);
    for (int i = 0; i < 10; ++i) plane.at(column(random), row(random)) = static_cast<uint16_t>(8 * i);
    plane.at(20, 20) = 900;  // same-colour pair: each hides the other only partly
    plane.at(22, 20) = 880;
    // Written after the random samples so that none of them breaks the line. A sample on it finds
    // the same 800 two columns away, in its own colour.
    for (int x = 8; x < 30; ++x) plane.at(x, 33) = 800;  // a line is no bad pixel
    plane.at(3, 10) = 1000;                           // inside the border
    // With a width of 64 this is column 60, the first of the four right-hand border columns.
    plane.at(width - 4, 12) = 0;
    return plane;
}

class BadPixelPassTest : public ::testing::Test {
protected:
    // A failed assertion here makes gtest skip the test body, so no test makes GL calls without a
    // context.
    void SetUp() override { ASSERT_TRUE(gl_.open()) << gl_.error(); }

    // Hands over the text of all four shaders before the first apply(); with sources missing,
    // apply() only returns its input.
    static std::unique_ptr<BadPixelPassGL> makePass() {
        auto pass = std::make_unique<BadPixelPassGL>();
        pass->setVertexShaderSource(test::shaderFile("display.vert"));
        pass->setOptimizedShaderSources(test::shaderFile("bad_pixel_residual.frag"),
                                        test::shaderFile("bad_pixel_horizontal_sum.frag"),
                                        test::shaderFile("bad_pixel_correct_optimized.frag"));
        return pass;
    }

    // The GPU result, or the input when the pass did not run.
    std::vector<uint16_t> correctOnGpu(const Plane& plane, const BadPixelCorrectionParams& params,
                                       bool* ran = nullptr) {
        // Created on first use and kept for the rest of the test, so later calls with other
        // thresholds also show that nothing from an earlier run leaks into the result.
        if (!pass_) pass_ = makePass();
        const unsigned input = test::uploadRawTexture(plane.samples, plane.width, plane.height);
        const unsigned output = pass_->apply(input, plane.width, plane.height, ImageMetadata{}, params);
        // When the pass does not run, apply() returns the input texture's own name, so comparing
        // names is enough to tell.
        if (ran != nullptr) *ran = output != input;
        std::vector<uint16_t> result = test::readRawTexture(output, plane.width, plane.height);
        // The deletion has to follow the read-back, because output may be this same texture. An
        // output that differs is left to the pass and not deleted here.
        QV_glDeleteTextures(1, &input);
        return result;
    }

    static BadPixelCorrectionParams params(int threshold, bool hot = true, bool dead = true) {
        return {true, hot, dead, threshold};
    }

    test::EglTestContext gl_;
    // Declared after gl_ and therefore destroyed before it, so the context object still exists
    // while the pass is torn down.
    std::unique_ptr<BadPixelPassGL> pass_;
};

// Two seeds, five thresholds and three hot/dead choices give 30 comparisons, all through one pass
// object. They must be exactly equal, without a tolerance.
TEST_F(BadPixelPassTest, AgreesWithTheCpuReferenceSampleForSample) {
    const int w = 64, h = 48;
    // Summed over all 30 runs, so the final bound of 100 asks for a little more than three
    // corrections per run on average.
    int corrected = 0;
    for (unsigned seed : {1u, 2u}) {
        const Plane plane = noisyPlane(w, h, seed);
        for (int threshold : {20, 55, 100, 175, 200}) {
            for (auto [hot, dead] : {std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
                const BadPixelCorrectionParams p = params(threshold, hot, dead);
                // The second w is the stride: the plane has no padding.
                const std::vector<uint16_t> cpu = CorrectBadPixelsReference(plane.samples, w, h, w, p);
                const std::vector<uint16_t> gpu = correctOnGpu(plane, p);
                int mismatches = 0;
                for (size_t i = 0; i < cpu.size(); ++i) {
                    // The counter only moves on a mismatch, and the first three of each
                    // combination are reported, which keeps a broken shader from flooding the
                    // output.
                    if (cpu[i] != gpu[i] && ++mismatches <= 3) {
                        ADD_FAILURE() << "seed " << seed << " T=" << threshold << " hot=" << hot
                                      << " dead=" << dead << " at " << i % w << "," << i / w
                                      << ": cpu " << cpu[i] << " gpu " << gpu[i] << " input "
                                      << plane.samples[i];
                    }
                    // Counted on the reference's output, so it tells whether the planes give the
                    // algorithm work at all, whatever the GPU does.
                    if (cpu[i] != plane.samples[i]) ++corrected;
                }
            }
        }
    }
    EXPECT_GT(corrected, 100);  // the planted samples were found, not just left alone
}

TEST_F(BadPixelPassTest, FlatFieldCases) {
    const int w = 24, h = 20;
    Plane hot = flatPlane(w, h, 1000);
    // 300 above its surroundings with a threshold of 100: corrected to the flat 1000 when hot
    // detection is on, left at 1300 when only dead detection is.
    hot.at(11, 9) = 1300;
    EXPECT_EQ(correctOnGpu(hot, params(100))[9 * w + 11], 1000);
    EXPECT_EQ(correctOnGpu(hot, params(100, false, true))[9 * w + 11], 1300);

    Plane dead = flatPlane(w, h, 1000);
    // The mirror case, 300 below: only dead detection may touch it, so switching just hot
    // detection on keeps 700.
    dead.at(11, 9) = 700;
    EXPECT_EQ(correctOnGpu(dead, params(100, true, false))[9 * w + 11], 700);
    EXPECT_EQ(correctOnGpu(dead, params(100, false, true))[9 * w + 11], 1000);

    // Only the vertical pair agrees: it supplies the replacement (rounded-up mean).
    Plane vertical = flatPlane(w, h, 1000);
    vertical.at(11, 9) = 4000;
    // Neighbours of the same colour are two samples away. The opposite pairs differ by 200
    // horizontally, 110 and 130 on the diagonals, but only 1 vertically. The vertical mean is
    // 1001.5, which rounds up to 1002.
    vertical.at(9, 9) = 900, vertical.at(13, 9) = 1100;
    vertical.at(11, 7) = 1001, vertical.at(11, 11) = 1002;
    vertical.at(9, 7) = 950, vertical.at(13, 11) = 1060;
    vertical.at(9, 11) = 940, vertical.at(13, 7) = 1070;
    EXPECT_EQ(correctOnGpu(vertical, params(100))[9 * w + 11], 1002);
    // The altered neighbours are themselves uneven, so the whole frame is compared as well, not
    // just the centre.
    EXPECT_EQ(correctOnGpu(vertical, params(100)),
              CorrectBadPixelsReference(vertical.samples, w, h, w, params(100)));

    // Four pixels of border are never changed.
    Plane border = flatPlane(w, h, 1000);
    // Column 3 is the last of the left border and row h - 4 = 16 the first of the bottom one. At
    // 3000 above the field, only their position can keep these samples.
    border.at(3, 9) = 4000;
    border.at(11, h - 4) = 4000;
    const std::vector<uint16_t> kept = correctOnGpu(border, params(100));
    EXPECT_EQ(kept[9 * w + 3], 4000);
    EXPECT_EQ(kept[(h - 4) * w + 11], 4000);
}

TEST_F(BadPixelPassTest, ThresholdsOutsideTheRangeAreClamped) {
    // The noisy plane plants pixels up to row 33 and column 29, so it needs at least 34 rows.
    const Plane plane = noisyPlane(40, 40, 5);
    // Thresholds 10 and 20 must give the same picture, as must 250 and 200: the usable range is 20
    // to 200.
    EXPECT_EQ(correctOnGpu(plane, params(10)), correctOnGpu(plane, params(20)));
    EXPECT_EQ(correctOnGpu(plane, params(250)), correctOnGpu(plane, params(200)));
    // The reference gets the raw 5 too, so both sides have to limit it in the same way.
    EXPECT_EQ(correctOnGpu(plane, params(5)),
              CorrectBadPixelsReference(plane.samples, 40, 40, 40, params(5)));
}

TEST_F(BadPixelPassTest, TinyFrameComesOutUnchanged) {
    Plane tiny = flatPlane(4, 4, 500);
    // With four untouched pixels on each side, a frame needs at least 9x9 to have one that can
    // change; here even a strong outlier stays.
    tiny.at(1, 1) = 4000;
    EXPECT_EQ(correctOnGpu(tiny, params(100)), tiny.samples);
}

TEST_F(BadPixelPassTest, DisabledSettingsOrMissingSourcesReturnTheInput) {
    const Plane plane = flatPlane(16, 16, 100);
    // Starts as true so that the false expected below must come from correctOnGpu() itself.
    bool ran = true;
    correctOnGpu(plane, {false, true, true, 100}, &ran);
    EXPECT_FALSE(ran);
    // The pass is enabled, but with neither hot nor dead detection there is nothing to look for.
    correctOnGpu(plane, {true, false, false, 100}, &ran);
    EXPECT_FALSE(ran);

    BadPixelPassGL incomplete;
    incomplete.setVertexShaderSource(test::shaderFile("display.vert"));
    // Must exist before apply() is called, since it only sees lines logged after its own marker.
    test::LogCapture log;
    // 7 is just a number, not a texture made here; the call has to hand it back as it came.
    EXPECT_EQ(incomplete.apply(7, 16, 16, ImageMetadata{}, params(100)), 7u);
    EXPECT_TRUE(log.contains("BadPixelPassGL: shader sources are missing"));
}

TEST_F(BadPixelPassTest, IspRemovesAHotPixelBeforeDevelopment) {
    const int w = 32, h = 24;
    auto frameOf = [&](bool withHotPixel) {
        RawFrame frame;
        frame.width = w;
        frame.height = h;
        frame.stride = w;
        frame.metadata.bayerPattern = BayerPattern::RGGB;
        // Zero black, unit gains and one level for the whole frame leave the planted sample as the
        // only difference between the two frames.
        for (int i = 0; i < 4; ++i) frame.metadata.blackLevel[i] = 0.0f, frame.metadata.wbGains[i] = 1.0f;
        frame.metadata.whiteLevel = 1023.0f;
        frame.metadata.colorTemperature = 6500;
        frame.data = std::make_shared<SampleBuffer>(static_cast<size_t>(w) * h, 300);
        // Row 12, column 14: both even, so this is a red sample of the RGGB pattern. It stands 700
        // above the field, well past the threshold of 100.
        if (withHotPixel) (*frame.data)[12 * w + 14] = 1000;
        return frame;
    };
    // Each call builds a new processor, so no setting or texture carries over from one picture to
    // the next.
    auto develop = [&](const RawFrame& frame, bool correct) {
        RawISPProcessorGL isp;
        isp.setProvidedShaderSources(test::shaderFile("display.vert"), test::ispCandidates());
        isp.setBadPixelOptimizedShaderSources(test::shaderFile("bad_pixel_residual.frag"),
                                              test::shaderFile("bad_pixel_horizontal_sum.frag"),
                                              test::shaderFile("bad_pixel_correct_optimized.frag"));
        isp.setBadPixelCorrectionParams({correct, true, true, 100});
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // lambda returns a vector.
        EXPECT_TRUE(isp.initialize(w, h));
        isp.process(frame);
        std::vector<float> rgba(static_cast<size_t>(w) * h * 4);
        QV_glBindTexture(GL_TEXTURE_2D, isp.getOutputTexture());
        QV_glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, rgba.data());
        QV_glBindTexture(GL_TEXTURE_2D, 0);
        return rgba;
    };
    const std::vector<float> clean = develop(frameOf(false), false);
    // First shows that the hot sample is visible in the uncorrected picture; without that, the
    // equality below would prove nothing.
    EXPECT_NE(develop(frameOf(true), false), clean);
    // Exact equality is possible because the replacement is 300 again, which gives development the
    // same input as the frame without the hot sample.
    EXPECT_EQ(develop(frameOf(true), true), clean);
}

}  // namespace
}  // namespace quorvex::core
