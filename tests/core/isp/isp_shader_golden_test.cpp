// Golden test of the development shaders: each shipped shader develops the same RAW frame as its
// reference copy (reference_shaders/, the shader before its rewrite for software rasterisers),
// compared sample by sample over the whole frame, edges included. The largest difference of each
// case is printed and recorded in the test's XML output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/shader_files.h"

namespace quorvex::core {
namespace {

// RGBA16F holds about three decimal digits; the colour-patch tests use the same bound.
constexpr float kTolerance = 0.003f;

// A file that cannot be opened yields an empty string here, not an error.
std::string referenceShader(const std::string& name) {
    std::ifstream in(std::string(QUORVEX_REFERENCE_SHADER_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Odd sizes put the last column and row on both tap parities across the cases; the picture has
// a noisy ramp, deep shadows below black, saturated colour bars running into clipping, isolated
// hot and dead samples and a clipped corner.
RawFrame goldenFrame(BayerPattern pattern) {
    constexpr int kWidth = 97;
    constexpr int kHeight = 61;
    RawFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.stride = kWidth;
    frame.metadata.bayerPattern = pattern;
    // Black level and gain differ for every channel, so mixing up two channels changes the
    // picture.
    const float black[4] = {30.0f, 34.0f, 28.0f, 32.0f};
    const float gains[4] = {1.0f, 2.1f, 1.7f, 1.02f};
    for (int i = 0; i < 4; ++i) {
        frame.metadata.blackLevel[i] = black[i];
        frame.metadata.wbGains[i] = gains[i];
    }
    frame.metadata.whiteLevel = 1023.0f;
    frame.metadata.colorTemperature = 5600;
    frame.data = std::make_shared<SampleBuffer>(static_cast<size_t>(kWidth) * kHeight);
    // A fixed seed and wrapping 32-bit arithmetic give the same noise on every run and platform.
    uint32_t seed = 2024;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int tap = (x & 1) + 2 * (y & 1);
            // The base ranges from 20 to 750: a ramp of 0 to 699 plus noise of 0 to 31. The noise
            // uses high bits because the low bits of such a generator repeat after short periods.
            int value = 20 + (x * 9 + y * 5) % 700 + static_cast<int>((seed >> 26) & 31);
            if (y >= 20 && y < 40) {
                // Colour bars: one CFA colour pushed towards and past white per bar.
                const int bar = x / 25;
                // Bars are 25 columns wide, so x up to 96 gives bars 0 to 3, one for each tap of
                // the 2x2 cell.
                const bool boosted = tap == bar % 4;
                // The boosted colour climbs from 700 by 16 per column and passes 1023 at the 21st
                // step (1036); the others only reach 492.
                value = boosted ? 700 + (x % 25) * 16 : 300 + (x % 25) * 8;
            }
            // The special areas follow the ramp and bars because they overwrite them. This one
            // holds 5 to 12, under the lowest black level of 28.
            if (y >= 50 && x < 10) value = 5 + static_cast<int>((seed >> 28) & 7);  // below black
            if (x >= 85 && y < 8) value = 1023;                                      // clipped
            if ((x == 40 && y == 10) || (x == 0 && y == 45)) value = 1023;           // hot
            if (x == 60 && y == 45) value = 0;                                       // dead
            (*frame.data)[static_cast<size_t>(y) * kWidth + x] = static_cast<uint16_t>(std::min(value, 1023));
        }
    }
    return frame;
}

// The default of 5600 K equals the frame's own colour temperature; cases that are to shift the
// white balance pass another value.
ISPParams look(float exposure, float gamma, float lightness, float contrast, float saturation,
               int whiteBalance = 5600, float tint = 0.0f) {
    ISPParams params;
    params.exposure = exposure;
    params.gamma = gamma;
    params.lightness = lightness;
    params.contrast = contrast;
    params.saturation = saturation;
    params.whiteBalance = whiteBalance;
    params.tint = tint;
    return params;
}

// Develops one frame and reads it back as four floats per pixel, row by row. An empty result means
// that the processor has no output texture, which the test's check for an empty vector turns into
// a failure.
std::vector<float> developedSamples(RawISPProcessorGL& isp, const RawFrame& frame,
                                    const ISPParams& params) {
    isp.setParams(params);
    isp.process(frame);
    std::vector<float> samples(static_cast<size_t>(frame.width) * frame.height * 4, -1.0f);
    const unsigned texture = isp.getOutputTexture();
    if (texture == 0) return {};
    QV_glBindTexture(GL_TEXTURE_2D, texture);
    QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    QV_glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, samples.data());
    QV_glBindTexture(GL_TEXTURE_2D, 0);
    return samples;
}

// The name becomes part of the gtest test name, so it must be unique and hold only letters, digits
// and underscores. The shader file name is looked up both among the shipped shaders and among the
// references.
struct GoldenCase {
    const char* name;
    const char* shader;
    BayerPattern pattern;
    ISPParams params;
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// GoldenCase. Failures then show the case's name instead of its raw bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class IspShaderGoldenTest : public ::testing::TestWithParam<GoldenCase> {
protected:
    void SetUp() override { ASSERT_TRUE(gl_.open()) << gl_.error(); }

    // Both sides are built here with the same vertex shader and upload mode, so the fragment
    // shader's source is the only difference. The list has a single candidate, which leaves no
    // second shader to fall back on.
    std::unique_ptr<RawISPProcessorGL> makeIsp(const std::string& name, std::string source) {
        auto isp = std::make_unique<RawISPProcessorGL>();
        isp->setPBOMode(RawISPProcessorGL::ORPHAN);
        isp->setProvidedShaderSources(test::shaderFile("display.vert"), {{name, std::move(source)}});
        return isp;
    }

