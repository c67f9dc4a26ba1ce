// processSmallMosaic develops one quad of a reduced mosaic per pixel: a field of identical quads
// comes out as the full development shows that field, whatever the Bayer pattern and whatever the
// scale the reduced mosaic stores its levels at.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/isp/raw_isp_processor_gl.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/picture_compare.h"
#include "tests/core/isp/shader_files.h"

namespace quorvex::core {
namespace {

// A frame of identical quads holding `quad` (tap order) above `scale` times the usual levels.
RawFrame quadField(int width, int height, BayerPattern pattern, const int quad[4], int scale) {
    RawFrame frame;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    frame.stride = frame.width;
    frame.metadata.bayerPattern = pattern;
    for (int t = 0; t < 4; ++t) frame.metadata.blackLevel[t] = 32.0f * scale;
    frame.metadata.whiteLevel = 1023.0f * scale;
    frame.data = std::make_shared<SampleBuffer>(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            (*frame.data)[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>(quad[(x & 1) + 2 * (y & 1)] * scale);
        }
    }
    return frame;
}

TEST(SmallMosaicDevelop, AQuadFieldDevelopsAsTheFullDevelopmentOfThatField) {
    test::EglTestContext gl;
    ASSERT_TRUE(gl.open()) << gl.error();
    auto isp = std::make_unique<RawISPProcessorGL>();
    isp->setPBOMode(RawISPProcessorGL::ORPHAN);
    isp->setProvidedShaderSources(test::shaderFile("display.vert"), test::ispCandidates());
    ASSERT_TRUE(isp->initialize(32, 24));
    // A neutral grey and a strong colour, its red and blue on the pattern's taps.
    const int grey[4] = {300, 300, 300, 300};
    struct Layout {
        BayerPattern pattern;
        int redTap, blueTap;
    };
    for (const Layout& layout : {Layout{BayerPattern::GRBG, 1, 2}, Layout{BayerPattern::RGGB, 0, 3},
                                 Layout{BayerPattern::BGGR, 3, 0}}) {
        const BayerPattern pattern = layout.pattern;
        int colour[4] = {400, 400, 400, 400};
        colour[layout.redTap] = 150;
        colour[layout.blueTap] = 800;
        for (const int* quad : {grey, static_cast<const int*>(colour)}) {
            SCOPED_TRACE(static_cast<int>(pattern));
            isp->process(quadField(32, 24, pattern, quad, 1));
            const test::Picture full = test::readTexture(isp->getOutputTexture(), 32, 24);
            const unsigned small = isp->processSmallMosaic(quadField(12, 8, pattern, quad, 64), 1);
            ASSERT_NE(small, 0u);
            const test::Picture reduced = test::readTexture(small, 6, 4);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 6; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        // One half-float step of developed values near 1.
                        ASSERT_NEAR(reduced.at(x, y, c), full.at(16, 12, c), 0.001) << x << "," << y << " " << c;
                    }
                }
            }
        }
    }
    // The full output is stale after a reduced development.
    EXPECT_EQ(isp->getOutputTexture(), 0u);
    EXPECT_EQ(isp->processSmallMosaic(quadField(13, 8, BayerPattern::GRBG, grey, 64), 0), 0u);
    EXPECT_EQ(isp->processSmallMosaic(quadField(64, 8, BayerPattern::GRBG, grey, 64), 0), 0u);
}

}  // namespace
}  // namespace quorvex::core
