// Tables of the preview's geometry: view transform clamping and gestures, the image rectangle,
// scope read-back sizes and RAW steps, the false-colour zones and the navigator thumbnail.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/ui/widgets/false_colour_zones.h"
#include "app/ui/widgets/navigator_thumbnail.h"
#include "app/ui/widgets/preview_image_rect.h"
#include "app/ui/widgets/preview_scope_sampling.h"
#include "app/ui/widgets/preview_target.h"
#include "app/ui/widgets/preview_view_transform.h"
#include "tests/support/temp_dir.h"

namespace quorvex::app::ui {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct ClampCase {
    const char* name;
    float scale;
    QPointF offset;
    float wantScale;
    QPointF wantOffset;
};

class ViewTransformClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ViewTransformClamp, HoldsScaleAndOffsetInRange) {
    const ClampCase c = GetParam();
    const ViewTransform t = clampViewTransform(c.scale, c.offset, kDefaultMaxViewScale);
    EXPECT_FLOAT_EQ(t.scale, c.wantScale);
    EXPECT_DOUBLE_EQ(t.offset.x(), c.wantOffset.x());
    EXPECT_DOUBLE_EQ(t.offset.y(), c.wantOffset.y());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewTransformClamp,
    ::testing::Values(ClampCase{"belowOne", 0.5f, {0.3, 0}, 1.0f, {0, 0}},
                      ClampCase{"aboveMax", 20.0f, {50, -50}, 10.0f, {9, -9}},
                      ClampCase{"barelyZoomed", 1.000005f, {0.5, 0.5}, 1.000005f, {0, 0}},
                      ClampCase{"nanScale", kNaN, {0.2, 0.2}, 1.0f, {0, 0}},
                      ClampCase{"infiniteScale", kInf, {0, 0}, 1.0f, {0, 0}},
                      ClampCase{"nanOffset", 3.0f, {kNaN, 1}, 3.0f, {0, 0}},
                      ClampCase{"offsetInside", 2.0f, {0.5, -1}, 2.0f, {0.5, -1}},
                      ClampCase{"offsetOutside", 2.0f, {1.5, -3}, 2.0f, {1, -1}},
                      // 1e39 is finite as a double but not in single precision.
                      ClampCase{"offsetBeyondFloat", 2.0f, {1e39, 0}, 2.0f, {0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(ViewTransformWheel, NotchesAndPixelDeltasStepByAQuarter) {
    EXPECT_FLOAT_EQ(*wheelZoomScale(1.0f, {}, {0, 120}, 10.0f), 1.25f);
    EXPECT_FLOAT_EQ(*wheelZoomScale(1.0f, {0, 40}, {0, 120}, 10.0f), 1.25f);  // pixel delta wins
    EXPECT_FLOAT_EQ(*wheelZoomScale(1.25f, {}, {0, -240}, 10.0f), 1.0f);
    EXPECT_FLOAT_EQ(*wheelZoomScale(9.0f, {}, {0, 120}, 10.0f), 10.0f);
    EXPECT_FLOAT_EQ(*wheelZoomScale(2.0f, {0, 20}, {}, 10.0f), 2.0f * std::pow(1.25f, 0.5f));
    EXPECT_FALSE(wheelZoomScale(2.0f, {}, {}, 10.0f));
    EXPECT_FALSE(wheelZoomScale(2.0f, {}, {120, 0}, 10.0f));  // horizontal only
}

TEST(ViewTransformPinch, ScalesByOnePlusValueWithinLimits) {
    EXPECT_FLOAT_EQ(*pinchZoomScale(2.0f, 0.5, 10.0f), 3.0f);
    EXPECT_FLOAT_EQ(*pinchZoomScale(2.0f, -0.9, 10.0f), 1.0f);
    EXPECT_FLOAT_EQ(*pinchZoomScale(8.0f, 1.0, 10.0f), 10.0f);
    EXPECT_FALSE(pinchZoomScale(2.0f, 1e-7, 10.0f));
    EXPECT_FALSE(pinchZoomScale(2.0f, std::numeric_limits<double>::quiet_NaN(), 10.0f));
    EXPECT_FALSE(pinchZoomScale(2.0f, std::numeric_limits<double>::infinity(), 10.0f));
}

// Where a quad point lands for a transform; the inverse tells which picture point is under p.
QPointF picturePointUnder(const ViewTransform& t, QPointF p) {
    return (p - t.offset) / static_cast<double>(t.scale);
}

TEST(ViewTransformZoom, PointUnderTheAnchorStaysPut) {
    // 1000 x 600 window, picture drawn over the whole framebuffer.
    const QRect rect(0, 0, 1000, 600);
    const QPointF anchor(750, 150);  // framebuffer pixels, y from the top
    const QPointF quadPoint(2.0 * 750 / 1000 - 1.0, 1.0 - 2.0 * 150 / 600);
    ViewTransform t;
    const auto zoomed = zoomAboutAnchor(t, 1.25f, anchor, rect, 1.0, 600);
    ASSERT_TRUE(zoomed);
    EXPECT_FLOAT_EQ(zoomed->scale, 1.25f);
    const QPointF before = picturePointUnder(t, quadPoint);
    const QPointF after = picturePointUnder(*zoomed, quadPoint);
    EXPECT_NEAR(after.x(), before.x(), 1e-6);
    EXPECT_NEAR(after.y(), before.y(), 1e-6);
    // Back to scale 1 resets the offset; the same transform again is no change.
    const auto reset = zoomAboutAnchor(*zoomed, 1.0f, anchor, rect, 1.0, 600);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->offset, QPointF(0, 0));
    EXPECT_FALSE(zoomAboutAnchor(ViewTransform{}, 1.0f, anchor, rect, 1.0, 600));
    EXPECT_FALSE(zoomAboutAnchor(ViewTransform{}, 2.0f, anchor, QRect(0, 0, 0, 600), 1.0, 600));
}

TEST(ViewTransformZoom, AnchorInALetterboxBarUsesTheNearestPictureEdge) {
    // Fit of 16:9 into 1000 x 1000: picture rows 218..780 from the bottom (and from the top).
    const QRect rect(0, 218, 1000, 563);
    const auto inBar = zoomAboutAnchor(ViewTransform{}, 2.0f, QPointF(500, 20), rect, 1.0, 1000);
    const auto atEdge = zoomAboutAnchor(ViewTransform{}, 2.0f, QPointF(500, 218), rect, 1.0, 1000);
    ASSERT_TRUE(inBar && atEdge);
    EXPECT_EQ(inBar->offset, atEdge->offset);
    EXPECT_NEAR(inBar->offset.y(), -1.0, 1e-6);  // the top edge stays at the top: offset -(s - 1)
}

TEST(ViewTransformDrag, WholeWidthMovesTheOffsetByTwo) {
    const QPointF moved = dragViewOffset({0, 0}, {500, 0}, 1.0, {1000, 600});
    EXPECT_DOUBLE_EQ(moved.x(), 1.0);
    EXPECT_DOUBLE_EQ(moved.y(), 0.0);
    EXPECT_DOUBLE_EQ(dragViewOffset({0, 0}, {0, 600}, 1.0, {1000, 600}).y(), -2.0);
    EXPECT_DOUBLE_EQ(dragViewOffset({0, 0}, {250, 0}, 2.0, {1000, 600}).x(), 1.0);
}

struct RectCase {
    const char* name;
    int fbW, fbH, frameW, frameH;
    double aspect;
    bool fill, fit;
    QRect want;
};

class ImageRect : public ::testing::TestWithParam<RectCase> {};

TEST_P(ImageRect, PlacesThePicture) {
    const RectCase c = GetParam();
    EXPECT_EQ(previewImageRect(c.fbW, c.fbH, c.frameW, c.frameH, c.aspect, c.fill, c.fit), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageRect,
    ::testing::Values(RectCase{"fitWide", 1000, 1000, 1920, 1080, 0, false, true, QRect(0, 218, 1000, 563)},
                      RectCase{"fillWide", 1000, 1000, 1920, 1080, 0, true, false, QRect(-389, 0, 1778, 1000)},
                      RectCase{"stretch", 1000, 1000, 1920, 1080, 0, false, false, QRect(0, 0, 1000, 1000)},
                      RectCase{"fitTall", 1000, 500, 1000, 1000, 0, false, true, QRect(250, 0, 500, 500)},
                      RectCase{"fillTall", 1000, 500, 1000, 1000, 0, true, false, QRect(0, -250, 1000, 1000)},
                      RectCase{"exactShape", 1920, 1080, 1920, 1080, 0, true, false, QRect(0, 0, 1920, 1080)},
                      RectCase{"displayAspectWins", 1000, 1000, 1920, 1080, 2.39, false, true,
                               QRect(0, 290, 1000, 419)},
                      RectCase{"noFrameSize", 800, 600, 0, 0, 0, false, true, QRect(0, 0, 800, 600)},
                      // Both flags: a wider picture is cropped at the sides, a narrower one gets bars.
                      RectCase{"bothWider", 1000, 1000, 1920, 1080, 0, true, true, QRect(-389, 0, 1778, 1000)},
                      RectCase{"bothNarrower", 1000, 500, 1000, 1000, 0, true, true, QRect(250, 0, 500, 500)}),
    [](const auto& info) { return info.param.name; });

struct ReadbackCase {
    int w, h;
    QSize want;
};

class ScopeReadback : public ::testing::TestWithParam<ReadbackCase> {};

TEST_P(ScopeReadback, ReducesToAQuarterUpTo1024Columns) {
    EXPECT_EQ(scopeReadbackSize(GetParam().w, GetParam().h), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScopeReadback,
                         ::testing::Values(ReadbackCase{4096, 2160, {1024, 540}},
                                           ReadbackCase{1920, 1080, {480, 270}},
                                           ReadbackCase{8192, 4320, {1024, 540}},
                                           ReadbackCase{3, 2, {1, 1}},
                                           ReadbackCase{3, 100, {1, 33}},
                                           ReadbackCase{1000, 1, {250, 1}},
                                           ReadbackCase{0, 10, QSize()}));

TEST(RawScopeStep, GrowsEvenlyWithTheLargerSide) {
    EXPECT_EQ(rawScopeStep(4096, 2160), 8);
    EXPECT_EQ(rawScopeStep(1920, 1080), 4);
    EXPECT_EQ(rawScopeStep(512, 256), 2);
    EXPECT_EQ(rawScopeStep(64, 1200), 4);
    EXPECT_EQ(rawScopeStep(16, 16), 2);
    EXPECT_EQ(rawScopeStep(6144, 3240), 12);
}

TEST(RawScopeSwitch, FollowsTheEnvironment) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"0x", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        test::ScopedEnv env("QUORVEX_RAW_SCOPES", c.value);
        EXPECT_EQ(rawScopesRequested(), c.on) << (c.value ? c.value : "(unset)");
    }
}

struct FalseColourCase {
    const char* name;
    DisplayColour in;
    DisplayColour want;
};

class FalseColourTable : public ::testing::TestWithParam<FalseColourCase> {};

TEST_P(FalseColourTable, PicksTheZone) {
    const FalseColourCase c = GetParam();
    const DisplayColour got = falseColourOf(c.in);
    EXPECT_NEAR(got.r, c.want.r, 1e-4);
    EXPECT_NEAR(got.g, c.want.g, 1e-4);
    EXPECT_NEAR(got.b, c.want.b, 1e-4);
}

constexpr float k179 = 179.0f / 255.0f;

INSTANTIATE_TEST_SUITE_P(
    Zones, FalseColourTable,
    ::testing::Values(
        FalseColourCase{"white", {1, 1, 1}, {1, 0, 0}},
        // A saturated red clips one channel although its luma is low.
        FalseColourCase{"saturatedRed", {1, 0, 0}, {1, 0, 0}},
        FalseColourCase{"nearClip", {0.975f, 0.975f, 0.975f}, {1, 1, 0}},
        FalseColourCase{"black", {0, 0, 0}, {k179, 0, 1}},
        // sRGB 0.03 -> linear 0.00232 -> Rec.709 0.0104 IRE: noise floor.
        FalseColourCase{"noiseFloor", {0.03f, 0.03f, 0.03f}, {k179, 0, 1}},
        // sRGB 0.07 -> linear 0.00605 -> 0.0272: shadow detail.
        FalseColourCase{"shadow", {0.07f, 0.07f, 0.07f}, {0, 0, 1}},
        // sRGB 0.46 -> linear 0.1812 -> Rec.709 0.4049: 18 % grey zone.
        FalseColourCase{"grey18", {0.46f, 0.46f, 0.46f}, {0, 1, 0}},
        // sRGB 0.58 -> linear 0.2961 -> 0.5382: one stop over.
        FalseColourCase{"oneStopOver", {0.58f, 0.58f, 0.58f}, {1, k179, k179}},
        // sRGB 0.3 -> 0.0844 -> 0.2718: outside every zone, grey of the displayed luma.
        FalseColourCase{"outside", {0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}},
        FalseColourCase{"outsideColour", {0.2f, 0.4f, 0.3f}, {0.35026f, 0.35026f, 0.35026f}},
        FalseColourCase{"outOfRangeClamps", {-1.0f, 2.0f, 0.0f}, {1, 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(FalseColourTable, OtherGammaDecodesAsAPower) {
    // 0.5^1.0 = 0.5 linear -> Rec.709 0.7051 as opposed to 0.4609 with the sRGB curve.
    const DisplayColour linear = falseColourOf({0.5f, 0.5f, 0.5f}, 1.0f);
    EXPECT_NEAR(linear.r, 0.5f, 1e-6);
    // With gamma 2.3 (within 0.2 of 2.2) the sRGB curve still applies: 0.46 stays 18 % grey.
    const DisplayColour nearSrgb = falseColourOf({0.46f, 0.46f, 0.46f}, 2.3f);
    EXPECT_EQ(nearSrgb.g, 1.0f);
}

struct ThumbnailCase {
    const char* name;
    QSize view;
    QSize fb;
    double dpr;
    int width, height, margin;
};

class NavigatorSize : public ::testing::TestWithParam<ThumbnailCase> {};

TEST_P(NavigatorSize, FollowsTheLimits) {
    const ThumbnailCase c = GetParam();
    const auto size = navigatorThumbnailSize(c.view, c.fb, c.dpr);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
    EXPECT_EQ(size->margin, c.margin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NavigatorSize,
    ::testing::Values(ThumbnailCase{"large", {1000, 600}, {1000, 600}, 1.0, 200, 128, 12},
                      ThumbnailCase{"largeDpr2", {2000, 1200}, {2000, 1200}, 2.0, 400, 256, 24},
                      // 0.32 x 400 = 128 wide, 82 high; the minimum 72 x 54 is met.
                      ThumbnailCase{"small", {400, 300}, {400, 300}, 1.0, 128, 82, 12},
                      // Height bound: 0.32 x 200 = 64 rows, 100 wide.
                      ThumbnailCase{"wideStrip", {1000, 200}, {1000, 200}, 1.0, 100, 64, 8},
                      // Rectangle without width falls back to the framebuffer.
                      ThumbnailCase{"noRect", {0, 0}, {500, 400}, 1.0, 160, 102, 12},
                      ThumbnailCase{"tiny", {4, 4}, {4, 4}, 1.0, 2, 2, 4}),
    [](const auto& info) { return info.param.name; });

TEST(NavigatorSize, NoRoomNoThumbnail) {
    EXPECT_FALSE(navigatorThumbnailSize({0, 0}, {0, 0}, 1.0));
}

TEST(NavigatorPlacement, HomeIsBottomRightAndHotZoneSendsItTopRight) {
    const QRect rect(0, 0, 1000, 600);
    const QSize fb(1000, 600);
    const NavigatorThumbnailSize size = *navigatorThumbnailSize(rect.size(), fb, 1.0);
    const QPoint home = navigatorHomePosition(rect, fb, size);
    EXPECT_EQ(home, QPoint(1000 - 12 - 200, 12));
    EXPECT_EQ(navigatorTopRightPosition(rect, fb, size), QPoint(788, 600 - 128 - 12));
    // The hot zone is twice the thumbnail about its centre, in logical coordinates from the top.
    EXPECT_EQ(navigatorHotZone(home, fb, size, 1.0), QRect(788 - 100, 460 - 64, 400, 256));
    // Fit with bars: the thumbnail stays inside the picture.
    const QRect letterbox(0, 218, 1000, 563);
    const QPoint inside = clampNavigatorPosition({0, 0}, letterbox, fb, size);
    EXPECT_EQ(inside, QPoint(12, 218 + 12));
    // A picture too small for it: centred.
    EXPECT_EQ(clampNavigatorPosition({0, 0}, QRect(100, 100, 150, 100), fb, size).x(), 100 + (150 - 200) / 2);
}

TEST(NavigatorMotion, EasesAndChangesDestinationAtMostOncePerHold) {
    NavigatorThumbnailMotion motion;
    const QSize fb(1000, 600);
    EXPECT_EQ(motion.advance({788, 12}, fb, 1000), QPoint(788, 12));  // first draw: no animation
    EXPECT_EQ(motion.advance({788, 460}, fb, 1000), QPoint(788, 12));  // the move starts
    EXPECT_EQ(motion.advance({788, 460}, fb, 1090), QPoint(788, 236));  // halfway: eased 0.5
    EXPECT_EQ(motion.advance({788, 460}, fb, 1180), QPoint(788, 460));
    // Back home within the hold time: not yet taken.
    EXPECT_EQ(motion.advance({788, 12}, fb, 1200), QPoint(788, 460));
    EXPECT_EQ(motion.target(), QPoint(788, 460));
    EXPECT_EQ(motion.advance({788, 12}, fb, 1250), QPoint(788, 460));  // 250 ms after the change
    EXPECT_EQ(motion.target(), QPoint(788, 12));
    // A resized framebuffer jumps.
    EXPECT_EQ(motion.advance({700, 30}, {900, 600}, 1260), QPoint(700, 30));
}

TEST(NavigatorOverlay, VisibleRegionAndItsShading) {
    // Scale 2 centred: the middle half of the picture.
    EXPECT_EQ(navigatorVisibleRegion(2.0f, {0, 0}, {200, 128}), QRect(50, 32, 100, 64));
    // Offset (1, -1) at scale 2 moves the picture right and down: its top-left quarter shows.
    EXPECT_EQ(navigatorVisibleRegion(2.0f, {1, -1}, {200, 128}), QRect(0, 0, 100, 64));
    const QImage overlay = renderNavigatorOverlay({200, 128}, true, 2.0f, {0, 0}, 1.0f, 1.0);
    EXPECT_EQ(qAlpha(overlay.pixel(195, 120)), 160);  // shaded band outside the region
    EXPECT_EQ(qAlpha(overlay.pixel(100, 64)), 0);     // the visible region stays clear
    const QColor outline = overlay.pixelColor(50, 64);
    EXPECT_EQ(outline.green(), 200);
    const QImage unknown = renderNavigatorOverlay({200, 128}, false, 2.0f, {0, 0}, 1.0f, 1.0);
    EXPECT_EQ(qAlpha(unknown.pixel(195, 120)), 0);
    EXPECT_GT(qAlpha(unknown.pixel(0, 64)), 0);  // white frame
    EXPECT_GE(unknown.pixelColor(0, 64).blue(), 250);
}

}  // namespace
}  // namespace quorvex::app::ui

namespace quorvex::app::ui {
namespace {

// What the window asks the engine for: the visible part of the frame at the framebuffer pixels
// it covers, and the whole frame at the image rectangle's size when it is shown whole or asked for.
TEST(PreviewTarget, TheVisiblePartAtThePixelsItCovers) {
    struct Case {
        const char* name;
        QSize frame;
        QSize framebuffer;
        QRect imageRect;
        ViewTransform transform;
        bool wantWhole;
        core::PreviewRegion shown;
        bool whole;
    };
    const QSize camera(4608, 3072);
    const QSize hd(1920, 1080);
    const Case cases[] = {
        {"fit", camera, {952, 635}, {0, 0, 952, 635}, {1.0f, {}}, false, {0, 0, 4608, 3072, 952, 635}, true},
        {"letterboxed", hd, {1000, 1000}, {0, 218, 1000, 563}, {1.0f, {}}, false, {0, 0, 1920, 1080, 1000, 563}, true},
        // Zoomed 2x about the centre: the middle half of the frame on the whole rectangle.
        {"zoomed", camera, {952, 635}, {0, 0, 952, 635}, {2.0f, {}}, false, {1152, 768, 3456, 2304, 952, 635}, false},
        {"zoomed for the scopes", camera, {952, 635}, {0, 0, 952, 635}, {2.0f, {}}, true,
         {1152, 768, 3456, 2304, 952, 635}, true},
        // Panned to the right edge (offset -1 of 1): the right half of the frame.
        {"panned", camera, {952, 635}, {0, 0, 952, 635}, {2.0f, {-1.0, 0.0}}, false,
         {2304, 768, 4608, 2304, 952, 635}, false},
        // Fill of 16:9 in a square: only the middle of the frame's width is on screen.
        {"fill", hd, {1000, 1000}, {-389, 0, 1778, 1000}, {1.0f, {}}, false,
         {1920.0 * 389 / 1778, 0, 1920.0 * (389 + 1000) / 1778, 1080, 1000, 1000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::PlayerEngine::PreviewTarget target = previewTargetFor(
            c.framebuffer, c.imageRect, c.frame.width(), c.frame.height(), c.transform, c.wantWhole);
        EXPECT_NEAR(target.shown.x0, c.shown.x0, 1e-6);
        EXPECT_NEAR(target.shown.y0, c.shown.y0, 1e-6);
        EXPECT_NEAR(target.shown.x1, c.shown.x1, 1e-6);
        EXPECT_NEAR(target.shown.y1, c.shown.y1, 1e-6);
        EXPECT_EQ(target.shown.width, c.shown.width);
        EXPECT_EQ(target.shown.height, c.shown.height);
        EXPECT_EQ(target.whole.valid(), c.whole);
        if (c.whole) {
            EXPECT_EQ(target.whole, (core::PreviewRegion{0, 0, static_cast<double>(c.frame.width()),
                                                          static_cast<double>(c.frame.height()),
                                                          c.imageRect.width(), c.imageRect.height()}));
        }
    }
    EXPECT_FALSE(previewTargetFor({952, 635}, {0, 0, 952, 635}, 0, 0, {1.0f, {}}, true).shown.valid());
    EXPECT_FALSE(previewTargetFor({952, 635}, {}, 4608, 3072, {1.0f, {}}, true).shown.valid());
}

// A texture holding part of the frame lands where that part of the picture quad is drawn.
TEST(PreviewTarget, ThePartsTextureLandsWhereThePartIs) {
    const ViewTransform zoomed{2.0f, QPointF(-1.0, 0.0)};
    const QMatrix4x4 whole = previewDrawMatrix(zoomed, 0, 0, 4608, 3072, 4608, 3072);
    const QMatrix4x4 part = previewDrawMatrix(zoomed, 2304, 768, 4608, 2304, 4608, 3072);
    // The part's unit-quad corners are the whole picture's points of the part's corners.
    EXPECT_EQ(part.map(QPointF(-1, 1)), whole.map(QPointF(0.0, 0.5)));
    EXPECT_EQ(part.map(QPointF(1, -1)), whole.map(QPointF(1.0, -0.5)));
    // On screen that is the whole image rectangle.
    EXPECT_EQ(part.map(QPointF(-1, 1)), QPointF(-1, 1));
    EXPECT_EQ(part.map(QPointF(1, -1)), QPointF(1, -1));
}

}  // namespace
}  // namespace quorvex::app::ui
