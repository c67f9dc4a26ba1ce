/*
 * Tests the GL raw developer by rendering small synthetic Bayer frames and comparing the texture
 * with a CPU model of the shader arithmetic. Frames are built from flat patches with neutral
 * metadata, so that demosaicing is exact and the expected colour of a patch can be computed from
 * its RGB alone. The fixture opens a GL context per test and hands out an uninitialised processor,
 * which must be initialised before it can process a frame and be read back. Other tests check
 * state and log lines: resizing, refused frames, shader candidates, a second thread's context and
 * reset.
 */
#include "core/isp/raw_isp_processor_gl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/gpu/egl_offscreen_context.h"
#include "core/gpu/gl_entry_points.h"
#include "core/isp/gpu_isp_strategy.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/isp/shader_files.h"

namespace quorvex::core {
namespace {

using Rgb = std::array<float, 3>;

// RGBA16F holds about three decimal digits.
constexpr float kTolerance = 0.003f;

// Zero black levels and unit gains make a raw sample equal to its camera RGB value, which is why
// expectedDisplay has no term for black level or white balance.
ImageMetadata neutralMetadata(BayerPattern pattern) {
    ImageMetadata meta;
    meta.bayerPattern = pattern;
    for (int i = 0; i < 4; ++i) {
        meta.blackLevel[i] = 0.0f;
        meta.wbGains[i] = 1.0f;
    }
    meta.whiteLevel = 1023.0f;
    meta.colorTemperature = 6500;
    return meta;
}

// A frame of four quadrant patches (top-left, top-right, bottom-left, bottom-right), each sample
// holding its patch's value for the colour of its CFA site.
RawFrame patchFrame(BayerPattern pattern, int width, int height, const std::array<Rgb, 4>& patches,
                    int stride = 0) {
    // A stride of 0, or one not above the width, gives tightly packed rows. The frame still
    // carries the stride as passed, so most tests also exercise the ISP's reading of 0 as "no
    // padding".
    const int rowLength = stride > width ? stride : width;
    RawFrame frame;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    frame.stride = static_cast<uint32_t>(stride);
    frame.metadata = neutralMetadata(pattern);
    // The loop overwrites the visible samples, so the fill value remains only in the padding. It
    // is far above the white level and would show at once if padding were developed.
    frame.data = std::make_shared<SampleBuffer>(static_cast<size_t>(rowLength) * height, 0xBEEF);
    // Gives the place of red in the 2x2 cell, counted as x + 2 * y. Blue is diagonally opposite,
    // at 3 - red: red at 1 puts blue at 2, and the other two places are green.
    const int red = GPUISPStrategy::getBayerPatternIndex(pattern);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb& patch = patches[(x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0)];
            const int tap = (x & 1) + 2 * (y & 1);
            const float value = tap == red ? patch[0] : (tap == 3 - red ? patch[2] : patch[1]);
            (*frame.data)[static_cast<size_t>(y) * rowLength + x] = static_cast<uint16_t>(value);
        }
    }
    return frame;
}

// All sites hold the same value, so the pattern passed here does not affect the samples.
RawFrame uniformFrame(int width, int height, float value) {
    return patchFrame(BayerPattern::RGGB, width, height,
                      {Rgb{value, value, value}, Rgb{value, value, value},
                       Rgb{value, value, value}, Rgb{value, value, value}});
}

