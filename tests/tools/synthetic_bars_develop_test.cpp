// The synthesiser's bars developed by our ISP on EGL, through the clip encoder and the real
// decoder: for every Bayer layout and as-shot neutral the bars keep their hues and the grey ramp
// stays neutral.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/decoder/decoder_factory.h"
#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/shader_files.h"
#include "tests/support/clip_synth.h"
#include "tests/support/colour_bars_check.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace quorvex;

// The clip header, the ISP and the readback buffer all take their size from these two, so they
// cannot drift apart.
constexpr int kWidth = 256;
constexpr int kHeight = 96;

// One layout and neutral to write into the clip header. The name becomes part of the test's name,
// so it must be unique and use only letters and digits.
struct BarsCase {
    const char* name;
    uint8_t cfaPhase;
    std::array<float, 3> neutral;
};

class SyntheticBarsDevelop : public ::testing::TestWithParam<BarsCase> {};

TEST_P(SyntheticBarsDevelop, BarsKeepTheirHuesAndTheRampStaysNeutral) {
    // Declared first so that it is destroyed last: the ISP further down is destroyed while the
    // context object still exists.
    test::EglTestContext gl;
    ASSERT_TRUE(gl.open()) << gl.error();
    test::TempDir dir;
    const std::string clip = (dir / "bars.qvxc").string();
    CINEMADNG_HEADER header = test::syntheticClipHeader(kWidth, kHeight);
    // Both fields are set before the clip is written, so the test learns about layout and neutral
    // only through what the decoder reads back from the file.
    header.cfaPhase = GetParam().cfaPhase;
    for (int c = 0; c < 3; ++c) header.asShotNeutral[c] = GetParam().neutral[c];
    ASSERT_FALSE(test::writeSyntheticClip(clip, header, 1, test::SyntheticPattern::Bars).empty());

    auto decoder = core::CreateDecoderForSource(clip);
    ASSERT_TRUE(decoder && decoder->open(clip));
    core::RawFrame frame;
    ASSERT_TRUE(decoder->decodeNextFrame(frame));

    // As the exporters develop a clip: its own colour temperature, no look adjustments.
    core::RawISPProcessorGL isp;
    isp.setPBOMode(core::RawISPProcessorGL::ORPHAN);
    isp.setProvidedShaderSources(test::shaderFile("display.vert"), test::ispCandidates());
    ASSERT_TRUE(isp.initialize(kWidth, kHeight)) << isp.lastError();
    core::ISPParams params;
    params.whiteBalance = static_cast<int32_t>(frame.metadata.colorTemperature);
    isp.setParams(params);
    isp.process(frame);
    ASSERT_NE(isp.getOutputTexture(), 0u);
    // glGetTexImage fills the whole texture without knowing the buffer's length, so this must hold
    // four floats for each pixel: 256 x 96 x 4 = 98304.
    std::vector<float> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    using namespace core;  // the GL entry points
    QV_glBindTexture(GL_TEXTURE_2D, isp.getOutputTexture());
    QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    QV_glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    QV_glBindTexture(GL_TEXTURE_2D, 0);

    // Gives the checker one pixel, leaving out alpha. Rows follow each other without padding, so x
    // = 2, y = 1 starts at (256 + 2) x 4 = 1032.
    const auto pixel = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
        return test::DisplayRgb{pixels[at], pixels[at + 1], pixels[at + 2]};
    };
    // The checker returns text, and an empty string means a pass; otherwise that text appears in
    // the failure message.
    EXPECT_EQ(test::CheckDevelopedBars(pixel, kWidth, kHeight), "");
}

// The first four cases share one neutral and differ only in layout, while the last returns to
// phase 0 with another neutral. A failure in one case therefore tells whether layout or white
// balance is involved.
INSTANTIATE_TEST_SUITE_P(LayoutsAndNeutrals, SyntheticBarsDevelop,
                         ::testing::Values(BarsCase{"GRBG", 0, {0.334881f, 1.0f, 0.548187f}},
                                           BarsCase{"RGGB", 1, {0.334881f, 1.0f, 0.548187f}},
                                           BarsCase{"BGGR", 2, {0.334881f, 1.0f, 0.548187f}},
                                           BarsCase{"GBRG", 3, {0.334881f, 1.0f, 0.548187f}},
                                           BarsCase{"WarmNeutral", 0, {0.62f, 1.0f, 0.41f}}),
                         [](const ::testing::TestParamInfo<BarsCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
