// The GPU YUV converter against the layouts the encoders read, and the export scaling pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/encoder/rgb_frame.h"
#include "core/gpu/gl_entry_points.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/isp/yuv_converter_gl.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/shader_files.h"
#include "tests/core/isp/yuv_layout_decode.h"

namespace quorvex::core {
namespace {

// Each pixel takes four consecutive floats, rows are packed without padding, and at() returns a
// pointer to the red value. In a 16-pixel-wide image at(3, 2) points at element (2 x 16 + 3) x 4 =
// 140. Coordinates are not checked, so callers must stay inside the image.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<float> rgba;  // row 0 first
    const float* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Every fourth float is alpha and stays at 1. The colour range stops short of 0 and 1, so the
// expected codes keep clear of the ends of the studio range: at 8 bits, luma lies between 16 + 219
// x 0.05 = 26.95 and 16 + 219 x 0.95 = 224.05, and clamping cannot hide an error.
RgbImage randomImage(int width, int height, unsigned seed) {
    RgbImage image{width, height, std::vector<float>(static_cast<size_t>(width) * height * 4)};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(0.05f, 0.95f);
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = (i % 4 == 3) ? 1.0f : level(random);
    return image;
}

// The value goes into alpha as well, so the black image has alpha 0.
RgbImage uniformImage(int width, int height, float value) {
    RgbImage image{width, height, std::vector<float>(static_cast<size_t>(width) * height * 4, value)};
    return image;
}

class YuvConversionTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no GL call in a test runs
    // without a context.
    void SetUp() override { ASSERT_TRUE(gl_.open()) << gl_.error(); }

    // Runs the converter over `image` and returns the packed bytes, row 0 first.
    std::vector<uint8_t> convert(const RgbImage& image, GpuYuvFormat format, int bitDepth,
                                 bool msbAligned) {
        unsigned input = 0;
        QV_glGenTextures(1, &input);
        QV_glBindTexture(GL_TEXTURE_2D, input);
        // With linear filtering, one fetch midway between two rows returns their mean, which is
        // what the tests expect of vertically halved chroma. The minifying filter must be set in
        // any case: GL's default needs mipmaps, and this texture has level 0 only.
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        QV_glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        QV_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, image.width, image.height, 0, GL_RGBA,
                        GL_FLOAT, image.rgba.data());

        // The texture size, the pixel format, the read-back and the buffer length are all taken
        // from this one description, so they cannot disagree.
        const GpuYuvInfo info = getGpuYuvInfo(format, image.width, image.height);
        unsigned packed = 0;
        QV_glGenTextures(1, &packed);
        QV_glBindTexture(GL_TEXTURE_2D, packed);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        QV_glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        QV_glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info.internalFormat),
                        info.textureWidth, info.textureHeight, 0, info.format, info.type, nullptr);
        QV_glBindTexture(GL_TEXTURE_2D, 0);
        unsigned framebuffer = 0;
        QV_glGenFramebuffers(1, &framebuffer);
        QV_glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        QV_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, packed, 0);

        // The filler makes bytes that the read-back never writes stand out. An untouched 16-bit
        // word reads 0xABAB = 43947, far above any 10-bit code, where a zero fill could pass for a
        // dark sample.
        std::vector<uint8_t> bytes(info.bytes, 0xAB);
        {
            // The inner scope destroys the converter while the context is current and before the
            // error check at the end, so GL errors raised by its clean-up are caught too.
            YuvConverterGL converter;
            EXPECT_TRUE(converter.initialize(image.width, image.height, format));
            // This has to follow initialize(), which sets the bit depth from the layout.
            converter.setParams(bitDepth, msbAligned);
            // The viewport counts texels of the packed texture, not image pixels, because one
            // texel can carry several samples.
            QV_glViewport(0, 0, info.textureWidth, info.textureHeight);
            converter.convert(input);
            // With GL's default pack alignment of 4, rows whose byte length is no multiple of 4
            // would be padded, which would shift later rows and write past the end of the buffer.
            QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
            QV_glReadBuffer(GL_COLOR_ATTACHMENT0);
            QV_glReadPixels(0, 0, info.textureWidth, info.textureHeight, info.format, info.type,
                            bytes.data());
        }
        QV_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        QV_glDeleteFramebuffers(1, &framebuffer);
        QV_glDeleteTextures(1, &packed);
        QV_glDeleteTextures(1, &input);
        // GL keeps an error flag until it is read, so this one check covers all the calls above.
        // It is an EXPECT because googletest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_EQ(QV_glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return bytes;
    }

    test::EglTestContext gl_;
};