// Cubic step: 0 up to e0, 1 from e1 on, flat at both ends. The repairs below use it as a soft
// gate; smooth(0.40, 0.80, 0.60) is 0.5.
double smooth(double e0, double e1, double x) {
    const double u = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

// The two highlight repairs on camera RGB, as the shaders apply them after demosaicing.
void repairHighlights(double rgb[3], double wl, bool enabled) {
    // Works in place through references into rgb, so the second repair sees red and blue as the
    // first one left them; swapping the two would change the result.
    if (!enabled) return;
    double& r = rgb[0];
    double& g = rgb[1];
    double& b = rgb[2];
    // The first repair draws red and blue down towards a bright green. For {900, 520, 900} at
    // white 1023 the brightness gate is 0.074 and the ratio gate 0.83, so red drops by 380 * 0.83
    // * 0.074 * 0.70, about 16, to 884.
    if (g > 0.45 * wl) {
        const double h = smooth(0.45 * wl, 0.80 * wl, g);
        if (r > 1.25 * g) r += (g - r) * smooth(1.25, 1.9, r / g) * h * 0.70;
        if (b > 1.25 * g) b += (g - b) * smooth(1.25, 1.9, b / g) * h * 0.70;
    }
    const double white = std::max(1.0, wl);
    const double peak = std::max({r, g, b}) / white;
    const double floorValue = std::min({r, g, b});
    const double magentaBias = (0.5 * (r + b) - g) / white;
    const double redBias = (r - std::max(g, b)) / white;
    // The three gates are multiplied, so a colour that is dark, nearly grey or leaning to green
    // gets weight 0 and passes unchanged. Either a magenta or a red cast is enough to open the
    // last one.
    const double weight = smooth(0.40, 0.80, peak) * smooth(0.02, 0.14, peak - floorValue / white) *
                          std::max(smooth(0.01, 0.08, magentaBias), smooth(0.02, 0.10, redBias));
    if (weight > 0.0) {
        const double rb = 0.5 * (r + b);
        const double neutral = std::max({g, rb, floorValue});
        // Green can only rise here. Continuing the example, the target for green is 520 + 364 *
        // 0.88 = 840 and the weight is capped at 0.90, so green ends near 808 while red and blue
        // stay at 884.
        const double target[3] = {r + (neutral - r) * 0.55, std::max(g, g + (rb - g) * 0.88),
                                  b + (neutral - b) * 0.45};
        const double t = std::min(0.90, weight);
        for (int c = 0; c < 3; ++c) rgb[c] += (target[c] - rgb[c]) * t;
    }
}

// Tone curve of the lightness control: monotone cubic through (0,0), toe, shoulder, (1,1).
double lightnessCurve(double v, double lightness) {
    // The Hermite segments below cover 0..1 only, so values pushed above 1 by exposure are clamped
    // first.
    v = std::clamp(v, 0.0, 1.0);
    // Scales the control differently for each sign, then moves the two inner knots. Lifting raises
    // their outputs and darkening shifts their inputs to the right. For +60, L is 34.5 and the
    // knots become 0.1 to 0.33 and 0.7 to 0.815; for -45, L is -28.17 and 0.288 maps to 0.1.
    const double L = lightness > 0 ? lightness * 0.575 : lightness * 0.626;
    double toe[2];
    double shoulder[2];
    if (L > 0) {
        toe[0] = 0.1, toe[1] = 0.1 + L / 150.0;
        shoulder[0] = 0.7, shoulder[1] = std::min(1.0, 0.7 + L / 300.0);
    } else {
        toe[0] = std::max(0.0, 0.1 - L / 150.0), toe[1] = 0.1;
        shoulder[0] = 0.7 - L / 300.0, shoulder[1] = 0.7;
    }
    const double xs[4] = {0.0, toe[0], std::min(1.0, shoulder[0]), 1.0};
    const double ys[4] = {0.0, std::clamp(toe[1], 0.0, 1.0), std::clamp(shoulder[1], 0.0, 1.0), 1.0};
    double h[3];
    double d[3];
    for (int i = 0; i < 3; ++i) {
        // The lower bound keeps the slope division finite if two knots fall together.
        h[i] = std::max(xs[i + 1] - xs[i], 0.000001);
        d[i] = (ys[i + 1] - ys[i]) / h[i];
    }
    // Tangents at the knots: the end knots take the slope of their segment, the inner ones the
    // mean of both neighbours.
    double m[4] = {d[0], (d[0] + d[1]) / 2, (d[1] + d[2]) / 2, d[2]};
    for (int i = 1; i <= 2; ++i) {
        // At a turn or next to a flat segment a mean tangent would carry the curve past the knot,
        // so it is set to zero there.
        if (d[i - 1] * d[i] < 0 || std::fabs(d[i - 1]) < 0.000001 || std::fabs(d[i]) < 0.000001) {
            m[i] = 0.0;
        }
    }
    // Picks the segment by its left knot; a value exactly on an inner knot belongs to the segment
    // on its right, and 1.0 stays in the last one.
    const int s = v >= xs[2] ? 2 : (v >= xs[1] ? 1 : 0);
    const double t = (v - xs[s]) / h[s];
    const double t2 = t * t;
    const double t3 = t2 * t;
    // Cubic Hermite form: the outputs at both ends, plus the tangents scaled by the segment length
    // because t runs from 0 to 1 in each segment.
    const double y = (2 * t3 - 3 * t2 + 1) * ys[s] + (t3 - 2 * t2 + t) * h[s] * m[s] +
                     (-2 * t3 + 3 * t2) * ys[s + 1] + (t3 - t2) * h[s] * m[s + 1];
    return std::clamp(y, 0.0, 1.0);
}

// Saturation in HSV with the smoothed hue ramp on the way back.
void saturate(double rgb[3], double saturation) {
    for (int c = 0; c < 3; ++c) rgb[c] = std::clamp(rgb[c], 0.0, 1.0);
    const double value = std::max({rgb[0], rgb[1], rgb[2]});
    const double chroma = value - std::min({rgb[0], rgb[1], rgb[2]});
    double hue = 0.0;
    // Grey has no hue and would divide by zero. Leaving hue at 0 does no harm, since its
    // saturation is 0 as well and the ramp drops out of the result.
    if (chroma > 0) {
        if (value == rgb[0]) {
            // Adding 6 before fmod keeps the hue positive when green is below blue: a quotient of
            // -0.5 becomes 5.5 / 6 instead of a negative hue.
            hue = std::fmod((rgb[1] - rgb[2]) / chroma + 6.0, 6.0) / 6.0;
        } else if (value == rgb[1]) {
            hue = ((rgb[2] - rgb[0]) / chroma + 2.0) / 6.0;
        } else {
            hue = ((rgb[0] - rgb[1]) / chroma + 4.0) / 6.0;
        }
    }
    // The small term makes black give saturation 0 instead of 0 / 0.
    double sat = chroma / (value + 1e-10);
    // The full control range changes the saturation by no more than 35 percent: +70 scales it by
    // 1.245 and -100 by 0.65, so even the lowest setting keeps some colour.
    sat = std::clamp(sat * std::max(0.0, 1.0 + 0.35 * saturation / 100.0), 0.0, 1.0);
    const double offsets[3] = {0.0, 4.0, 2.0};
    for (int c = 0; c < 3; ++c) {
        double ramp = std::clamp(std::fabs(std::fmod(6.0 * hue + offsets[c], 6.0) - 3.0) - 1.0, 0.0, 1.0);
        // The smoothing makes this differ from the plain inverse of HSV: a ramp of 0.25 becomes
        // 0.156. Running saturate with a scale of 1 would therefore still shift mixed colours, so
        // expectedDisplay skips it when the control is zero.
        ramp = ramp * ramp * (3.0 - 2.0 * ramp);
        rgb[c] = value * (1.0 + (ramp - 1.0) * sat);
    }
}

// What the ISP shaders compute for a flat patch of camera RGB (demosaicing is exact there).
Rgb expectedDisplay(const Rgb& camera, float white, const ISPParams& p, bool highlightRepair = true) {
    // The order of the stages matters, since several of them are not linear: repairs on camera
    // RGB, then matrix and white scaling, the magenta net, exposure, transfer curve, lightness,
    // contrast and finally saturation.
    double rgb[3] = {camera[0], camera[1], camera[2]};
    repairHighlights(rgb, white, highlightRepair);
    double linear[3];
    for (int c = 0; c < 3; ++c) {
        double v = 0.0;
        // The matrix is stored row by row in units of 1/4096, which the next line divides out
        // together with the white level. Negative results are cut to 0 before the power functions
        // below could meet them.
        for (int k = 0; k < 3; ++k) v += g_ccm[c * 3 + k] * rgb[k];
        linear[c] = std::max(v / 4096.0, 0.0) / std::max(1.0f, white);
    }
    // Magenta safety net: bright magenta leans towards its luma.
    const double peak = std::max({linear[0], linear[1], linear[2]});
    const double magenta = std::max(0.5 * (linear[0] + linear[2]) - linear[1], 0.0);
    // Judged after the matrix, so it also acts when the camera-side repairs are switched off. Both
    // limits coincide with the lower ends of the two gates, so the pull starts from zero without a
    // jump and reaches 22 percent at most.
    if (peak > 0.45 && magenta > 0.025 * peak) {
        const double w = 0.22 * smooth(0.45, 0.80, peak) * smooth(0.025, 0.13, magenta / peak);
        const double luma = 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
        for (double& v : linear) v += (luma - v) * w;
    }
    Rgb out;
    double display[3];
    for (int c = 0; c < 3; ++c) {
        // Exposure acts on linear light, before the transfer curve, so +1 doubles the linear
        // value. Values above 1 are kept until a later stage or the final clamp cuts them.
        double v = linear[c] * std::exp2(p.exposure);
        const double g = std::max(0.001, static_cast<double>(p.gamma));
        // A gamma strictly within 0.2 of 2.2 selects the sRGB curve instead of a pure power. So
        // 2.3 gives the same picture as 2.2, whereas 2.5 uses the exponent 0.4.
        if (std::fabs(g - 2.2) < 0.2) {
            v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
        } else {
            v = std::pow(v, 1.0 / g);
        }
        if (std::fabs(p.lightness) >= 0.000001) v = lightnessCurve(v, p.lightness);
        if (std::fabs(p.contrast) >= 0.000001) {
            v = std::clamp(v, 0.0, 1.0);
            // The control acts by its square, which makes small settings gentle: 50 gives a gain
            // of 1 + 0.25 * 0.9 = 1.225, 100 gives 1.9 and -100 gives 0.1. Only the pivot keeps
            // its value.
            const double n = std::min(std::fabs(p.contrast) / 100.0, 1.0);
            const double gain = std::max(0.05, 1.0 + (p.contrast > 0 ? 1 : -1) * n * n * 0.9);
            const double pivot = p.contrast > 0 ? 0.62 : 0.60;
            v = (v - pivot) * gain + pivot;
        }
        display[c] = v;
    }
    // Runs after the channel loop because it needs all three display values at once.
    if (std::fabs(p.saturation) >= 0.000001) saturate(display, p.saturation);
    for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(std::clamp(display[c], 0.0, 1.0));
    return out;
}

// Each test gets its own context through SetUp. A processor made in a test body is destroyed
// before gl_, while the context is still there to release its textures.
class RawIspGLTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl_.open()) << gl_.error(); }

    // Returns the processor uninitialised, so that a test can start a log capture first or check
    // what happens before initialize. The fixed ORPHAN mode keeps the message about a missing
    // persistent buffer out of the captured logs.
    std::unique_ptr<RawISPProcessorGL> makeIsp(bool amazeFirst = false) {
        auto isp = std::make_unique<RawISPProcessorGL>();
        isp->setPBOMode(RawISPProcessorGL::ORPHAN);
        isp->setProvidedShaderSources(test::shaderFile("display.vert"),
                                      test::ispCandidates(amazeFirst));
        return isp;
    }

    // The output texture as RGBA floats, row 0 first.
    static std::vector<float> readOutput(const RawISPProcessorGL& isp) {
        const unsigned texture = isp.getOutputTexture();
        // The fill of -1 lies outside the clamped output range, so when there is no texture, a
        // comparison with an expected colour fails instead of passing on leftover zeros.
        std::vector<float> pixels(static_cast<size_t>(isp.sourceWidth()) * isp.sourceHeight() * 4,
                                  -1.0f);
        if (texture == 0) return pixels;
        QV_glBindTexture(GL_TEXTURE_2D, texture);
        QV_glPixelStorei(GL_PACK_ALIGNMENT, 1);
        QV_glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
        QV_glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    }
    static Rgb pixelAt(const std::vector<float>& pixels, int width, int x, int y) {
        const size_t at = (static_cast<size_t>(y) * width + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }
    static void expectNear(const Rgb& actual, const Rgb& expected, const std::string& what,
                           float tolerance = kTolerance) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(actual[c], expected[c], tolerance) << what << " channel " << c;
        }
    }

    test::EglTestContext gl_;
};

