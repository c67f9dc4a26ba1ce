// The preview window on the X server (Xvfb, xcb) with a real player engine, the GL ISP and a
// synthesised clip: presentation, scopes, view transform, hand-built wheel, pinch and drag
// events, the navigator thumbnail, the display shader's false colour and paint failure logging.
// Screenshots land in the build folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorSpace>
#include <QCursor>
#include <QDir>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QPainter>
#include <QPointingDevice>
#include <QScreen>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "app/platform/qt_platform_gl.h"
#include "app/platform/shader_resources.h"
#include "app/ui/widgets/false_colour_zones.h"
#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/navigator_thumbnail.h"
#include "app/ui/widgets/scope_widget.h"
#include "core/decoder/decoder_factory.h"
#include "core/interfaces/platform_gl.h"
#include "core/isp/raw_isp_processor_gl.h"
#include "core/player/player_engine.h"
#include "tests/app/ui/gl_test_support.h"
#include "tests/core/isp/log_capture.h"
#include "tests/core/isp/picture_compare.h"
#include "tests/support/clip_synth.h"
#include "tests/support/temp_dir.h"

namespace quorvex::app::ui {
namespace {

constexpr int kClipWidth = 256;
constexpr int kClipHeight = 144;

// Exposes the paint entry so a test can draw and read the back buffer in one go.
class InspectableWindow : public GLViewWindow {
public:
    using GLViewWindow::event;
    using GLViewWindow::paintGL;

    // Paints now and returns what the back buffer holds (top row first).
    QImage paintAndRead() {
        makeCurrent();
        paintGL();
        const int w = static_cast<int>(width() * devicePixelRatio());
        const int h = static_cast<int>(height() * devicePixelRatio());
        QImage image(w, h, QImage::Format_RGBA8888);
        QOpenGLContext::currentContext()->functions()->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                                                                     image.bits());
        doneCurrent();
        return image.mirrored();
    }
};

bool waitFor(const std::function<bool()>& done, int timeoutMs = 8000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QTest::qWait(10);
    }
    return true;
}

QString artifactPath(const QString& name) {
    const QString dir = QStringLiteral(QUORVEX_UI_ARTIFACT_DIR);
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

class PreviewWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useCoreProfileByDefault();
        savedPlatform_ = core::GetPlatformGL();
        core::RegisterPlatformGL(std::make_shared<QtPlatformGL>());
        clipPath_ = (dir_ / "preview.qvxc").string();
        ASSERT_FALSE(test::writeSyntheticClip(clipPath_, kClipWidth, kClipHeight, 32, test::SyntheticPattern::Bars)
                         .empty());
    }

    void TearDown() override {
        releaseWindowAndEngine();
        core::RegisterPlatformGL(savedPlatform_);
    }

    void releaseWindowAndEngine() {
        // The ISP's GL objects belong to the window's context.
        if (window_) {
            if (window_->context() != nullptr) window_->makeCurrent();
            window_->setPlayerEngine(nullptr);
            engine_.reset();
            isp_.reset();
            if (window_->context() != nullptr) window_->doneCurrent();
            window_.reset();
        }
        engine_.reset();
        isp_.reset();
    }

    void makeEngine(bool withDecoder = true) {
        engine_ = std::make_shared<core::PlayerEngine>();
        isp_ = std::make_shared<core::RawISPProcessorGL>();
        isp_->setProvidedShaderSources(shaderResourceText(QStringLiteral("display.vert")), ispShaderCandidates());
        engine_->setISP(isp_);
        if (withDecoder) openClip();
    }

    // The clip at clipPath_ in the engine, at its first frame.
    void openClip() {
        auto decoder = core::CreateDecoderForSource(clipPath_);
        ASSERT_NE(decoder, nullptr);
        ASSERT_TRUE(decoder->open(clipPath_));
        engine_->setDecoder(decoder);
        engine_->seek(0);
    }

    // A shown 480 x 320 window presenting the engine (fit layout).
    void showWindow(bool withEngine = true) {
        window_ = std::make_unique<InspectableWindow>();
        if (withEngine) window_->setPlayerEngine(engine_);
        window_->setPreviewFitMode(true, false);
        window_->resize(480, 320);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Paints until the engine has presented a frame.
    void waitForPicture() {
        ASSERT_TRUE(waitFor([&] {
            window_->requestUpdate();
            return engine_->presentedFrames() > 0 && window_->imageRect().width() > 0;
        })) << "no frame presented";
    }

    test::TempDir dir_;
    std::string clipPath_;
    std::shared_ptr<core::PlatformGL> savedPlatform_;
    std::shared_ptr<core::RawISPProcessorGL> isp_;
    std::shared_ptr<core::PlayerEngine> engine_;
    std::unique_ptr<InspectableWindow> window_;
};

TEST_F(PreviewWindowTest, PresentsTheClipWithItsWaveformScope) {
    makeEngine();
    test::LogCapture log;
    showWindow();
    ScopeWidget scopes;
    QObject::connect(window_.get(), &GLViewWindow::scopeDataReady, &scopes, &ScopeWidget::setScopeData,
                     Qt::QueuedConnection);
    QSignalSpy scopeData(window_.get(), &GLViewWindow::scopeDataReady);
    window_->setScopeEnabled(true);
    waitForPicture();
    ASSERT_TRUE(waitFor([&] {
        window_->requestUpdate();
        return scopeData.count() > 0;
    })) << "no scope read-back completed";
    QApplication::processEvents();

    // 256 x 144 picture: a 64 x 36 read-back, one waveform column per read-back column.
    const auto data = scopeData.last().at(0).value<core::ScopeData>();
    EXPECT_EQ(data.columns, 64);
    EXPECT_EQ(data.rows, 36);
    EXPECT_GT(data.maxWaveformCount, 0u);
    EXPECT_EQ(scopes.canvas()->scopeData().columns, 64);

    // Fit of 16:9 into 480 x 320: 480 x 270 centred.
    EXPECT_EQ(window_->imageRect(), QRect(0, 25, 480, 270));
    const QImage preview = window_->paintAndRead();
    ASSERT_EQ(preview.size(), QSize(480, 320));
    EXPECT_EQ(QColor(preview.pixel(240, 5)), QColor(0, 0, 0));  // letterbox bar
    int lit = 0;
    for (int x = 0; x < 480; x += 4) {
        const QColor c = preview.pixelColor(x, 160);
        if (c.red() + c.green() + c.blue() > 60) ++lit;
    }
    EXPECT_GT(lit, 60) << "the picture row is mostly dark";

    scopes.resize(480, scopes.heightForWidth(480));
    scopes.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scopes));
    QApplication::processEvents();
    const QImage panel = scopes.grab().toImage().convertToFormat(QImage::Format_RGBA8888);
    QImage shot(480, preview.height() + panel.height(), QImage::Format_RGBA8888);
    shot.fill(Qt::black);
    {
        QPainter painter(&shot);
        painter.drawImage(0, 0, preview);
        painter.drawImage(0, preview.height(), panel);
    }
    EXPECT_TRUE(shot.save(artifactPath(QStringLiteral("preview_waveform.png"))));
    // Many paints, one framebuffer: one line about the backing.
    EXPECT_EQ(log.count("[GLViewWindow] backingChanged dpr=1 fb=480x320 win=480x320"), 1);
    // A white bar reads white in the overlaid waveform: the three traces add up at the top.
    const QImage canvas = scopes.canvas()->grab().toImage();
    int white = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor c = canvas.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++white;
        }
    EXPECT_GT(white, 20);
}