// The size comes last and has defaults, so most cases name only the layout, its alignment and its
// chroma siting. The siting is stated here by hand as the expectation and must agree with the
// chroma plane size that decodeYuvLayout() works out.
struct LayoutCase {
    GpuYuvFormat format;
    bool msbAligned;
    int horizontalStep;  // source pixels per chroma sample
    bool verticalPairs;  // chroma rows average two source rows
    int width = 16;
    int height = 8;
};

// googletest finds this overload by argument-dependent lookup and uses it in failure messages
// instead of dumping the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << "layout " << c.format << " " << c.width << "x" << c.height << (c.msbAligned ? " msb" : "");
}

// The table is indexed by the enum's value, so its order must follow GpuYuvFormat. googletest
// needs unique names, which is why alignment and size are part of them: the two P010 cases become
// P010_Msb_16x8 and P010_16x8.
std::string layoutCaseName(const ::testing::TestParamInfo<LayoutCase>& info) {
    static const char* const kNames[] = {"NV12", "YUV420P", "P210", "YUV422P10",
                                         "P010", "P410", "YUV420P10", "YUV444P10"};
    return std::string(kNames[info.param.format]) + (info.param.msbAligned ? "_Msb" : "") + "_" +
           std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// WithParamInterface is mixed in rather than TestWithParam, which would bring a second
// ::testing::Test base beside the fixture's.
class YuvLayoutTest : public YuvConversionTest, public ::testing::WithParamInterface<LayoutCase> {};

// The GPU's bytes are split into planes on the CPU and each sample is compared with the unrounded
// code computed from the source pixels. Random pixels make a swapped, shifted or mirrored sample
// show up as a mismatch at a reported position.
TEST_P(YuvLayoutTest, EverySampleMatchesTheStudioRangeConversionAtItsSite) {
    const LayoutCase& c = GetParam();
    const int w = c.width, h = c.height;
    const int depth = isGpuYuvTenBit(c.format) ? 10 : 8;
    const RgbImage image = randomImage(w, h, 7u + static_cast<unsigned>(c.format));
    const std::vector<uint8_t> bytes = convert(image, c.format, depth, c.msbAligned);
    ASSERT_EQ(bytes.size(), getGpuYuvInfo(c.format, w, h).bytes);
    const test::YuvPlanes planes = test::decodeYuvLayout(c.format, bytes.data(), w, h, c.msbAligned);

    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float* p = image.at(x, y);
            const double expected = test::expectedYuv(p[0], p[1], p[2], depth).y;
            // Rounding to an integer code accounts for up to 0.5 and the rest allows for shader
            // precision: the limit is 0.59 at 8 bits and 0.61 at 10 bits.
            ASSERT_NEAR(planes.lumaAt(x, y), expected, 0.51 + 0.01 * depth)
                << "luma at " << x << "," << y;
        }
    }
    for (int cy = 0; cy < planes.chromaHeight; ++cy) {
        for (int cx = 0; cx < planes.chromaWidth; ++cx) {
            // Horizontally halved chroma is sited on the left pixel of each pair and takes nothing
            // from the right one: with a step of 2, sample cx = 3 comes from column 6 alone.
            const int x = cx * c.horizontalStep;
            double rgb[3];
            for (int k = 0; k < 3; ++k) {
                // Vertically halved chroma sits between its two rows, so cy = 1 is the mean of
                // rows 2 and 3. The other layouts have one chroma row for each luma row.
                rgb[k] = c.verticalPairs ? 0.5 * (image.at(x, 2 * cy)[k] + image.at(x, 2 * cy + 1)[k])
                                         : image.at(x, cy)[k];
            }
            const test::YuvCodes expected = test::expectedYuv(rgb[0], rgb[1], rgb[2], depth);
            // Linear filtering of the two rows adds a little rounding of its own.
            const double tolerance = c.verticalPairs ? 1.1 : 0.6;
            ASSERT_NEAR(planes.cbAt(cx, cy), expected.cb, tolerance) << "Cb at " << cx << "," << cy;
            ASSERT_NEAR(planes.crAt(cx, cy), expected.cr, tolerance) << "Cr at " << cx << "," << cy;
        }
    }
}