struct PhaseCase {
    BayerPattern pattern;
    bool amaze;
};

// Indexes the names by the enum's numeric value, so their order has to follow BayerPattern.
// Underscores join the parts because test names may hold only letters, digits and underscores.
std::string phaseCaseName(const ::testing::TestParamInfo<PhaseCase>& info) {
    static const char* const kNames[] = {"RGGB", "BGGR", "GRBG", "GBRG"};
    return std::string(info.param.amaze ? "Amaze_" : "Adaptive3x3_") +
           kNames[static_cast<int>(info.param.pattern)];
}

class RawIspPhaseTest : public RawIspGLTest, public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(RawIspPhaseTest, ColourPatchesDevelopToTheirRgb) {
    const PhaseCase& c = GetParam();
    const std::array<Rgb, 4> patches = {Rgb{380, 140, 70}, Rgb{90, 300, 120}, Rgb{60, 110, 390},
                                        Rgb{250, 250, 250}};
    // Capturing starts before initialize, because the choice of shader is logged there and not in
    // process.
    test::LogCapture log;
    auto isp = makeIsp(c.amaze);
    ASSERT_TRUE(isp->initialize(32, 32)) << isp->lastError();
    EXPECT_TRUE(log.contains(std::string("[Strategy:Fragment] Using fragment shader:") +
                             (c.amaze ? "isp_amaze.frag" : "isp_adaptive_3x3.frag")));
    isp->process(patchFrame(c.pattern, 32, 32, patches));
    const std::vector<float> out = readOutput(*isp);
    // The middle of each 16 x 16 patch, about eight pixels from the next patch and from the
    // frame's edge, so that demosaicing sees samples of one colour only.
    const int centres[4][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
    const ISPParams defaults;
    for (int q = 0; q < 4; ++q) {
        const Rgb expected = expectedDisplay(patches[q], 1023.0f, defaults);
        // Every site of the 2x2 cell (red, blue and both greens) must give the patch colour.
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                expectNear(pixelAt(out, 32, centres[q][0] + dx, centres[q][1] + dy), expected,
                           "patch " + std::to_string(q));
            }
        }
    }
}

