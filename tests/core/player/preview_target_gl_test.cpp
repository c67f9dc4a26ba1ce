// The engine developing for the preview window, on a zone plate synthesised with our clip
// encoder, played through the real decoder and the OpenGL ISP: at fit the picture is the area
// average of the full development (no aliasing), and its scopes keep the full development's
// shape; at 100 % and beyond the part on screen is the full development itself; and zooming
// across the switch from the one development to the other shows the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/decoder/decoder_factory.h"
#include "core/player/player_engine.h"
#include "core/scope/scope_data.h"
#include "tests/core/gpu/egl_test_context.h"
#include "tests/core/isp/picture_compare.h"
#include "tests/core/player/gl_playback.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"
#include "tools/qvxc_encoder/synthetic_camera_colour.h"

namespace quorvex::test {
namespace {

// A quarter of the camera original: at the default window's 952 x 635 view a 4608 x 3072 frame is
// reduced 4.84 times, as this one is on 238 x 159 pixels.
constexpr uint32_t kWidth = 1152;
constexpr uint32_t kHeight = 768;
constexpr int kViewWidth = 238;
constexpr int kViewHeight = 159;

core::PreviewRegion region(double x0, double y0, double x1, double y1, int width, int height) {
    core::PreviewRegion r;
    r.x0 = x0;
    r.y0 = y0;
    r.x1 = x1;
    r.y1 = y1;
    r.width = width;
    r.height = height;
    return r;
}

class PreviewTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl_.open()) << gl_.error();
        const auto path = dir_ / "zone_plate.qvxc";
        ASSERT_EQ(writeSyntheticClip(path, kWidth, kHeight, 2, SyntheticPattern::ZonePlate).size(), 2u);
        play(path);
    }

    // A fresh engine playing the clip.
    void play(const std::filesystem::path& path) {
        decoder_ = core::CreateDecoderForSource(path.string());
        ASSERT_TRUE(decoder_ && decoder_->open(path.string()));
        ASSERT_TRUE(playback_.attach(decoder_));
    }
    void TearDown() override { playback_.reset(); }

    // The picture render() gives for the target, paused at frame 0.
    Picture develop(const core::PlayerEngine::PreviewTarget& target) {
        core::PlayerEngine& engine = *playback_.engine;
        engine.setPreviewTarget(target);
        engine.requestReprocessCurrentFrame();
        if (engine.lastPresented.load() < 0) {
            engine.seek(0);
            EXPECT_TRUE(playback_.waitForSeek());
        }
        const unsigned texture = engine.render();
        EXPECT_NE(texture, 0u);
        const core::PlayerEngine::PreviewPicture picture = engine.previewPicture();
        EXPECT_EQ(picture.texture, texture);
        const int width = target.shown.valid() && target.shown.reduction() >= core::PlayerEngine::kSmallestPreviewReduction
                              ? target.shown.width
                              : static_cast<int>(kWidth);
        const int height = width == static_cast<int>(kWidth) ? static_cast<int>(kHeight) : target.shown.height;
        return readTexture(texture, width, height);
    }

    EglTestContext gl_;
    TempDir dir_;
    std::shared_ptr<core::Decoder> decoder_;
    GlPlayback playback_;
};