// P010 is run with both alignments because the caller may choose either. The odd sizes make planes
// start inside a row: YUV420P at 20x6 has 120 luma samples and 3 x 10 = 30 of Cb, so Cr starts at
// sample 150, halfway along a 20-sample row.
INSTANTIATE_TEST_SUITE_P(
    Layouts, YuvLayoutTest,
    ::testing::Values(LayoutCase{kGpuYuvNV12, false, 2, true},
                      LayoutCase{kGpuYuvYUV420P, false, 2, true},
                      LayoutCase{kGpuYuvP210, true, 2, false},
                      LayoutCase{kGpuYuvYUV422P10, false, 2, false},
                      LayoutCase{kGpuYuvP010, true, 2, true},
                      LayoutCase{kGpuYuvP010, false, 2, true},
                      LayoutCase{kGpuYuvP410, true, 1, false},
                      LayoutCase{kGpuYuvYUV420P10, false, 2, true},
                      LayoutCase{kGpuYuvYUV444P10, false, 1, false},
                      // Planar layouts at sizes whose chroma rows do not pair up in texel rows.
                      LayoutCase{kGpuYuvYUV420P, false, 2, true, 20, 6},
                      LayoutCase{kGpuYuvYUV422P10, false, 2, false, 14, 4},
                      LayoutCase{kGpuYuvYUV420P10, false, 2, true, 14, 6},
                      LayoutCase{kGpuYuvYUV444P10, false, 1, false, 10, 3}),
    layoutCaseName);

TEST_F(YuvConversionTest, WhiteAndBlackLumaCodes) {
    const RgbImage white = uniformImage(8, 4, 1.0f);
    const RgbImage black = uniformImage(8, 4, 0.0f);
    // Joins the first two bytes low byte first. They hold the luma sample of the top left pixel in
    // all the 16-bit layouts used here.
    auto firstWord = [](const std::vector<uint8_t>& bytes) {
        return static_cast<int>(bytes[0] | (bytes[1] << 8));
    };
    // White at 10 bits is 4 x (16 + 219) = 940. The aligned form shifts it up by 6 bits, so the
    // bytes are 0x00 and 0xEB.
    EXPECT_EQ(firstWord(convert(white, kGpuYuvP010, 10, true)), 60160);  // 940 x 64
    EXPECT_EQ(firstWord(convert(white, kGpuYuvP010, 10, false)), 940);
    EXPECT_EQ(firstWord(convert(white, kGpuYuvYUV420P10, 10, false)), 940);
    // The planar software-encoder layouts stay low-bit whatever the caller says.
    EXPECT_EQ(firstWord(convert(white, kGpuYuvYUV444P10, 10, true)), 940);
    // Black at 10 bits is 4 x 16 = 64, and the shift by 6 bits multiplies it by 64 again, giving
    // 4096.
    EXPECT_EQ(firstWord(convert(black, kGpuYuvP410, 10, true)), 64 * 64);
    EXPECT_EQ(convert(white, kGpuYuvNV12, 8, false)[0], 235);
    EXPECT_EQ(convert(black, kGpuYuvYUV420P, 8, false)[0], 16);
}

// Tries a value on each side of the valid range: the count, which is one past the last layout, and
// -1. After the failed initialize() the converter must still accept a convert() call.
TEST_F(YuvConversionTest, UnknownLayoutHasNoProgram) {
    YuvConverterGL converter;
    EXPECT_FALSE(converter.initialize(8, 4, static_cast<GpuYuvFormat>(kGpuYuvFormatCount)));
    EXPECT_FALSE(converter.hasProgram());
    converter.convert(0);  // draws nothing
    EXPECT_TRUE(YuvConverterGL::fragmentSource(static_cast<GpuYuvFormat>(-1)).empty());
}

// The same object is initialised twice, so a depth left over from the 8-bit layout would show up
// in the second check.
TEST_F(YuvConversionTest, ConverterDepthFollowsTheLayout) {
    YuvConverterGL converter;
    ASSERT_TRUE(converter.initialize(8, 4, kGpuYuvNV12));
    EXPECT_EQ(converter.bitDepth(), 8);
    ASSERT_TRUE(converter.initialize(8, 4, kGpuYuvYUV420P10));
    EXPECT_EQ(converter.bitDepth(), 10);
    EXPECT_FALSE(converter.msbAligned());
}

// --- Export scaling, developed through the whole ISP