TEST_F(PreviewWindowTest, PictureIsUprightAndNotMirrored) {
    // A clip whose top-left quadrant is bright and the rest dark.
    const CINEMADNG_HEADER header = test::syntheticClipHeader(kClipWidth, kClipHeight);
    core::SampleBuffer plane(static_cast<size_t>(kClipWidth) * kClipHeight, 80);
    for (int y = 0; y < kClipHeight / 2; ++y)
        for (int x = 0; x < kClipWidth / 2; ++x) plane[static_cast<size_t>(y * kClipWidth + x)] = 900;
    clipPath_ = (dir_ / "quadrant.qvxc").string();
    ASSERT_FALSE(test::writeClipFromPlanes(clipPath_, header, {plane, plane}).empty());
    makeEngine();
    showWindow();
    window_->setPreviewFitMode(false, false);  // stretch over the whole window
    waitForPicture();
    const QImage shown = window_->paintAndRead();
    const auto brightness = [&](int x, int y) {
        const QColor c = shown.pixelColor(x, y);
        return c.red() + c.green() + c.blue();
    };
    EXPECT_GT(brightness(120, 80), 3 * brightness(360, 80));   // top left bright, top right dark
    EXPECT_GT(brightness(120, 80), 3 * brightness(120, 240));  // bottom left dark
}

TEST_F(PreviewWindowTest, ViewTransformClampsAnnouncesAndLogsOnlyChanges) {
    showWindow(false);
    QSignalSpy scale(window_.get(), &GLViewWindow::viewScaleChanged);
    QSignalSpy offset(window_.get(), &GLViewWindow::viewOffsetChanged);
    test::LogCapture log;
    window_->setViewTransform(20.0f, QPointF(50, -50));
    EXPECT_FLOAT_EQ(window_->viewScale(), 10.0f);
    EXPECT_EQ(window_->viewOffset(), QPointF(9, -9));
    window_->setViewTransform(10.0f, QPointF(9, -9));  // the same again
    window_->setViewScale(10.0f);
    EXPECT_EQ(scale.count(), 1);
    EXPECT_EQ(offset.count(), 1);
    window_->setViewOffset(QPointF(1, 1));
    EXPECT_EQ(scale.count(), 1);
    EXPECT_EQ(offset.count(), 2);
    window_->setViewTransform(0.5f, QPointF(0.3, 0));
    EXPECT_FLOAT_EQ(window_->viewScale(), 1.0f);
    EXPECT_EQ(window_->viewOffset(), QPointF(0, 0));
    EXPECT_EQ(log.count("setViewTransform applying"), 3);
    EXPECT_TRUE(log.contains("setViewTransform applying scale=10 translate=9,-9"));
}

TEST_F(PreviewWindowTest, RepeatedPaintFailuresAreLoggedOncePerChange) {
    test::LogCapture log;
    showWindow(false);
    for (int i = 0; i < 5; ++i) window_->paintAndRead();
    EXPECT_EQ(log.count("paintGL: no m_engine available"), 1);
    EXPECT_EQ(log.count("paintGL: no texture to draw (tex=0). scale=1 (no engine)"), 1);

    makeEngine(false);  // an engine with nothing to show
    window_->setPlayerEngine(engine_);
    const QImage shown = window_->paintAndRead();
    for (int i = 0; i < 5; ++i) window_->paintAndRead();
    EXPECT_EQ(log.count("paintGL: no texture to draw (tex=0). scale=1 pipelineInit=0 lastPresented=-1"), 1);
    // The dark grey clear is what shows.
    EXPECT_EQ(QColor(shown.pixel(240, 160)), QColor(26, 26, 26));
}

TEST_F(PreviewWindowTest, WheelZoomsAboutThePointerAndStopsAtTheLimit) {
    makeEngine();
    showWindow();
    waitForPicture();
    window_->paintAndRead();
    const QRect rect = window_->imageRect();
    ASSERT_EQ(rect, QRect(0, 25, 480, 270));

    const QPointF pointer(360, 100);  // logical, y from the top
    // The picture point under the pointer, in quad units of the image rectangle.
    const auto pictureUnder = [&] {
        const double px = 2.0 * (pointer.x() - rect.x()) / rect.width() - 1.0;
        const double top = 320 - (rect.y() + rect.height());
        const double py = 1.0 - 2.0 * (pointer.y() - top) / rect.height();
        return (QPointF(px, py) - window_->viewOffset()) / window_->viewScale();
    };
    const QPointF before = pictureUnder();
    const auto wheel = [&](QPoint pixel, QPoint angle) {
        QWheelEvent event(pointer, window_->mapToGlobal(pointer), pixel, angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window_.get(), &event);
    };
    wheel({}, {0, 120});
    EXPECT_FLOAT_EQ(window_->viewScale(), 1.25f);
    const QPointF after = pictureUnder();
    EXPECT_NEAR(after.x(), before.x(), 1e-5);
    EXPECT_NEAR(after.y(), before.y(), 1e-5);
    wheel({0, 40}, {});  // a trackpad pixel delta of 40 is one notch
    EXPECT_NEAR(window_->viewScale(), 1.5625f, 1e-5);
    wheel({}, {0, -360});
    EXPECT_FLOAT_EQ(window_->viewScale(), 1.0f);
    EXPECT_EQ(window_->viewOffset(), QPointF(0, 0));

    window_->setViewScale(10.0f);
    test::LogCapture log;
    QSignalSpy scale(window_.get(), &GLViewWindow::viewScaleChanged);
    wheel({}, {0, 120});
    EXPECT_FLOAT_EQ(window_->viewScale(), 10.0f);
    EXPECT_EQ(scale.count(), 0);
    EXPECT_FALSE(log.contains("setViewTransform applying"));
}