TEST_F(PreviewTargetTest, AtFitTheFinePatternIsTheAreaAverageOfTheFullDevelopment) {
    const Picture full = develop({});  // no window: the whole frame at its own size
    const core::PreviewRegion fit = region(0, 0, kWidth, kHeight, kViewWidth, kViewHeight);
    const Picture shown = develop({fit, fit});
    ASSERT_EQ(shown.width, kViewWidth);
    const Picture reference = boxReduce(full, kViewWidth, kViewHeight);
    // What the window showed before: the full development sampled by a linear filter.
    const Picture sampled = linearSample(full, kViewWidth, kViewHeight);
    for (int c = 0; c < 3; ++c) {
        const double reduced = meanAbsoluteDifference255(shown, reference, c);
        const double bilinear = meanAbsoluteDifference255(sampled, reference, c);
        std::printf("channel %d: mean absolute difference to the area average %.3f/255 (linear sampling %.3f/255)\n",
                    c, reduced, bilinear);
        EXPECT_LE(reduced, 1.0) << "channel " << c;
        // The pattern is fine enough to alias when sampled.
        EXPECT_GT(bilinear, 3.0) << "channel " << c;
    }

    // The scopes of the picture on screen against those of the full development at its own size:
    // the same mean level per channel within one 8-bit step. The fine rings average out, so the
    // histogram is that of the area average: at least 90 % of its pixels shared with it.
    auto scopes = [](const Picture& picture) {
        const std::vector<float> pixels(picture.rgba.begin(), picture.rgba.end());
        return core::computeScopeDataRgba32f(pixels.data(), picture.width, picture.height, 4 * picture.width,
                                             picture.width);
    };
    const core::ScopeData fullScopes = scopes(full);
    const core::ScopeData averageScopes = scopes(reference);
    const core::ScopeData shownScopes = scopes(shown);
    auto fraction = [](const core::ScopeData& data, int c, int b, const Picture& picture) {
        return data.histogram[c][b] / static_cast<double>(picture.width * picture.height);
    };
    for (int c = 0; c < 3; ++c) {
        double meanFull = 0.0, meanShown = 0.0, sharedAverage = 0.0, sharedFull = 0.0;
        for (int b = 0; b < 256; ++b) {
            const double f = fraction(fullScopes, c, b, full);
            const double a = fraction(averageScopes, c, b, reference);
            const double s = fraction(shownScopes, c, b, shown);
            meanFull += f * b;
            meanShown += s * b;
            sharedAverage += std::min(a, s);
            sharedFull += std::min(f, s);
        }
        std::printf("channel %d: scope mean level %.2f full size, %.2f at fit; histogram shares %.1f %% with the "
                    "area average's, %.1f %% with the full size's\n",
                    c, meanFull, meanShown, 100.0 * sharedAverage, 100.0 * sharedFull);
        EXPECT_NEAR(meanShown, meanFull, 1.0) << "channel " << c;
        EXPECT_GE(sharedAverage, 0.9) << "channel " << c;
    }
}

TEST_F(PreviewTargetTest, AtOneToOneAndBeyondThePartOnScreenIsTheFullDevelopment) {
    const Picture full = develop({});
    const core::PreviewRegion fit = region(0, 0, kWidth, kHeight, kViewWidth, kViewHeight);
    // 100 % (one source pixel per view pixel) and 250 %, off the centre, with the fitted whole
    // frame for the scopes beside it.
    const core::PreviewRegion parts[] = {region(300, 200, 300 + kViewWidth, 200 + kViewHeight, kViewWidth, kViewHeight),
                                         region(611.2, 97.6, 611.2 + kViewWidth / 2.5, 97.6 + kViewHeight / 2.5,
                                                kViewWidth, kViewHeight)};
    for (const core::PreviewRegion& part : parts) {
        const Picture zoomed = develop({part, fit});
        ASSERT_EQ(zoomed.width, static_cast<int>(kWidth));
        const core::PlayerEngine::PreviewPicture picture = playback_.engine->previewPicture();
        EXPECT_EQ(picture.x0, 0.0);
        EXPECT_EQ(picture.x1, kWidth);
        EXPECT_EQ(picture.wholeWidth, kViewWidth);
        EXPECT_NE(picture.wholeTexture, picture.texture);
        for (int y = static_cast<int>(part.y0); y < static_cast<int>(std::ceil(part.y1)); ++y) {
            for (int x = static_cast<int>(part.x0); x < static_cast<int>(std::ceil(part.x1)); ++x) {
                for (int c = 0; c < 4; ++c) ASSERT_EQ(zoomed.at(x, y, c), full.at(x, y, c)) << x << "," << y;
            }
        }
    }
}

// A plain scene in linear light: colour ramps across the frame under a soft woven texture, and
// discs with sharp edges.
tools::LinearRgb sceneColour(uint32_t x, uint32_t y) {
    const double u = (x + 0.5) / kWidth;
    const double v = (y + 0.5) / kHeight;
    const double weave = 1.0 + 0.3 * std::sin(2.0 * M_PI * (0.8 * x + 0.6 * y) / 23.0) *
                                   std::sin(2.0 * M_PI * (0.6 * x - 0.8 * y) / 37.0);
    tools::LinearRgb colour{(0.03 + 0.35 * u) * weave, (0.05 + 0.25 * (1.0 - v) + 0.08 * u) * weave,
                            (0.22 * (1.0 - u) + 0.08 * v) * weave};
    struct Disc {
        double x, y, radius, gain;
    };
    static constexpr Disc kDiscs[] = {{500.0, 330.0, 70.0, 2.2}, {690.0, 470.0, 45.0, 0.35}, {420.0, 500.0, 28.0, 1.8}};
    for (const Disc& disc : kDiscs) {
        if (std::hypot(x + 0.5 - disc.x, y + 0.5 - disc.y) < disc.radius) {
            for (double& channel : colour) channel *= disc.gain;
        }
    }
    return colour;
}

