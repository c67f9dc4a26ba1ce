// The engine developing for the preview window, on a zone plate synthesised with our clip
// encoder, played through the real decoder and the OpenGL ISP: at fit the picture is the area
// average of the full development (no aliasing), and its scopes keep the full development's
// shape; at 100 % and beyond the part on screen is the full development itself.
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

}  // namespace
}  // namespace quorvex::test