RawFrame whiteFrame(int width, int height) {
    // All samples equal the white level, with black level 0 and unit gains, so the four Bayer
    // sites carry the same full level. Differences across the developed picture then come from the
    // export transform.
    RawFrame frame;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    // The stride counts samples, not bytes, and equals the width because the rows have no padding.
    frame.stride = static_cast<uint32_t>(width);
    frame.metadata.bayerPattern = BayerPattern::RGGB;
    for (int i = 0; i < 4; ++i) {
        frame.metadata.blackLevel[i] = 0.0f;
        frame.metadata.wbGains[i] = 1.0f;
    }
    frame.metadata.whiteLevel = 1023.0f;
    frame.metadata.colorTemperature = 6500;
    frame.data = std::make_shared<SampleBuffer>(static_cast<size_t>(width) * height, 1023);
    return frame;
}

// The processor is returned before initialize(), so that each test can first choose its layout and
// export transform.
std::unique_ptr<RawISPProcessorGL> makeExportIsp() {
    auto isp = std::make_unique<RawISPProcessorGL>();
    isp->setPBOMode(RawISPProcessorGL::ORPHAN);
    isp->setProvidedShaderSources(test::shaderFile("display.vert"), test::ispCandidates());
    return isp;
}

// Luma plane (10-bit codes) of the last processed frame, read from the ISP's own read-back.
std::vector<int> developedLuma(RawISPProcessorGL& isp) {
    // The RGB frame is only there to satisfy the call, as the YUV bytes are taken from the pool.
    // flush() has to come before the pool is looked at, since it completes the pending read-back.
    RGBFrame unused;
    EXPECT_TRUE(isp.readPixels(unused));
    auto pool = isp.bufferPool();
    EXPECT_TRUE(isp.flush());
    // Without a worker the completed frame went straight back to the pool.
    std::lock_guard<std::mutex> lock(pool->mutex);
    // An empty result fails the caller's size check, which stops the test before it indexes into
    // the plane.
    if (pool->buffers.empty()) return {};
    const std::vector<uint8_t>& bytes = *pool->buffers.back();
    // The layout and low-bit alignment are fixed here, so callers must configure the processor the
    // same way. The size is the output's, after scaling.
    const test::YuvPlanes planes = test::decodeYuvLayout(
        kGpuYuvYUV444P10, bytes.data(), isp.outputWidth(), isp.outputHeight(), false);
    return planes.y;
}

// These rule tests open no GL context, so constructing the processor and setting or querying the
// transform must work without one.
TEST(ExportTransformRules, EnabledOnlyWhenSizeOrAspectDiffers) {
    RawISPProcessorGL isp;
    isp.setExportTransform(64, 36, 64, 36, 0.0, emFitRule::Fit);
    EXPECT_FALSE(isp.exportTransformEnabled());
    // The sizes are equal, but the requested aspect of 2.0 differs from 64 / 36 = 1.78, and that
    // is enough to enable the pass.
    isp.setExportTransform(64, 36, 64, 36, 2.0, emFitRule::Fit);
    EXPECT_TRUE(isp.exportTransformEnabled());
    // An output width of 0 turns the transform off even though the aspect differs.
    isp.setExportTransform(64, 36, 0, 36, 2.0, emFitRule::Fit);
    EXPECT_FALSE(isp.exportTransformEnabled());
}