// Runs both demosaicing shaders on all four patterns, eight cases, since an error in locating red
// or blue may show for some patterns only.
INSTANTIATE_TEST_SUITE_P(
    BothShaders, RawIspPhaseTest,
    ::testing::Values(PhaseCase{BayerPattern::RGGB, false}, PhaseCase{BayerPattern::BGGR, false},
                      PhaseCase{BayerPattern::GRBG, false}, PhaseCase{BayerPattern::GBRG, false},
                      PhaseCase{BayerPattern::RGGB, true}, PhaseCase{BayerPattern::BGGR, true},
                      PhaseCase{BayerPattern::GRBG, true}, PhaseCase{BayerPattern::GBRG, true}),
    phaseCaseName);

TEST_F(RawIspGLTest, ExposureContrastAndTransferNumbers) {
    struct Case {
        const char* what;
        ISPParams params;
        float value;
    };
    auto look = [](float exposure, float contrast, float gamma) {
        ISPParams p;
        p.exposure = exposure;
        p.contrast = contrast;
        p.gamma = gamma;
        return p;
    };
    // Values are chosen so that most results stay inside 0..1, where an error remains visible. The
    // last case does the opposite: 400 / 1023 times 8 is about 3.1 and has to clip to 1.
    const Case cases[] = {
        {"defaults", look(0, 0, 2.2f), 200},
        {"exposure +1 doubles linear", look(1, 0, 2.2f), 200},
        {"exposure -2", look(-2, 0, 2.2f), 400},
        {"gamma 2.3 keeps sRGB", look(0, 0, 2.3f), 200},
        {"gamma 2.5 pure power", look(0, 0, 2.5f), 200},
        {"gamma 1 leaves linear", look(0, 0, 1.0f), 400},
        {"contrast 100 gain 1.9 at 0.62", look(0, 100, 2.2f), 300},
        {"contrast -100 gain 0.1 at 0.60", look(0, -100, 2.2f), 100},
        {"contrast 50", look(0, 50, 2.2f), 120},
        {"exposure clips at 1", look(3, 0, 2.2f), 400},
    };
    // One processor serves all cases, so settings of an earlier case that leaked into a later one
    // would fail here.
    auto isp = makeIsp();
    ASSERT_TRUE(isp->initialize(16, 16)) << isp->lastError();
    for (const Case& c : cases) {
        isp->setParams(c.params);
        isp->process(uniformFrame(16, 16, c.value));
        const Rgb expected = expectedDisplay({c.value, c.value, c.value}, 1023.0f, c.params);
        expectNear(pixelAt(readOutput(*isp), 16, 8, 8), expected, c.what);
    }
    // Spot checks of the formulas themselves, independent of the reference above.
    ISPParams linear = look(0, 0, 1.0f);
    // With gamma 1 and no other adjustment the output is the linear value, which can be checked by
    // hand.
    isp->setParams(linear);
    isp->process(uniformFrame(16, 16, 400));
    const Rgb base = pixelAt(readOutput(*isp), 16, 8, 8);
    // Only the green matrix row and the white level are left: 400 * 4095 / 4096 / 1023 is 0.3909.
    EXPECT_NEAR(base[1], 400.0f * 4095.0f / 4096.0f / 1023.0f, 0.0005f);
    linear.exposure = 1.0f;
    isp->setParams(linear);
    isp->process(uniformFrame(16, 16, 400));
    // Doubling gives 0.782, still below 1, so the clamp cannot hide a wrong factor.
    EXPECT_NEAR(pixelAt(readOutput(*isp), 16, 8, 8)[1], 2.0f * base[1], 0.001f);
    // A neutral field stays neutral through the matrix (rows sum to 4098, 4095, 4094).
    EXPECT_NEAR(base[0] / base[1], 4098.0f / 4095.0f, 0.001f);
    EXPECT_NEAR(base[2] / base[1], 4094.0f / 4095.0f, 0.001f);
}