TEST_F(PreviewWindowTest, HandBuiltPinchIsHandledOnceWhereverItIsDelivered) {
    makeEngine();
    showWindow();
    waitForPicture();
    window_->paintAndRead();
    const QPointF centre(240, 160);
    const auto pinch = [&](QObject* target, Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, centre, centre,
                                  window_->mapToGlobal(centre), value, QPointF(), 1);
        return QCoreApplication::sendEvent(target, &event);
    };
    EXPECT_TRUE(pinch(window_.get(), Qt::BeginNativeGesture, 0));
    pinch(window_.get(), Qt::ZoomNativeGesture, 0.5);
    EXPECT_FLOAT_EQ(window_->viewScale(), 1.5f);  // once, though the filter saw it too
    // Sent to another object while over the preview: the application filter hands it over.
    QObject elsewhere;
    EXPECT_TRUE(pinch(&elsewhere, Qt::ZoomNativeGesture, 1.0));
    EXPECT_FLOAT_EQ(window_->viewScale(), 3.0f);
    pinch(window_.get(), Qt::ZoomNativeGesture, 100.0);
    EXPECT_FLOAT_EQ(window_->viewScale(), 10.0f);
    pinch(window_.get(), Qt::ZoomNativeGesture, std::nan(""));
    EXPECT_FLOAT_EQ(window_->viewScale(), 10.0f);
    pinch(window_.get(), Qt::ZoomNativeGesture, -0.95);
    EXPECT_FLOAT_EQ(window_->viewScale(), 1.0f);
}