// The scale is the size of the picture's quad relative to the output. For aspect 2.0 into 32 / 18
// = 1.7778, Fit shrinks the height to 1.7778 / 2 = 0.8889, Crop widens the quad to 2 / 1.7778 =
// 1.125, and Fill stretches to exactly 1 by 1.
TEST(ExportTransformRules, FitFillAndCropQuads) {
    RawISPProcessorGL isp;
    struct Case {
        emFitRule rule;
        float sx, sy;
    } cases[] = {{emFitRule::Fit, 1.0f, 0.8889f},
                 {emFitRule::Crop, 1.125f, 1.0f},
                 {emFitRule::Fill, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        // Source aspect 2.0 into 16:9.
        isp.setExportTransform(64, 32, 32, 18, 2.0, c.rule);
        const auto [sx, sy] = isp.exportTransformScale();
        EXPECT_NEAR(sx, c.sx, 1e-4) << static_cast<int>(c.rule);
        EXPECT_NEAR(sy, c.sy, 1e-4) << static_cast<int>(c.rule);
    }
    // Taller source than output: Fit pillarboxes, Crop cuts top and bottom.
    isp.setExportTransform(32, 32, 32, 16, 1.0, emFitRule::Fit);
    // Source aspect 1 into output aspect 2: Fit uses 1 / 2 of the width, and Crop below makes the
    // quad 2 / 1 times as high.
    EXPECT_NEAR(isp.exportTransformScale()[0], 0.5f, 1e-6);
    isp.setExportTransform(32, 32, 32, 16, 1.0, emFitRule::Crop);
    EXPECT_NEAR(isp.exportTransformScale()[1], 2.0f, 1e-6);
}

// Develops a white frame under each rule and probes single luma samples at the centre and edges to
// see where the picture ends.
TEST_F(YuvConversionTest, FitLetterboxesWhileCropAndFillCoverTheOutput) {
    const int w = 32, h = 18;
    for (emFitRule rule : {emFitRule::Fit, emFitRule::Crop, emFitRule::Fill}) {
        auto isp = makeExportIsp();
        isp->setUseYuvReadback(true);
        isp->setYuvFormat(kGpuYuvYUV444P10);
        isp->setYuvParams(10, false);
        isp->setExportTransform(64, 32, w, h, 2.0, rule);
        ASSERT_TRUE(isp->initialize(64, 32)) << isp->lastError();
        EXPECT_EQ(isp->outputWidth(), w);
        EXPECT_EQ(isp->outputHeight(), h);
        isp->process(whiteFrame(64, 32));
        const std::vector<int> luma = developedLuma(*isp);
        ASSERT_EQ(luma.size(), static_cast<size_t>(w * h));
        const int centre = luma[static_cast<size_t>(h / 2) * w + w / 2];
        // The exact white code depends on the whole development, so this only tells picture from
        // black, which is 64. The edges are then compared with the centre itself.
        EXPECT_GT(centre, 500) << "rule " << static_cast<int>(rule);
        const int top = luma[static_cast<size_t>(w / 2)];
        const int bottom = luma[static_cast<size_t>(h - 1) * w + w / 2];
        const int left = luma[static_cast<size_t>(h / 2) * w];
        if (rule == emFitRule::Fit) {
            // 18 x 0.8889 = 16 picture rows: one black row at the top and one at the bottom.
            EXPECT_EQ(top, 64);
            EXPECT_EQ(bottom, 64);
            // The second row already holds picture, so the bar is no thicker than one row.
            EXPECT_EQ(luma[static_cast<size_t>(1) * w + w / 2], centre);
        } else {
            EXPECT_EQ(top, centre) << "rule " << static_cast<int>(rule);
            EXPECT_EQ(bottom, centre);
        }
        // None of the rules narrows the picture for this wide source, so the left edge is covered
        // in each case.
        EXPECT_EQ(left, centre) << "rule " << static_cast<int>(rule);
    }
}

// setYuvFormat() reports nothing back, so a bad layout has to surface as a failed initialize().
TEST_F(YuvConversionTest, UnknownLayoutFailsIspInitialisation) {
    auto isp = makeExportIsp();
    isp->setUseYuvReadback(true);
    isp->setYuvFormat(static_cast<GpuYuvFormat>(kGpuYuvFormatCount));
    EXPECT_FALSE(isp->initialize(16, 8));
}

// An NV12 texel holds four luma samples, so a 30-sample row would need 7.5 texels. P010 holds two
// per texel and needs 15.
TEST_F(YuvConversionTest, OutputSizeTheLayoutCannotHoldFailsIspInitialisation) {
    auto isp = makeExportIsp();
    isp->setUseYuvReadback(true);
    isp->setYuvFormat(kGpuYuvNV12);
    isp->setExportTransform(32, 16, 30, 16, 0.0, emFitRule::Fit);  // 30 is no multiple of 4
    EXPECT_FALSE(isp->initialize(32, 16));
    // The 0 in the message is the enum value of NV12, so renumbering the layouts changes this
    // text.
    EXPECT_NE(isp->lastError().find("cannot be packed in YUV layout 0"), std::string::npos);
    // The same processor is initialised again with its transform kept, so a failed attempt must
    // leave it usable.
    isp->setYuvFormat(kGpuYuvP010);  // two samples per texel: 30 fits
    EXPECT_TRUE(isp->initialize(32, 16)) << isp->lastError();
}

}  // namespace
}  // namespace quorvex::core