    // Lives as long as the fixture, so it outlasts the two processors, which are local to the test
    // body.
    test::EglTestContext gl_;
};

TEST_P(IspShaderGoldenTest, DevelopsTheSamePictureAsTheReferenceShader) {
    const GoldenCase& c = GetParam();
    // One frame serves both processors, so any difference has to come from development.
    const RawFrame frame = goldenFrame(c.pattern);
    auto reference = makeIsp(c.shader, referenceShader(c.shader));
    auto shipped = makeIsp(c.shader, test::shaderFile(c.shader));
    ASSERT_TRUE(reference->initialize(static_cast<int>(frame.width), static_cast<int>(frame.height)))
        << reference->lastError();
    ASSERT_TRUE(shipped->initialize(static_cast<int>(frame.width), static_cast<int>(frame.height)))
        << shipped->lastError();

    // Each picture is copied to memory before the other processor runs, so the two do not depend
    // on each other's textures.
    const std::vector<float> expected = developedSamples(*reference, frame, c.params);
    const std::vector<float> actual = developedSamples(*shipped, frame, c.params);
    ASSERT_EQ(expected.size(), actual.size());
    // Two empty results would have equal sizes and pass the loop below without a single
    // comparison.
    ASSERT_FALSE(expected.empty());

    float largest = 0.0f;
    size_t at = 0;
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        // This check must come before the difference: comparisons with NaN are false, so a NaN
        // sample would otherwise count as no difference at all.
        ASSERT_TRUE(std::isfinite(actual[i])) << "sample " << i;
        const float difference = std::fabs(actual[i] - expected[i]);
        if (difference > 0.0f) ++differing;
        // Strictly greater, so at keeps the first of several equally large differences.
        if (difference > largest) {
            largest = difference;
            at = i;
        }
    }
    // Index at counts floats, four to a pixel. For at = 1002 that is pixel 250, channel 2; with 97
    // columns, column 56 of row 2.
    const size_t pixel = at / 4;
    std::printf("[ golden ] %s: largest difference %.6f (pixel %zu,%zu channel %zu), %zu of %zu samples differ\n",
                c.name, largest, pixel % frame.width, pixel / frame.width, at % 4, differing,
                expected.size());
    RecordProperty("largest_difference", std::to_string(largest));
    // The tolerance applies to the single worst sample, not to an average, so one wrong edge pixel
    // is enough to fail.
    EXPECT_LE(largest, kTolerance) << "pixel " << pixel % frame.width << "," << pixel / frame.width
                                   << " channel " << at % 4 << ": " << actual[at] << " vs "
                                   << expected[at];
    // The picture is neither flat nor all clipped: the comparison covers real work.
    float low = 1.0f;
    float high = 0.0f;
    for (size_t i = 0; i < expected.size(); ++i) {
        // Alpha is skipped because a constant alpha of 1 beside black colours would look like a
        // full range.
        if (i % 4 == 3) continue;  // alpha
        low = std::min(low, expected[i]);
        high = std::max(high, expected[i]);
    }
    // Measuring the reference is enough, since the shipped picture was just held to within the
    // tolerance of it.
    EXPECT_GT(high - low, 0.5f);
}

std::string caseName(const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; }

// Four looks for each of the two shaders. Within a shader every look uses a different Bayer
// pattern, so all four patterns are covered, and the same look gets another pattern in the other
// shader. The default look keeps ISPParams' 6500 K against the frame's 5600 K, so it also
// exercises the white balance shift.
INSTANTIATE_TEST_SUITE_P(
    BothShaders, IspShaderGoldenTest,
    ::testing::Values(
        GoldenCase{"Adaptive3x3_DefaultLook", "isp_adaptive_3x3.frag", BayerPattern::RGGB,
                   ISPParams{}},
        GoldenCase{"Adaptive3x3_PowerCurveAndContrast", "isp_adaptive_3x3.frag", BayerPattern::GRBG,
                   look(0.6f, 2.5f, 0.0f, 35.0f, 0.0f)},
        GoldenCase{"Adaptive3x3_LightnessAndSaturation", "isp_adaptive_3x3.frag", BayerPattern::BGGR,
                   look(-0.5f, 2.2f, -40.0f, 0.0f, 60.0f, 4300, 5.0f)},
        GoldenCase{"Adaptive3x3_AllLookControls", "isp_adaptive_3x3.frag", BayerPattern::GBRG,
                   look(1.3f, 2.3f, 70.0f, -60.0f, -30.0f, 7200, -8.0f)},
        GoldenCase{"Amaze_DefaultLook", "isp_amaze.frag", BayerPattern::GBRG, ISPParams{}},
        GoldenCase{"Amaze_PowerCurveAndContrast", "isp_amaze.frag", BayerPattern::BGGR,
                   look(0.6f, 2.5f, 0.0f, 35.0f, 0.0f)},
        GoldenCase{"Amaze_LightnessAndSaturation", "isp_amaze.frag", BayerPattern::RGGB,
                   look(-0.5f, 2.2f, -40.0f, 0.0f, 60.0f, 4300, 5.0f)},
        GoldenCase{"Amaze_AllLookControls", "isp_amaze.frag", BayerPattern::GRBG,
                   look(1.3f, 2.3f, 70.0f, -60.0f, -30.0f, 7200, -8.0f)}),
    caseName);

}  // namespace
}  // namespace quorvex::core