TEST_F(PreviewWindowTest, DragPansAZoomedPictureUpToTheLimitAndDoubleClickIsConsumed) {
    makeEngine();
    showWindow();
    waitForPicture();
    window_->paintAndRead();
    const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, window_->mapToGlobal(at), button, held, Qt::NoModifier);
        return window_->event(&event);
    };
    // At scale 1 a drag keeps the offset at 0.
    mouse(QEvent::MouseButtonPress, {100, 160}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {200, 160}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window_->viewOffset(), QPointF(0, 0));
    mouse(QEvent::MouseButtonRelease, {200, 160}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(window_->isDragging());

    window_->setViewScale(2.0f);
    mouse(QEvent::MouseButtonPress, {100, 160}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(window_->isDragging());
    mouse(QEvent::MouseMove, {340, 160}, Qt::NoButton, Qt::LeftButton);  // half the width
    EXPECT_NEAR(window_->viewOffset().x(), 1.0, 1e-6);
    mouse(QEvent::MouseMove, {440, 160}, Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(window_->viewOffset().x(), 1.0, 1e-6);  // held at the limit
    mouse(QEvent::MouseMove, {440, 160}, Qt::NoButton, Qt::NoButton);  // button gone: drag ends
    EXPECT_FALSE(window_->isDragging());

    mouse(QEvent::MouseButtonPress, {100, 160}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(mouse(QEvent::MouseButtonDblClick, {100, 160}, Qt::LeftButton, Qt::LeftButton));
    EXPECT_FALSE(window_->isDragging());
}

TEST_F(PreviewWindowTest, NavigatorThumbnailShowsOverAZoomedPicture) {
    makeEngine();
    showWindow();
    waitForPicture();
    window_->paintAndRead();
    window_->setViewTransform(2.5f, QPointF(0.5, 0.25));
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 160), window_->mapToGlobal(QPointF(60, 160)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    window_->event(&move);
    ASSERT_TRUE(window_->pointerOverImage());
    const QImage zoomed = window_->paintAndRead();
    // 480 x 270 picture: thumbnail 153 x 86 (0.32 x 270 bounds the height), margin 11.
    EXPECT_EQ(window_->navigatorPosition(), QPoint(480 - 11 - 134, 25 + 11));
    zoomed.save(artifactPath(QStringLiteral("preview_navigator.png")));
    // Inside the thumbnail: the green outline of the visible region somewhere.
    int green = 0;
    const QPoint corner = window_->navigatorPosition();
    for (int y = 320 - corner.y() - 86; y < 320 - corner.y(); ++y) {
        for (int x = corner.x(); x < corner.x() + 134; ++x) {
            const QColor c = zoomed.pixelColor(x, y);
            if (c.green() > c.red() + 60 && c.green() > c.blue() + 60) ++green;
        }
    }
    EXPECT_GT(green, 50);
}

// The bars' colours (white, yellow, cyan, green, magenta, red, blue, black) as red, green and blue
// on or off, read relative to the pixel's brightest channel, so a darkened bar reads as itself.
int barCode(const QColor& c) {
    const int top = std::max({c.red(), c.green(), c.blue()});
    if (top < 16) return 0;
    const int on = std::max(16, top / 2);
    return (c.red() >= on ? 4 : 0) | (c.green() >= on ? 2 : 0) | (c.blue() >= on ? 1 : 0);
}
constexpr int kFirstFrameBars[8] = {0b111, 0b110, 0b011, 0b010, 0b101, 0b100, 0b001, 0b000};

// How far apart two histograms are: the sum over levels of the difference of their shares, per
// channel, the largest of the three (0 alike, 2 nothing in common).
double histogramDistance(const core::ScopeData& a, const core::ScopeData& b) {
    double worst = 0.0;
    for (int c = 0; c < 3; ++c) {
        double totalA = 0.0, totalB = 0.0;
        for (int bin = 0; bin < 256; ++bin) {
            totalA += a.histogram[c][bin];
            totalB += b.histogram[c][bin];
        }
        if (totalA <= 0.0 || totalB <= 0.0) return 2.0;
        double distance = 0.0;
        for (int bin = 0; bin < 256; ++bin) distance += std::fabs(a.histogram[c][bin] / totalA - b.histogram[c][bin] / totalB);
        worst = std::max(worst, distance);
    }
    return worst;
}

struct NavigatorCase {
    const char* name;
    int width;
    int height;
    bool badPixels;  // a RAW pass that needs the full mosaic: nothing is developed reduced
};

void PrintTo(const NavigatorCase& c, std::ostream* os) { *os << c.name; }

class ZoomedNavigator : public PreviewWindowTest, public ::testing::WithParamInterface<NavigatorCase> {};

// Zoomed in on the middle of the bars with the pointer over the picture, the navigator shows the
// whole frame (every bar, darkened outside the part on screen), and the display scopes go on
// measuring the whole frame, not the part on screen: a small clip (the whole frame wanted at about
// its own size), a large one (wanted at a quarter of it), and the large one with bad-pixel
// correction on.
TEST_P(ZoomedNavigator, ShowsTheWholeFrameAndTheScopesGoOnMeasuringIt) {
    const NavigatorCase& param = GetParam();
    clipPath_ = (dir_ / "navigator.qvxc").string();
    ASSERT_FALSE(test::writeSyntheticClip(clipPath_, param.width, param.height, 2, test::SyntheticPattern::Bars).empty());
    makeEngine();
    if (param.badPixels) {
        isp_->setBadPixelOptimizedShaderSources(shaderResourceText(QStringLiteral("bad_pixel_residual.frag")),
                                                shaderResourceText(QStringLiteral("bad_pixel_horizontal_sum.frag")),
                                                shaderResourceText(QStringLiteral("bad_pixel_correct_optimized.frag")));
        isp_->setBadPixelCorrectionParams({true, true, true, 100});
    }
    showWindow();
    QSignalSpy scopeData(window_.get(), &GLViewWindow::scopeDataReady);
    window_->setScopeEnabled(true);
    waitForPicture();
    // The scopes of a picture developed for the view asked for.
    auto scopesOfTheView = [&](const char* view) {
        const uint64_t presented = engine_->presentedFrames();
        EXPECT_TRUE(waitFor([&] {
            window_->requestUpdate();
            return engine_->presentedFrames() > presented || engine_->heldPictureIsCurrent();
        })) << view << ": nothing developed";
        scopeData.clear();
        const bool came = waitFor([&] {
            window_->requestUpdate();
            return !scopeData.isEmpty() && window_->showsCurrentPicture();
        });
        EXPECT_TRUE(came) << view << ": no scope data";
        return came ? scopeData.last().at(0).value<core::ScopeData>() : core::ScopeData{};
    };
    const core::ScopeData fit = scopesOfTheView("fit");

    // Twice the size, about the middle: the part on screen runs from a quarter to three quarters
    // across, the bars of cyan, green, magenta and red.
    window_->setViewTransform(2.0f, QPointF(0.0, 0.0));
    QMouseEvent move(QEvent::MouseMove, QPointF(240, 160), window_->mapToGlobal(QPointF(240, 160)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    window_->event(&move);
    ASSERT_TRUE(window_->pointerOverImage());
    const core::ScopeData zoomed = scopesOfTheView("zoomed");
    EXPECT_LT(histogramDistance(fit, zoomed), 0.3) << "zoomed, the scopes measure another picture";

    const QImage shown = window_->paintAndRead();
    const QString name = QStringLiteral("preview_navigator_%1.png").arg(QString::fromLatin1(param.name));
    shown.save(artifactPath(name));
    const QSize framebuffer(480, 320);
    const std::optional<NavigatorThumbnailSize> size =
        navigatorThumbnailSize(window_->imageRect().size(), framebuffer, 1.0);
    ASSERT_TRUE(size.has_value());
    const QPoint corner = window_->navigatorPosition();  // lower left, y from the bottom
    const int top = framebuffer.height() - corner.y() - size->height;
    for (int bar = 0; bar < 8; ++bar) {
        const QColor c = shown.pixelColor(corner.x() + size->width * (2 * bar + 1) / 16, top + size->height / 2);
        EXPECT_EQ(barCode(c), kFirstFrameBars[bar]) << "bar " << bar << " of the navigator reads " << c.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, ZoomedNavigator,
                         ::testing::Values(NavigatorCase{"small", kClipWidth, kClipHeight, false},
                                           NavigatorCase{"large", 1920, 1280, false},
                                           NavigatorCase{"large_bad_pixels", 1920, 1280, true}),
                         [](const ::testing::TestParamInfo<NavigatorCase>& info) { return std::string(info.param.name); });

TEST_F(PreviewWindowTest, RawScopesComeOncePerPresentedFrame) {
    test::ScopedEnv env("QUORVEX_RAW_SCOPES", "1");
    makeEngine();
    showWindow();
    QSignalSpy raw(window_.get(), &GLViewWindow::rawScopeDataReady);
    QSignalSpy display(window_.get(), &GLViewWindow::scopeDataReady);
    window_->setScopeEnabled(true);
    window_->setRawScopeEnabled(true);
    waitForPicture();
    ASSERT_TRUE(waitFor([&] { return raw.count() > 0; }));
    for (int i = 0; i < 5; ++i) window_->paintAndRead();
    QTest::qWait(150);
    window_->paintAndRead();
    EXPECT_EQ(raw.count(), 1);  // a paused picture: once, however many paints follow
    EXPECT_EQ(display.count(), 0);
    const auto data = raw.at(0).at(0).value<core::RawScopeData>();
    EXPECT_EQ(data.bitDepth, 10);
    EXPECT_EQ(data.codeRange, 1024);
    // 256 x 144 samples at step 2: every sample counted once.
    uint64_t total = 0;
    for (uint64_t v : data.histogram) total += v;
    EXPECT_EQ(total, static_cast<uint64_t>(kClipWidth) * kClipHeight);
}

TEST_F(PreviewWindowTest, RawScopesNeedTheEnvironmentSwitch) {
    test::ScopedEnv env("QUORVEX_RAW_SCOPES", "0");
    makeEngine();
    showWindow();
    QSignalSpy raw(window_.get(), &GLViewWindow::rawScopeDataReady);
    QSignalSpy display(window_.get(), &GLViewWindow::scopeDataReady);
    window_->setScopeEnabled(true);
    window_->setRawScopeEnabled(true);
    waitForPicture();
    for (int i = 0; i < 5; ++i) window_->paintAndRead();
    QTest::qWait(150);
    window_->paintAndRead();
    EXPECT_EQ(raw.count(), 0);
    EXPECT_EQ(display.count(), 0);
    // Back to the display source: the read-back runs again.
    window_->setRawScopeEnabled(false);
    ASSERT_TRUE(waitFor([&] {
        window_->requestUpdate();
        return display.count() > 0;
    }));
}

TEST_F(PreviewWindowTest, FrameRateMeterReportsWhilePlaying) {
    makeEngine();
    showWindow();
    waitForPicture();
    window_->setShowActualFps(true);
    window_->setContinuousRender(true);
    QSignalSpy fps(window_.get(), &GLViewWindow::actualFpsUpdated);
    // The meter reports after half a second of playing; a slow machine can reach the clip's end
    // first, so the clip starts over until it does.
    ASSERT_TRUE(waitFor([&] {
        if (!engine_->isPlaying()) {
            engine_->seek(0);
            engine_->play();
        }
        return fps.count() > 0;
    }));
    EXPECT_GT(fps.last().at(0).toDouble(), 0.0);
    engine_->pause();
    window_->setContinuousRender(false);
}

// The display shader from the resources, drawn off screen over a strip of test colours.
TEST(DisplayShader, FalseColourMatchesTheZoneTable) {
    test::useCoreProfileByDefault();
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    QOpenGLExtraFunctions* gl = context.extraFunctions();

    const std::vector<DisplayColour> colours = {
        {1, 1, 1}, {1, 0, 0}, {0.975f, 0.975f, 0.975f}, {0, 0, 0}, {0.03f, 0.03f, 0.03f}, {0.07f, 0.07f, 0.07f},
        {0.46f, 0.46f, 0.46f}, {0.58f, 0.58f, 0.58f}, {0.3f, 0.3f, 0.3f}, {0.2f, 0.4f, 0.3f}, {0.8f, 0.1f, 0.5f}};
    const int n = static_cast<int>(colours.size());
    std::vector<float> texels;
    for (const DisplayColour& c : colours) texels.insert(texels.end(), {c.r, c.g, c.b, 1.0f});
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, n, 1, 0, GL_RGBA, GL_FLOAT, texels.data());
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    QOpenGLShaderProgram program;
    ASSERT_TRUE(program.addShaderFromSourceFile(QOpenGLShader::Vertex, ":/shaders/display.vert"));
    ASSERT_TRUE(program.addShaderFromSourceFile(QOpenGLShader::Fragment, ":/shaders/display.frag"));
    ASSERT_TRUE(program.link()) << program.log().toStdString();
    QOpenGLFramebufferObjectFormat fboFormat;
    fboFormat.setInternalTextureFormat(GL_RGBA32F);
    QOpenGLFramebufferObject fbo(n, 1, fboFormat);
    ASSERT_TRUE(fbo.bind());
    const float quad[] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, -1, 1, 1, 1, 1, 1, 0};
    QOpenGLVertexArrayObject vao;
    vao.create();
    vao.bind();
    GLuint vbo = 0;
    gl->glGenBuffers(1, &vbo);
    gl->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    gl->glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    gl->glEnableVertexAttribArray(0);
    gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    gl->glEnableVertexAttribArray(1);
    gl->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    program.bind();
    QMatrix4x4 identity;
    program.setUniformValue("u_transform", identity);
    program.setUniformValue("u_texture", 0);
    gl->glViewport(0, 0, n, 1);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, texture);  // the framebuffer object bound its own texture

    for (const bool falseColour : {true, false}) {
        program.setUniformValue("u_false_color", falseColour ? 1 : 0);
        gl->glDrawArrays(GL_TRIANGLES, 0, 6);
        std::vector<float> out(static_cast<size_t>(n) * 4);
        gl->glReadPixels(0, 0, n, 1, GL_RGBA, GL_FLOAT, out.data());
        for (int i = 0; i < n; ++i) {
            const DisplayColour want = falseColour ? falseColourOf(colours[static_cast<size_t>(i)])
                                                   : colours[static_cast<size_t>(i)];
            EXPECT_NEAR(out[static_cast<size_t>(i) * 4 + 0], want.r, 2e-3) << i << " false colour " << falseColour;
            EXPECT_NEAR(out[static_cast<size_t>(i) * 4 + 1], want.g, 2e-3) << i;
            EXPECT_NEAR(out[static_cast<size_t>(i) * 4 + 2], want.b, 2e-3) << i;
            EXPECT_NEAR(out[static_cast<size_t>(i) * 4 + 3], 1.0f, 1e-6) << i;
        }
    }
    program.release();
    vao.release();
    gl->glDeleteBuffers(1, &vbo);
    gl->glDeleteTextures(1, &texture);
    fbo.release();
    context.doneCurrent();
}

}  // namespace
}  // namespace quorvex::app::ui

namespace quorvex::app::ui {
namespace {

// Each 8-bit pixel of a window picture against a float picture placed at (left, top) of it.
int largestDifference(const QImage& shown, const test::Picture& expected, int left, int top) {
    int largest = 0;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const QColor c = shown.pixelColor(left + x, top + y);
            const int rgb[3] = {c.red(), c.green(), c.blue()};
            for (int k = 0; k < 3; ++k) {
                const int want = static_cast<int>(std::lround(std::clamp(expected.at(x, y, k), 0.0, 1.0) * 255.0));
                largest = std::max(largest, std::abs(rgb[k] - want));
            }
        }
    }
    return largest;
}

// A zone plate four times the window's size: at fit the window draws the engine's area average
// pixel for pixel; zoomed to one source pixel per window pixel it draws the full development of
// the part on screen, pixel for pixel; in between, the area average of that part.
// Without a GPU a development takes longer than a frame. An update request lets the engine develop
// what is due and returns; the paint that shows it comes once the GL has finished, so no paint
// waits for a development.
TEST_F(PreviewWindowTest, AnUpdateRequestDevelopsAheadAndPaintsWhenTheDevelopmentIsDone) {
    makeEngine();
    showWindow();
    waitForPicture();
    QTest::qWait(100);

    const uint64_t presented = engine_->presentedFrames();
    engine_->requestReprocessCurrentFrame();
    // The upload buffer the development takes may still need its storage, which update requests
    // of their own give first.
    QEvent request(QEvent::UpdateRequest);
    for (int i = 0; i < 10 && !isp_->fullDevelopmentStorageReady(); ++i) window_->event(&request);
    ASSERT_EQ(engine_->presentedFrames(), presented);
    QSignalSpy swapped(window_.get(), &QOpenGLWindow::frameSwapped);
    window_->update();
    window_->event(&request);
    EXPECT_EQ(engine_->presentedFrames(), presented + 1) << "the update request developed the frame";
    EXPECT_EQ(swapped.count(), 0) << "and did not paint while the GL developed it";

    ASSERT_TRUE(waitFor([&] { return swapped.count() > 0; })) << "painted once the development was done";
    EXPECT_EQ(engine_->presentedFrames(), presented + 1) << "with the picture developed ahead";
}

// A frame decoded while the development of another is in flight (the last seek of a scrub, or a
// step) asks for its update before the window has painted the one in flight, and that update only
// paints it: the new frame is developed and shown after it, never left waiting under a label that
// already names it.
TEST_F(PreviewWindowTest, AFrameDecodedWhileAnotherIsDevelopedIsShownAfterIt) {
    makeEngine();
    showWindow();
    waitForPicture();
    QTest::qWait(100);

    engine_->requestReprocessCurrentFrame();
    QEvent request(QEvent::UpdateRequest);
    for (int i = 0; i < 10 && !isp_->fullDevelopmentStorageReady(); ++i) window_->event(&request);
    const uint64_t presented = engine_->presentedFrames();
    window_->update();
    window_->event(&request);
    ASSERT_EQ(engine_->presentedFrames(), presented + 1) << "no development in flight";

    // The decode thread holds the seek's frame; the window's event loop has not run meanwhile.
    constexpr long long kSought = 5;
    engine_->requestSeek(kSought);
    for (int waited = 0; engine_->seekIsPending() && waited < 10000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(engine_->seekIsPending()) << "the seek's frame was not decoded";
    window_->event(&request);

    EXPECT_TRUE(waitFor([&] { return engine_->lastPresented.load() == kSought && window_->showsCurrentPicture(); }))
        << "the frame shown is " << engine_->lastPresented.load() << ", not the one sought";
}

// Counts the paints that developed a picture themselves.
class PaintCountingWindow : public InspectableWindow {
public:
    int developedInPaint = 0;

    void paintGL() override {
        const uint64_t before = presentedFrames();
        InspectableWindow::paintGL();
        if (presentedFrames() != before) ++developedInPaint;
    }
};

// At start-up the engine takes the clip's frame before the preview's ISP is ready (the ISP waits
// for the window's GL), and that frame counts as presented with no picture. When the ISP comes
// while that presentation is awaited, the picture is developed in an update request ahead of its
// paint, as every other picture is, and not in the paint (on a busy machine without a GPU, a
// third of a second in which the window stands still).
TEST_F(PreviewWindowTest, AFrameTakenBeforeTheIspCameIsDevelopedAheadOfItsPaint) {
    engine_ = std::make_shared<core::PlayerEngine>();
    isp_ = std::make_shared<core::RawISPProcessorGL>();
    isp_->setProvidedShaderSources(shaderResourceText(QStringLiteral("display.vert")), ispShaderCandidates());
    ASSERT_NO_FATAL_FAILURE(openClip());
    auto counting = std::make_unique<PaintCountingWindow>();
    PaintCountingWindow* window = counting.get();
    window_ = std::move(counting);
    window->setPlayerEngine(engine_);
    window->setPreviewFitMode(true, false);
    window->resize(480, 320);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(waitFor([&] {
        window->requestUpdate();
        return engine_->presentedFrames() > 0;
    })) << "the frame was not taken without the ISP";
    QTest::qWait(100);

    // Another frame taken without the ISP, in an update request, and the ISP comes while that
    // presentation is awaited (the window's event loop has not run meanwhile).
    constexpr long long kSought = 5;
    engine_->requestSeek(kSought);
    for (int waited = 0; engine_->seekIsPending() && waited < 10000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(engine_->seekIsPending()) << "the seek's frame was not decoded";
    const uint64_t presented = engine_->presentedFrames();
    QEvent request(QEvent::UpdateRequest);
    window->event(&request);
    ASSERT_EQ(engine_->presentedFrames(), presented + 1) << "the frame was not taken";
    window->makeCurrent();
    engine_->setISP(isp_);
    ASSERT_TRUE(engine_->initializeVideoPipeline(kClipWidth, kClipHeight));
    window->doneCurrent();

    ASSERT_TRUE(waitFor([&] { return engine_->lastPresented.load() == kSought && window->showsCurrentPicture(); }))
        << "the picture of frame " << kSought << " was not shown";
    EXPECT_EQ(window->developedInPaint, 0) << "a paint developed the picture";
}

// A preview that is not on screen (its container hidden while clips switch) shows nothing: its
// update requests develop nothing, neither in a paint on the GUI thread nor ahead. Once it is shown
// again what came meanwhile, a new clip or a new look of the same frame, is developed and painted.
TEST_F(PreviewWindowTest, AWindowNotOnScreenDevelopsOnlyOnceItIsShownAgain) {
    for (const bool newClip : {true, false}) {
        SCOPED_TRACE(newClip ? "a new clip" : "the frame developed anew");
        makeEngine();
        showWindow();
        waitForPicture();
        QTest::qWait(100);

        window_->hide();
        ASSERT_TRUE(waitFor([&] { return !window_->isExposed(); }));
        if (newClip)
            ASSERT_NO_FATAL_FAILURE(openClip());
        else
            engine_->requestReprocessCurrentFrame();
        QTest::qWait(200);  // the frame is decoded
        const uint64_t presented = engine_->presentedFrames();
        window_->requestUpdate();
        QEvent request(QEvent::UpdateRequest);
        for (int i = 0; i < 3; ++i) window_->event(&request);
        QTest::qWait(100);
        EXPECT_EQ(engine_->presentedFrames(), presented) << "developed while not on screen";

        QSignalSpy swapped(window_.get(), &QOpenGLWindow::frameSwapped);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        EXPECT_TRUE(waitFor([&] { return engine_->presentedFrames() > presented && swapped.count() > 0; }))
            << "not developed and painted once shown";
        releaseWindowAndEngine();
    }
}

// Before its first expose the window's GL is set up in an update request of its own, which
// develops and draws nothing.
TEST_F(PreviewWindowTest, AWindowNotYetOnScreenSetsItsGLUpAndDevelopsNothing) {
    makeEngine();
    window_ = std::make_unique<InspectableWindow>();
    window_->setPlayerEngine(engine_);
    window_->resize(480, 320);
    window_->create();
    QTest::qWait(200);  // the frame is decoded
    ASSERT_FALSE(window_->isExposed());
    QSignalSpy swapped(window_.get(), &QOpenGLWindow::frameSwapped);
    QEvent request(QEvent::UpdateRequest);
    window_->update();
    window_->event(&request);
    EXPECT_NE(window_->context(), nullptr) << "no GL set up";
    window_->update();
    window_->event(&request);
    QTest::qWait(100);
    EXPECT_EQ(engine_->presentedFrames(), 0u);
    EXPECT_LE(swapped.count(), 1) << "painted again while not on screen";
}

// A software rasteriser clears new storage byte by byte, longer than a frame at large sizes: an
// update request that finds the development's storage missing gives it and develops in a later one.
TEST_F(PreviewWindowTest, NewStorageIsGivenInUpdateRequestsBeforeTheOneThatDevelops) {
    makeEngine();
    showWindow();
    waitForPicture();
    QTest::qWait(100);

    // A new ISP, as a clip of another size gets: none of its storage is there yet.
    window_->makeCurrent();
    auto fresh = std::make_shared<core::RawISPProcessorGL>();
    fresh->setProvidedShaderSources(shaderResourceText(QStringLiteral("display.vert")), ispShaderCandidates());
    engine_->setISP(fresh);
    isp_ = fresh;
    ASSERT_TRUE(engine_->initializeVideoPipeline(kClipWidth, kClipHeight));
    window_->doneCurrent();
    engine_->requestReprocessCurrentFrame();

    const uint64_t presented = engine_->presentedFrames();
    QEvent request(QEvent::UpdateRequest);
    window_->event(&request);
    EXPECT_EQ(engine_->presentedFrames(), presented) << "the first update request developed the frame";
    int requests = 1;
    while (!fresh->fullDevelopmentStorageReady() && requests < 10) {
        window_->event(&request);
        ++requests;
        EXPECT_EQ(engine_->presentedFrames(), presented) << "update request " << requests << " developed the frame";
    }
    EXPECT_TRUE(fresh->fullDevelopmentStorageReady()) << "after " << requests << " update requests";
    ASSERT_TRUE(waitFor([&] { return engine_->presentedFrames() == presented + 1; })) << "developed once the storage was there";
}

// A clip shown reduced never develops whole: none of the whole development's storage is made
// for it (at 4608x3072 clearing it would hold the window for half a second).
TEST_F(PreviewWindowTest, AClipShownReducedGetsNoStorageForTheWholeDevelopment) {
    clipPath_ = (dir_ / "large.qvxc").string();
    ASSERT_FALSE(test::writeSyntheticClip(clipPath_, 1920, 1280, 2, test::SyntheticPattern::Bars).empty());
    // The pipeline is set up for the clip's size before the clip is in the engine, as when the
    // window switches clips: what will be developed is not known yet.
    makeEngine(false);
    showWindow();
    window_->makeCurrent();
    ASSERT_TRUE(engine_->initializeVideoPipeline(1920, 1280));
    window_->doneCurrent();
    QEvent request(QEvent::UpdateRequest);
    for (int i = 0; i < 5; ++i) window_->event(&request);
    EXPECT_FALSE(isp_->fullDevelopmentStorageReady()) << "before the clip came";

    ASSERT_NO_FATAL_FAILURE(openClip());
    waitForPicture();
    QTest::qWait(100);
    EXPECT_TRUE(engine_->previewPicture().texture != 0);
    EXPECT_FALSE(isp_->fullDevelopmentStorageReady()) << "while it is shown reduced";
}

// What the X server shows of the window.
QImage onScreen(QWindow& window) { return window.screen()->grabWindow(window.winId()).toImage(); }

// The share of a picture's pixels that are black.
double blackShare(const QImage& shown) {
    if (shown.isNull()) return 1.0;
    int black = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            if (c.red() < 10 && c.green() < 10 && c.blue() < 10) ++black;
        }
    }
    return static_cast<double>(black) / (static_cast<double>(shown.width()) * shown.height());
}

// A 3:2 clip of colour bars four times the window's size, at one source pixel per window pixel.
class PreviewZoomTest : public PreviewWindowTest {
protected:
    void SetUp() override {
        PreviewWindowTest::SetUp();
        clipPath_ = (dir_ / "bars.qvxc").string();
        ASSERT_FALSE(test::writeSyntheticClip(clipPath_, 1920, 1280, 2, test::SyntheticPattern::Bars).empty());
        makeEngine();
        showWindow();
        waitForPicture();
        QTest::qWait(100);
        fitBlack_ = blackShare(onScreen(*window_));  // its black bar and the dark end of its ramp
        ASSERT_NO_FATAL_FAILURE(zoomTo(4.0f));
    }

    // Zooms and waits until the picture for the new view is on screen.
    void zoomTo(float scale) {
        const uint64_t presented = engine_->presentedFrames();
        window_->setViewTransform(scale, QPointF(0, 0));
        QSignalSpy swapped(window_.get(), &QOpenGLWindow::frameSwapped);
        ASSERT_TRUE(waitFor([&] {
            if (engine_->presentedFrames() == presented) window_->requestUpdate();
            return engine_->presentedFrames() > presented && swapped.count() > 0;
        })) << "no picture at " << scale << "x";
        QTest::qWait(50);
    }

    double fitBlack_ = 0.0;
};

// Zooming out from one source pixel per window pixel, the user asks for the next view while the
// last one is still being developed. The window shows the last whole picture, as it was
// developed, until the new one is ready: never a picture developed for one view drawn for
// another (partly black, or small in the middle).
TEST_F(PreviewZoomTest, ZoomingOutShowsEachPictureWholeAtTheViewItWasDevelopedFor) {
    EXPECT_LT(blackShare(onScreen(*window_)), 0.02);  // the middle of the bars has no black
    // One step out: the part on screen is still developed in full. Then out to fit before the
    // GL has finished that development.
    const uint64_t presented = engine_->presentedFrames();
    window_->setViewTransform(3.0f, QPointF(0, 0));
    QEvent request(QEvent::UpdateRequest);
    for (int i = 0; i < 10 && engine_->presentedFrames() == presented; ++i) window_->event(&request);
    ASSERT_EQ(engine_->presentedFrames(), presented + 1) << "the 3x view was not developed";
    QSignalSpy swapped(window_.get(), &QOpenGLWindow::frameSwapped);
    window_->setViewTransform(1.0f, QPointF(0, 0));
    ASSERT_TRUE(waitFor([&] { return swapped.count() > 0; })) << "the development was never painted";
    const QImage first = onScreen(*window_);
    first.save(artifactPath(QStringLiteral("preview_zoom_out_step.png")));
    EXPECT_LT(blackShare(first), 0.02) << "the picture developed for 3x was drawn partly, at the size of another view";

    // The fit view is developed and shown after it, whole.
    ASSERT_TRUE(waitFor([&] {
        window_->requestUpdate();
        return engine_->previewPicture().x1 == 1920.0 && engine_->previewPicture().texture != 0 &&
               engine_->presentedFrames() >= presented + 2;
    })) << "the fit view was never developed";
    QTest::qWait(100);
    const QImage fit = onScreen(*window_);
    fit.save(artifactPath(QStringLiteral("preview_zoom_out_fit.png")));
    EXPECT_NEAR(blackShare(fit), fitBlack_, 0.01);
}

// Paused, nothing repaints the picture by itself: the navigator still moves out of the pointer's
// way, with the paints its move asks for, and back once the pointer has gone.
TEST_F(PreviewZoomTest, PausedTheNavigatorMovesOutOfThePointersWay) {
    auto pointTo = [&](QPoint local) {
        QCursor::setPos(window_->mapToGlobal(local));
        QMouseEvent move(QEvent::MouseMove, QPointF(local), window_->mapToGlobal(QPointF(local)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        window_->event(&move);
    };
    pointTo({100, 100});
    ASSERT_TRUE(window_->pointerOverImage());
    ASSERT_TRUE(waitFor([&] { return window_->navigatorPosition().x() >= 0; })) << "the navigator was never drawn";
    const QPoint home = window_->navigatorPosition();  // lower left, framebuffer pixels from the bottom
    QTest::qWait(300);                                  // past the hold between two moves
    ASSERT_EQ(window_->navigatorPosition(), home);

    // Onto the navigator: it goes to the top right of the picture.
    const QSize framebuffer(480, 320);
    const std::optional<NavigatorThumbnailSize> size =
        navigatorThumbnailSize(window_->imageRect().size(), framebuffer, 1.0);
    ASSERT_TRUE(size.has_value());
    const QPoint topRight = clampNavigatorPosition(
        navigatorTopRightPosition(window_->imageRect(), framebuffer, *size), window_->imageRect(), framebuffer, *size);
    ASSERT_NE(topRight, home);
    pointTo({home.x() + 10, window_->height() - home.y() - 10});
    EXPECT_TRUE(waitFor([&] { return window_->navigatorPosition() == topRight; }, 3000))
        << "the navigator stayed at " << window_->navigatorPosition().x() << "," << window_->navigatorPosition().y();

    // The pointer away again: it comes home.
    pointTo({100, 100});
    EXPECT_TRUE(waitFor([&] { return window_->navigatorPosition() == home; }, 3000))
        << "the navigator stayed at " << window_->navigatorPosition().x() << "," << window_->navigatorPosition().y();
}

// Zooming within the full development develops the samples already on the GPU again: no upload
// of the frame, and no new storage for one, which a software rasteriser clears byte by byte
// (hundreds of milliseconds of the window's time at 4608x3072 on a loaded machine).
TEST_F(PreviewZoomTest, ZoomingWithinTheFullDevelopmentNeedsNoNewStorage) {
    for (const float scale : {3.0f, 2.5f, 4.0f, 5.0f}) {
        SCOPED_TRACE(scale);
        const uint64_t presented = engine_->presentedFrames();
        window_->setViewTransform(scale, QPointF(0, 0));
        QEvent request(QEvent::UpdateRequest);
        window_->event(&request);
        EXPECT_EQ(engine_->presentedFrames(), presented + 1) << "the update request gave storage, not the picture";
        QSignalSpy swapped(window_.get(), &QOpenGLWindow::frameSwapped);
        ASSERT_TRUE(waitFor([&] {
            if (engine_->presentedFrames() == presented) window_->requestUpdate();
            return swapped.count() > 0 && engine_->presentedFrames() > presented;
        }));
    }
}

TEST_F(PreviewWindowTest, DrawsWhatTheEngineDevelopedForItPixelForPixel) {
    clipPath_ = (dir_ / "zone_plate.qvxc").string();
    ASSERT_FALSE(test::writeSyntheticClip(clipPath_, 1920, 1280, 2, test::SyntheticPattern::ZonePlate).empty());
    makeEngine();
    showWindow();
    waitForPicture();
    const QImage fit = window_->paintAndRead();
    EXPECT_EQ(window_->imageRect(), QRect(0, 0, 480, 320));
    EXPECT_TRUE(fit.save(artifactPath(QStringLiteral("preview_fit_fine_pattern_after.png"))));
    window_->makeCurrent();
    core::PlayerEngine::PreviewPicture picture = engine_->previewPicture();
    EXPECT_EQ(picture.x1, 1920.0);
    const test::Picture reduced = test::readTexture(picture.texture, 480, 320);
    window_->doneCurrent();
    EXPECT_LE(largestDifference(fit, reduced, 0, 0), 1);
    {
        // For comparison, what the window drew at fit before it developed for its own size: the
        // whole frame developed at its own size, minified by linear filtering.
        window_->makeCurrent();
        engine_->setPreviewTarget({});
        engine_->requestReprocessCurrentFrame();
        const test::Picture whole = test::readTexture(engine_->render(), 1920, 1280);
        window_->doneCurrent();
        const test::Picture sampled = test::linearSample(whole, 480, 320);
        QImage before(480, 320, QImage::Format_RGB32);
        for (int y = 0; y < 320; ++y) {
            for (int x = 0; x < 480; ++x) {
                int rgb[3];
                for (int c = 0; c < 3; ++c) {
                    rgb[c] = static_cast<int>(std::lround(std::clamp(sampled.at(x, y, c), 0.0, 1.0) * 255.0));
                }
                before.setPixel(x, y, qRgb(rgb[0], rgb[1], rgb[2]));
            }
        }
        EXPECT_TRUE(before.save(artifactPath(QStringLiteral("preview_fit_fine_pattern_before.png"))));
    }

    // 4x: one source pixel per window pixel, the middle of the frame.
    window_->setViewTransform(4.0f, QPointF(0, 0));
    const QImage oneToOne = window_->paintAndRead();
    window_->makeCurrent();
    picture = engine_->previewPicture();
    EXPECT_EQ(picture.x1, 1920.0);  // the full output, developed where it is seen
    const test::Picture full = test::readTexture(picture.texture, 1920, 1280);
    window_->doneCurrent();
    test::Picture middle{480, 320, std::vector<double>(480 * 320 * 4)};
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 480; ++x)
            for (int c = 0; c < 4; ++c) middle.rgba[(static_cast<size_t>(y) * 480 + x) * 4 + c] = full.at(720 + x, 480 + y, c);
    EXPECT_LE(largestDifference(oneToOne, middle, 0, 0), 1);

    // 1.6x: the middle 1200 x 800 source pixels, area-averaged onto the window.
    window_->setViewTransform(1.6f, QPointF(0, 0));
    const QImage between = window_->paintAndRead();
    window_->makeCurrent();
    picture = engine_->previewPicture();
    EXPECT_NEAR(picture.x0, 360.0, 1e-3);  // 1.6 as a float
    EXPECT_NEAR(picture.x1, 1560.0, 1e-3);
    const test::Picture part = test::readTexture(picture.texture, 480, 320);
    window_->doneCurrent();
    EXPECT_LE(largestDifference(between, part, 0, 0), 1);
}

}  // namespace
}  // namespace quorvex::app::ui