TEST_F(RawIspGLTest, LightnessAndSaturationNumbers) {
    struct Case {
        const char* what;
        float lightness;
        float saturation;
    };
    // The settings are tried singly first and then together, which also checks that lightness
    // comes before saturation.
    const Case cases[] = {{"lightness +60", 60, 0},      {"lightness -45", -45, 0},
                          {"lightness +100", 100, 0},    {"saturation +70", 0, 70},
                          {"saturation -100", 0, -100},  {"lightness and saturation", 30, 40}};
    // Covers a warm, a green, a dark bluish and an almost grey colour, so that different channels
    // lead in the hue computation. All stay below the levels at which the highlight repairs start.
    const std::array<Rgb, 4> patches = {Rgb{300, 200, 100}, Rgb{60, 250, 140}, Rgb{20, 30, 60},
                                        Rgb{350, 350, 340}};
    auto isp = makeIsp();
    ASSERT_TRUE(isp->initialize(32, 32));
    for (const Case& c : cases) {
        ISPParams p;
        p.lightness = c.lightness;
        p.saturation = c.saturation;
        isp->setParams(p);
        // The processor is initialised once and draws a new frame per case; only the look settings
        // change between the runs.
        isp->process(patchFrame(BayerPattern::BGGR, 32, 32, patches));
        const std::vector<float> out = readOutput(*isp);
        const int centres[4][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
        for (int q = 0; q < 4; ++q) {
            expectNear(pixelAt(out, 32, centres[q][0], centres[q][1]),
                       expectedDisplay(patches[q], 1023.0f, p),
                       std::string(c.what) + " patch " + std::to_string(q));
        }
    }
}

TEST_F(RawIspGLTest, ZeroLookAdjustmentsLeaveDisplayValuesAndNonZeroOnesMoveThem) {
    auto isp = makeIsp();
    ASSERT_TRUE(isp->initialize(16, 16));
    // Four equal patches make a uniform coloured frame. uniformFrame would not do, because its
    // grey has no saturation to change.
    const RawFrame frame = patchFrame(BayerPattern::RGGB, 16, 16,
                                      {Rgb{300, 200, 100}, Rgb{300, 200, 100}, Rgb{300, 200, 100},
                                       Rgb{300, 200, 100}});
    isp->process(frame);
    const Rgb base = pixelAt(readOutput(*isp), 16, 8, 8);
    expectNear(base, expectedDisplay({300, 200, 100}, 1023.0f, ISPParams{}), "zero look");

    ISPParams p;
    p.lightness = 60;
    isp->setParams(p);
    isp->process(frame);
    const Rgb lifted = pixelAt(readOutput(*isp), 16, 8, 8);
    // These checks compare outputs with each other instead of with expectedDisplay, so they would
    // still notice a control that has no effect in the shader and in the model alike.
    for (int c = 0; c < 3; ++c) EXPECT_GT(lifted[c], base[c]) << "lightness +60";

    // Starts again from default settings, so that the lightness of the step before does not mix
    // into the saturation check.
    p = ISPParams{};
    p.saturation = 100;
    isp->setParams(p);
    isp->process(frame);
    const Rgb saturated = pixelAt(readOutput(*isp), 16, 8, 8);
    // The gap between red, the strongest channel, and blue, the weakest, serves as the measure of
    // saturation.
    EXPECT_GT(saturated[0] - saturated[2], base[0] - base[2]);
    p.saturation = -100;  // scale 0.65, not grey
    isp->setParams(p);
    isp->process(frame);
    const Rgb muted = pixelAt(readOutput(*isp), 16, 8, 8);
    EXPECT_LT(muted[0] - muted[2], base[0] - base[2]);
    EXPECT_GT(muted[0] - muted[2], 0.0f);
}

TEST_F(RawIspGLTest, ReinitialisationRules) {
    auto isp = makeIsp();
    {
        test::LogCapture log;
        // Width and height differ, so swapping them would show in the logged size.
        ASSERT_TRUE(isp->initialize(16, 8));
        EXPECT_TRUE(log.contains("RawISPProcessorGL: Re-initializing textures... 16x8 YuvFmt=0 YuvReadback=0"));
        EXPECT_TRUE(log.contains("RawISPProcessorGL: created processed texture as GL_RGBA16F"));
        EXPECT_TRUE(log.contains("[ISP] Using integer texture mode (GL_R16UI / GL_RED_INTEGER)"));
        EXPECT_TRUE(log.contains("RawISPProcessorGL: created textures raw="));
        EXPECT_TRUE(log.contains(" useCompat=0"));
        EXPECT_FALSE(log.contains("persistent PBO unavailable"));  // ORPHAN
    }
    {
        test::LogCapture log;
        // Asking again for the current size succeeds without creating the textures anew.
        EXPECT_TRUE(isp->initialize(16, 8));
        EXPECT_FALSE(log.contains("Re-initializing textures"));
    }
    {
        test::LogCapture log;
        // A frame of another size makes process itself rebuild the textures; the caller need not
        // call initialize again.
        isp->process(uniformFrame(24, 12, 200));
        EXPECT_EQ(log.count("Re-initializing textures... 24x12"), 1);
        EXPECT_EQ(isp->sourceWidth(), 24);
        EXPECT_EQ(isp->outputHeight(), 12);
        EXPECT_NE(isp->getOutputTexture(), 0u);
        isp->process(uniformFrame(24, 12, 200));
        // The count stays at 1 after the second frame of that size, so the rebuild happens once
        // per change and not per frame.
        EXPECT_EQ(log.count("Re-initializing textures"), 1);
    }
}

TEST_F(RawIspGLTest, PboModeLogLines) {
    {
        test::LogCapture log;
        RawISPProcessorGL isp;
        isp.setProvidedShaderSources(test::shaderFile("display.vert"), test::ispCandidates());
        // The mode is only a wish: in the test context a persistent buffer is not available, and
        // initialize must still succeed by taking the other upload path.
        isp.setPBOMode(RawISPProcessorGL::PERSISTENT);
        ASSERT_TRUE(isp.initialize(8, 8));
        EXPECT_TRUE(log.contains("RawISPProcessorGL: PBO Mode set to PERSISTENT"));
        EXPECT_TRUE(log.contains("RawISPProcessorGL: persistent PBO unavailable; using orphan+mapRange."));
    }
    {
        test::LogCapture log;
        RawISPProcessorGL isp;
        // A value outside the enum must not be stored as it is. The setter turns it into AUTO and
        // logs that, without shaders or initialize being needed.
        isp.setPBOMode(static_cast<RawISPProcessorGL::PBOMode>(7));
        EXPECT_TRUE(log.contains("RawISPProcessorGL: PBO Mode set to AUTO"));
    }
}

TEST_F(RawIspGLTest, RefusedFramesLogAndLeaveNoValidOutput) {
    auto isp = makeIsp();
    {
        test::LogCapture log;
        isp->process(uniformFrame(8, 8, 100));
        // The third expected message comes from this query itself, not from process, so the call
        // has to stand before the log checks.
        EXPECT_EQ(isp->getOutputTexture(), 0u);
        EXPECT_TRUE(log.contains("RawISPProcessorGL: Process called before initialization"));
        EXPECT_TRUE(log.contains("RawISPProcessorGL: Process called without valid strategy"));
        EXPECT_TRUE(log.contains("RawISPProcessorGL: Requested texture before initialization"));
    }
    ASSERT_TRUE(isp->initialize(8, 8));
    isp->process(uniformFrame(8, 8, 100));
    ASSERT_NE(isp->getOutputTexture(), 0u);

    struct Case {
        const char* line;
        RawFrame frame;
    };
    RawFrame shortFrame = uniformFrame(8, 8, 100);
    // Each uniformFrame call allocates its own buffer, so cutting one down leaves the other frames
    // whole.
    shortFrame.data->pop_back();
    RawFrame emptyFrame = uniformFrame(8, 8, 100);
    emptyFrame.data->clear();
    RawFrame nullFrame = uniformFrame(8, 8, 100);
    nullFrame.data.reset();
    RawFrame narrowStride = uniformFrame(8, 8, 100);
    // A stride below the width is refused when it is not zero; the plain frames here carry stride
    // 0 and are accepted.
    narrowStride.stride = 6;
    // Padded rows: the copy reads stride x 7 + 8 samples, more than 8 x 8.
    RawFrame paddedShort = uniformFrame(8, 8, 100);
    paddedShort.stride = 16;
    // Leaves 119 samples, one short of 16 * 7 + 8 = 120. A check against width times height, 64,
    // would let this frame through and the copy would read past its end.
    paddedShort.data->resize(16 * 7 + 8 - 1);
    const Case cases[] = {
        {"RawISPProcessorGL: Buffer size 63 is smaller than expected 64", shortFrame},
        {"RawISPProcessorGL: Process called with empty frame data", emptyFrame},
        {"RawISPProcessorGL: Process called with empty frame data", nullFrame},
        {"RawISPProcessorGL: invalid stride 6 smaller than width 8", narrowStride},
        {"RawISPProcessorGL: Buffer size 119 is smaller than expected 120", paddedShort},
    };
    for (const Case& c : cases) {
        // Develops a good frame before each bad one, so that the zero texture afterwards proves
        // the refusal cleared the output and was not simply left from the previous case.
        isp->process(uniformFrame(8, 8, 100));
        ASSERT_NE(isp->getOutputTexture(), 0u);
        test::LogCapture log;
        isp->process(c.frame);
        EXPECT_TRUE(log.contains(c.line)) << c.line;
        EXPECT_EQ(isp->getOutputTexture(), 0u) << c.line;
        EXPECT_TRUE(log.contains("RawISPProcessorGL: Requested output texture is invalid"));
    }
    test::LogCapture log;
    // Repeats one refused frame to check the more general upload message that follows the specific
    // one.
    isp->process(narrowStride);
    EXPECT_TRUE(log.contains("RawISPProcessorGL: raw upload failed"));
}

TEST_F(RawIspGLTest, UnusableSizesFailInitializeAndKeepTheIspWorking) {
    auto isp = makeIsp();
    ASSERT_TRUE(isp->initialize(8, 8));
    {
        test::LogCapture log;
        RawFrame empty = uniformFrame(8, 8, 100);
        // A width of 0 differs from the current size, so process tries to reinitialise and fails
        // there, before it looks at the samples. The good frame afterwards shows that the
        // processor recovers by itself.
        empty.width = 0;
        isp->process(empty);
        EXPECT_TRUE(log.contains("RawISPProcessorGL: failed to reinitialize for frame 0x8"));
        EXPECT_EQ(isp->getOutputTexture(), 0u);
    }
    isp->process(uniformFrame(8, 8, 100));
    EXPECT_NE(isp->getOutputTexture(), 0u);

    GLint maxSize = 0;
    QV_glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    test::LogCapture log;
    // One pixel above the driver's limit makes texture creation fail with GL_INVALID_VALUE, which
    // is the 1281 in the log. The limit is queried because it depends on the GL implementation.
    EXPECT_FALSE(isp->initialize(maxSize + 1, 2));
    EXPECT_TRUE(log.contains("RawISPProcessorGL: glTexImage2D integer-format raw texture failed with GL error=1281"));
    // After such a failure the processor counts as uninitialised, yet the same object can be
    // initialised again at a usable size.
    EXPECT_FALSE(isp->isInitialized());
    EXPECT_TRUE(isp->initialize(8, 8));
    isp->process(uniformFrame(8, 8, 100));
    EXPECT_NE(isp->getOutputTexture(), 0u);
}

TEST_F(RawIspGLTest, BrightMagentaHighlightsArePulledTowardsNeutral) {
    // Both shaders carry the repairs, so each is tested on its own.
    for (bool amaze : {false, true}) {
        auto isp = makeIsp(amaze);
        ASSERT_TRUE(isp->initialize(16, 16));
        // The dim colour peaks at 300 / 1023 = 0.29, below the 0.40 where the second repair
        // starts, and its green is far below 460, where the first one does. The bright one passes
        // both limits.
        const Rgb dim{300, 170, 300};
        const Rgb bright{900, 520, 900};
        isp->process(patchFrame(BayerPattern::RGGB, 16, 16, {dim, dim, bright, bright}));
        const std::vector<float> out = readOutput(*isp);
        // Below the highlight repairs the colour is developed as is.
        expectNear(pixelAt(out, 16, 8, 4), expectedDisplay(dim, 1023.0f, ISPParams{}), "dim magenta");
        // Near clipping the repairs move it towards neutral.
        const Rgb repaired = pixelAt(out, 16, 8, 12);
        expectNear(repaired, expectedDisplay(bright, 1023.0f, ISPParams{}), "bright magenta");
        // The same model with the two repairs switched off. Matrix and magenta net still run, so
        // the difference measures the repairs alone.
        const Rgb unrepaired = expectedDisplay(bright, 1023.0f, ISPParams{}, false);
        // Compares the excess of red and blue over green. Requiring a gain of at least 0.05 makes
        // sure that the repair is visible and not just rounding.
        EXPECT_LT(0.5f * (repaired[0] + repaired[2]) - repaired[1],
                  0.5f * (unrepaired[0] + unrepaired[2]) - unrepaired[1] - 0.05f);
    }
}

TEST_F(RawIspGLTest, DevelopsOnAnExportThreadWithItsOwnContext) {
    const std::array<Rgb, 4> patches = {Rgb{380, 140, 70}, Rgb{90, 300, 120}, Rgb{60, 110, 390},
                                        Rgb{250, 250, 250}};
    const RawFrame frame = patchFrame(BayerPattern::GBRG, 16, 16, patches);
    auto isp = makeIsp();
    ASSERT_TRUE(isp->initialize(16, 16));
    isp->process(frame);
    const std::vector<float> here = readOutput(*isp);

    std::vector<float> there;
    // If the thread cannot get a context it returns early and leaves there empty, which the
    // comparison after the join reports as a failure.
    std::thread exportThread([&] {
        EglOffscreenContext context;
        if (!context.create() || !context.makeCurrent()) return;
        {
            // The extra block ends the processor's life while its context is still current, so its
            // GL objects are released before doneCurrent.
            RawISPProcessorGL own;
            own.setProvidedShaderSources(test::shaderFile("display.vert"), test::ispCandidates());
            if (own.initialize(16, 16)) {  // refreshes the shared table from this context
                own.process(frame);
                there = readOutput(own);
            }
        }
        context.doneCurrent();
    });
    // The join must come before there is read, because the thread writes it without a lock.
    exportThread.join();
    // Exact equality: the same frame and shaders should give the same pixels on either context.
    EXPECT_EQ(there, here);
    // The preview's context keeps working after the other thread refreshed the table.
    isp->process(frame);
    EXPECT_EQ(readOutput(*isp), here);
}

TEST_F(RawIspGLTest, PaddedStrideDevelopsLikeTightRows) {
    const std::array<Rgb, 4> patches = {Rgb{380, 140, 70}, Rgb{90, 300, 120}, Rgb{60, 110, 390},
                                        Rgb{250, 250, 250}};
    auto isp = makeIsp();
    ASSERT_TRUE(isp->initialize(16, 16));
    isp->process(patchFrame(BayerPattern::GRBG, 16, 16, patches));
    const std::vector<float> tight = readOutput(*isp);
    // Exactly stride x (height - 1) + width samples: the last row carries no padding.
    RawFrame padded = patchFrame(BayerPattern::GRBG, 16, 16, patches, 24);
    // patchFrame allocates 24 * 16 = 384 samples, and this cuts them to 376. That is the smallest
    // buffer the size check accepts for this stride, so the upload must not read padding after the
    // last row.
    padded.data->resize(24 * 15 + 16);
    isp->process(padded);
    EXPECT_EQ(readOutput(*isp), tight);
}

TEST_F(RawIspGLTest, WithoutPlatformInitializeFails) {
    // The registration is global, so it has to be put back before the test ends. The checks in
    // between are EXPECT and not ASSERT, because an early return would skip that last line.
    RegisterPlatformGL(nullptr);
    test::LogCapture log;
    auto isp = makeIsp();
    EXPECT_FALSE(isp->initialize(8, 8));
    EXPECT_TRUE(log.contains("[ISP] No PlatformGL registered during initialization!"));
    EXPECT_FALSE(isp->isInitialized());
    RegisterPlatformGL(gl_.context().platformGL());
}

TEST_F(RawIspGLTest, BrokenIspProgramsFailInitializeInsteadOfFallingBackToDisplay) {
    const std::string broken = "#version 410 core\nvoid main() { this does not compile; }\n";
    test::LogCapture log;
    RawISPProcessorGL isp;
    isp.setProvidedShaderSources(test::shaderFile("display.vert"),
                                 {{"isp_adaptive_3x3.frag", broken},
                                  {"isp_amaze.frag", broken},
                                  {"display.frag", test::shaderFile("display.frag")}});
    // display.frag compiles and is in the list, but it would show the raw mosaic undeveloped.
    // Initialisation has to fail rather than choose it.
    EXPECT_FALSE(isp.initialize(8, 8));
    EXPECT_FALSE(isp.isInitialized());
    EXPECT_FALSE(isp.lastError().empty());
    EXPECT_NE(isp.lastError().find("isp_adaptive_3x3.frag"), std::string::npos);
    // One copy of the log is taken for all the searches below, among them the one for a line that
    // must be absent.
    const std::string text = log.text();
    EXPECT_NE(text.find("[Strategy:Fragment] Shader compile error (FRAG):"), std::string::npos);
    EXPECT_NE(text.find("[Strategy:Fragment] Failed to compile provided fragment shader candidate:isp_amaze.frag"),
              std::string::npos);
    EXPECT_NE(text.find("[Strategy:Fragment] Failed to compile any fragment shader candidate"),
              std::string::npos);
    EXPECT_EQ(text.find("Using fragment shader:display.frag"), std::string::npos);
    // A processor that failed to initialise stays harmless to call: process does nothing visible
    // and the output texture remains 0.
    isp.process(uniformFrame(8, 8, 100));
    EXPECT_EQ(isp.getOutputTexture(), 0u);
}

TEST_F(RawIspGLTest, FirstCandidateFailingSelectsTheSecondWithOneWarning) {
    test::LogCapture log;
    RawISPProcessorGL isp;
    // The list order is the order of preference. The first program fails and the second compiles,
    // so a single warning is expected.
    isp.setProvidedShaderSources(test::shaderFile("display.vert"),
                                 {{"isp_amaze.frag", "#version 410 core\nbroken"},
                                  {"isp_adaptive_3x3.frag", test::shaderFile("isp_adaptive_3x3.frag")},
                                  {"display.frag", test::shaderFile("display.frag")}});
    EXPECT_TRUE(isp.initialize(8, 8));
    EXPECT_EQ(log.count("Failed to compile provided fragment shader candidate:"), 1);
    EXPECT_TRUE(log.contains("[Strategy:Fragment] Using fragment shader:isp_adaptive_3x3.frag"));
}

TEST_F(RawIspGLTest, MissingSourcesFailWithTheirMessages) {
    {
        test::LogCapture log;
        // With no sources at all, the missing vertex shader is reported first.
        RawISPProcessorGL isp;
        EXPECT_FALSE(isp.initialize(8, 8));
        EXPECT_TRUE(log.contains("[Strategy:Fragment] No provided vertex shader available and core file loading is disabled. Provide shader text from UI."));
    }
    {
        test::LogCapture log;
        RawISPProcessorGL isp;
        // Supplies the vertex shader and an empty candidate list, which gets past the first check
        // and reaches the message about fragment shaders.
        isp.setProvidedShaderSources(test::shaderFile("display.vert"), {});
        EXPECT_FALSE(isp.initialize(8, 8));
        EXPECT_TRUE(log.contains("[Strategy:Fragment] No provided fragment shader sources; core will not load files. Provide shader text from UI."));
    }
}

TEST_F(RawIspGLTest, SrgbFramebufferConversionStaysOffForTheIspPass) {
    auto isp = makeIsp();
    ASSERT_TRUE(isp->initialize(16, 16));
    isp->process(uniformFrame(16, 16, 200));
    const std::vector<float> plain = readOutput(*isp);
    // Stands for a caller that leaves this state on. The pass must neither let it change the
    // pixels nor leave it switched off afterwards.
    QV_glEnable(GL_FRAMEBUFFER_SRGB);
    isp->process(uniformFrame(16, 16, 200));
    EXPECT_EQ(readOutput(*isp), plain);
    EXPECT_EQ(QV_glIsEnabled(GL_FRAMEBUFFER_SRGB), GL_TRUE);  // the caller's state comes back
    QV_glDisable(GL_FRAMEBUFFER_SRGB);
}

TEST_F(RawIspGLTest, PackedParamsAreLoggedOnceWhenTheyChange) {
    auto isp = makeIsp();
    ASSERT_TRUE(isp->initialize(8, 8));
    RawFrame frame = uniformFrame(8, 8, 200);
    frame.metadata = ImageMetadata{};  // GRBG clip defaults with an unusual pattern below
    frame.metadata.bayerPattern = BayerPattern::GBRG;
    // A single odd value shows how the levels are reordered: for GBRG the entry at index 0 appears
    // last in the logged BL, while the other three show the default 32.
    frame.metadata.blackLevel[0] = 17.0f;
    ISPParams p;
    // Appears in the log as k=6.5, that is, in thousands of kelvin.
    p.whiteBalance = 6500;
    isp->setParams(p);
    test::LogCapture log;
    isp->process(frame);
    // The second frame is identical and adds no line, so the count below stays at 1.
    isp->process(frame);
    EXPECT_EQ(log.count("FragmentISPStrategy: ISP packed params"), 1);
    EXPECT_TRUE(log.contains("FragmentISPStrategy: ISP packed params pattern=2 k=6.5 tint=0 adj_r=1 adj_b=1 exposure=0 BL={32,32,32,17} WB="));
}

TEST_F(RawIspGLTest, ResetForPreviewSourceRestoresSettingsOnlyWithAContext) {
    auto isp = makeIsp();
    ASSERT_TRUE(isp->initialize(8, 8));
    ISPParams p;
    p.exposure = 2.0f;
    isp->setParams(p);
    // The threshold is limited to 20..200 when it is set: 500 is stored as 200 and 3 as 20, so the
    // getter may differ from what was passed in.
    isp->setBadPixelCorrectionParams({true, true, false, 500});
    EXPECT_EQ(isp->badPixelCorrectionParams().threshold, 200);
    isp->setBadPixelCorrectionParams({true, true, false, 3});
    EXPECT_EQ(isp->badPixelCorrectionParams().threshold, 20);
    isp->setRawCalibrationServoGpuParams({true, false, true});
    isp->process(uniformFrame(8, 8, 100));
    ASSERT_NE(isp->getOutputTexture(), 0u);

    // Without a current context the reset cannot do its GL work. It returns false and keeps the
    // settings, but the old output is already invalid.
    gl_.context().doneCurrent();
    EXPECT_FALSE(isp->resetForPreviewSource());
    EXPECT_EQ(isp->getParams().exposure, 2.0f);
    // The context must be current again before the next GL calls, hence ASSERT instead of EXPECT.
    ASSERT_TRUE(gl_.context().makeCurrent());
    EXPECT_EQ(isp->getOutputTexture(), 0u);  // cleared either way

    EXPECT_TRUE(isp->resetForPreviewSource());
    // The successful reset returns exposure, bad pixel correction and the servo switches to their
    // defaults but keeps the processor initialised, so the next frame needs no new initialize.
    EXPECT_EQ(isp->getParams().exposure, 0.0f);
    EXPECT_FALSE(isp->badPixelCorrectionParams().enabled);
    EXPECT_FALSE(isp->rawCalibrationServoGpuParams().enabled);
    EXPECT_TRUE(isp->isInitialized());
    isp->process(uniformFrame(8, 8, 100));
    EXPECT_NE(isp->getOutputTexture(), 0u);
    // Drops only the current output; unlike the reset, it is checked here without touching any
    // setting.
    isp->invalidateOutput();
    EXPECT_EQ(isp->getOutputTexture(), 0u);
}

}  // namespace
}  // namespace quorvex::core