TEST_F(PreviewTargetTest, ZoomingAcrossTheSwitchToTheFullDevelopmentShowsNoJump) {
    const CINEMADNG_HEADER header = syntheticClipHeader(kWidth, kHeight);
    const tools::SyntheticCameraColour camera(header);
    core::SampleBuffer plane(static_cast<size_t>(kWidth) * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            plane[static_cast<size_t>(y) * kWidth + x] = camera.sample(sceneColour(x, y), x, y);
        }
    }
    const auto path = dir_ / "scene.qvxc";
    ASSERT_FALSE(writeClipFromPlanes(path, header, {plane, plane}).empty());
    play(path);

    const core::PreviewRegion fit = region(0, 0, kWidth, kHeight, kViewWidth, kViewHeight);
    // The view zoomed about a point of the picture until it shows `reduction` source pixels per
    // view pixel.
    auto view = [](double x, double y, double reduction) {
        const double halfWidth = kViewWidth * reduction / 2.0, halfHeight = kViewHeight * reduction / 2.0;
        return region(x - halfWidth, y - halfHeight, x + halfWidth, y + halfHeight, kViewWidth, kViewHeight);
    };
    // Zooming in about the frame's centre, and about a point off the quad grid, from the reduced
    // development just above the switch to the full one just below it.
    struct Case {
        double x, y, reducedAt, fullAt;
    };
    const Case cases[] = {{576.0, 384.0, 2.05, 1.95}, {571.3, 402.7, 2.01, 1.99}};
    for (const Case& c : cases) {
        const core::PreviewRegion before = view(c.x, c.y, c.reducedAt);
        const core::PreviewRegion after = view(c.x, c.y, c.fullAt);
        // What the window draws of the developed picture, linearly filtered where the engine says
        // it belongs, at the view pixels of the zoomed-in view: the same points of the picture.
        auto shownAfterZoom = [&](const core::PreviewRegion& shown, bool reducedDevelopment) {
            const Picture developed = develop({shown, fit});
            const core::PlayerEngine::PreviewPicture picture = playback_.engine->previewPicture();
            // The reduced development holds just the part on screen, the full one the frame.
            EXPECT_EQ(picture.x0 == shown.x0 && picture.x1 == shown.x1, reducedDevelopment) << shown.reduction();
            const double sx = developed.width / (picture.x1 - picture.x0);
            const double sy = developed.height / (picture.y1 - picture.y0);
            return linearSampleRegion(developed, (after.x0 - picture.x0) * sx, (after.y0 - picture.y0) * sy,
                                      (after.x1 - picture.x0) * sx, (after.y1 - picture.y0) * sy, kViewWidth,
                                      kViewHeight);
        };
        const Picture reduced = shownAfterZoom(before, true);
        const Picture full = shownAfterZoom(after, false);
        for (int ch = 0; ch < 3; ++ch) {
            double levelChange = 0.0;
            for (size_t i = static_cast<size_t>(ch); i < full.rgba.size(); i += 4) {
                levelChange += full.rgba[i] - reduced.rgba[i];
            }
            levelChange *= 255.0 / static_cast<double>(kViewWidth * kViewHeight);
            const double mean = meanAbsoluteDifference255(full, reduced, ch);
            const double p99 = absoluteDifferencePercentile255(full, reduced, ch, 0.99);
            std::printf("about (%.1f, %.1f), %.2f -> %.2f, channel %d: mean difference %+.3f/255, mean absolute "
                        "%.3f/255, 99th percentile %.2f/255\n",
                        c.x, c.y, c.reducedAt, c.fullAt, ch, levelChange, mean, p99);
            // No change of level or colour: a 1 % change of brightness moves the mean by more
            // than 1/255.
            EXPECT_LE(std::fabs(levelChange), 0.5) << "channel " << ch;
            // No displacement: moving one picture by half a source pixel along both axes (a
            // quarter of a view pixel) raises the mean absolute difference above 1.4/255 here.
            EXPECT_LE(mean, 1.25) << "channel " << ch;
            // The largest differences are at the discs' edges, where the full development keeps
            // its demosaicing's fringes and the area average does not; a displacement by one
            // view pixel raises them above 17/255.
            EXPECT_LE(p99, 12.0) << "channel " << ch;
        }
    }
}

}  // namespace
}  // namespace quorvex::test
