// The preview surface: an OpenGL window that draws the player engine's developed texture into
// an image rectangle (fit, fill or stretch) through the view transform (zoom 1..10 with pan) and
// the display shader with its false-colour zones; it feeds the display and RAW scopes, measures
// the presented frame rate, and lets the user zoom and pan with wheel, pinch and drag, showing a
// navigator thumbnail over a zoomed picture.
//
// Threads: everything runs on the GUI thread, which owns the window's GL context; the engine's
// render() runs in that context. The engine's presented-frame counter and lastPresented are
// read without a lock. The display scopes are computed from the read-back pixels on a worker
// thread and come back by a queued call.
//
// Developing ahead: an update request first lets the engine develop what is due, and the paint
// that shows it waits until the GL has finished it (a fence, polled), so the GUI thread never
// sits in a paint while a software rasteriser develops a frame. An expose draws the picture
// developed last and asks for the next; a grab develops what is due in its paint. A picture is
// always drawn at the view it was developed for: after a zoom or a pan the last whole picture
// stays as it was until the one for the new view is ready. A pause keeps the frame on screen: a
// picture of the next frame developed ahead of its paint is not shown after it.
#pragma once

#include <QElapsedTimer>
#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWindow>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "app/ui/widgets/display_scope_worker.h"
#include "app/ui/widgets/navigator_thumbnail.h"
#include "app/ui/widgets/once_per_change_log.h"
#include "app/ui/widgets/preview_view_transform.h"
#include "app/ui/widgets/scope_metatypes.h"

namespace quorvex::core {
class PlayerEngine;
}

namespace quorvex::app::ui {

class GLViewWindow : public QOpenGLWindow, protected QOpenGLExtraFunctions {
    Q_OBJECT

public:
    explicit GLViewWindow(QWindow* parent = nullptr);
    ~GLViewWindow() override;

    // --- Set-up and switches (GUI thread)
    void setPlayerEngine(std::shared_ptr<core::PlayerEngine> engine);
    void setScopeEnabled(bool on);
    void setRawScopeEnabled(bool on);
    void setContinuousRender(bool on);
    void setAspectFill(bool fill);
    void setPreviewFitMode(bool fit, bool fill);
    void setPreviewSourceDisplayAspect(double aspect);
    void setShowActualFps(bool on) { m_showActualFps = on; }
    void setFalseColor(bool on);
    // Darkens the whole picture, as the layer of a modal dialog darkens the window around it.
    void setDimmed(bool on);
    void setViewScale(float scale);
    void setViewOffset(const QPointF& offset);
    void setViewTransform(float scale, const QPointF& offset);
    // Ends a drag (the main window calls it when it switches full-screen mode).
    void cancelPointerInteraction();

    // --- State
    float viewScale() const { return m_viewScale; }
    QPointF viewOffset() const { return m_viewOffset; }
    // Where the picture was drawn last: framebuffer pixels, y from the bottom.
    QRect imageRect() const { return m_imageRect; }
    bool pointerOverImage() const { return m_pointerOverImage; }
    bool isDragging() const { return m_dragging; }
    bool falseColor() const { return m_falseColor; }
    bool dimmed() const { return m_dimmed; }
    // Lower-left corner of the navigator thumbnail (negative until first drawn).
    QPoint navigatorPosition() const { return m_hudMotion.position(); }
    // Where the last paint drew the navigator (framebuffer pixels, y from the bottom); empty when
    // it drew none.
    QRect navigatorBox() const { return m_hudBox; }
    static bool isIntelIntegratedGpu() { return s_isIntelIntegratedGpu; }
    // The engine's count of frames it developed for this window, and whether it plays.
    uint64_t presentedFrames() const;
    bool playing() const;
    // Paints that drew a picture: a frame is presented before the GL pipeline is set up, and
    // until then the preview shows nothing and the engine refuses to play.
    uint64_t picturesDrawn() const { return m_picturesDrawn; }
    // Whether the window shows the engine's latest picture as it is to be seen now: paused on a
    // frame developed for the current settings and view, nothing in flight, and the last paint drew
    // that development at this view, dimmed or not as the window is now. For tests and diagnostics.
    bool showsCurrentPicture() const;
    // For the user's pause, the engine paused already: the frame the picture on screen shows is the
    // one the user paused on. A picture of another frame developed ahead of its paint is never
    // shown, nor the frame of a seek under way: the engine goes back to the frame on screen.
    // Returns the frame the preview then names (the engine's current frame when it shows no
    // picture of this clip), -1 without an engine.
    long long holdFrameOnScreen();
    // How long the screen has shown the engine's latest picture, in milliseconds; -1 while that
    // picture is still on its way (developed ahead of its paint) or the window is not on screen.
    qint64 latestPictureShownMs() const;
    // How long ago the engine developed its latest picture for this window, in milliseconds; -1
    // before the first.
    qint64 latestPictureAgeMs() const;

signals:
    void actualFpsUpdated(double fps);
    void scopeDataReady(const quorvex::core::ScopeData& data);
    void rawScopeDataReady(const quorvex::core::RawScopeData& data);
    void viewScaleChanged(float scale);
    void viewOffsetChanged(const QPointF& offset);
    // Once, when the window's OpenGL context could not be made or made current: the preview
    // draws nothing from then on. reason says which.
    void cannotDraw(const QString& reason);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void exposeEvent(QExposeEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr uint64_t kNoCounter = std::numeric_limits<uint64_t>::max();
    static constexpr int kScopeRingSize = 3;

    void createQuad();
    bool linkDisplayProgram();
    // Draws the texture into the current viewport through the display shader with the matrix.
    void drawTexture(unsigned texture, const QMatrix4x4& transform);
    void dimFramebuffer(QSize framebuffer);
    // Reads the whole picture (width x height texels of a source of sourceWidth x sourceHeight)
    // back for the display scopes.
    void updateScope(unsigned texture, int width, int height, int sourceWidth, int sourceHeight);
    // Scales the picture down to the read-back size on the GL (nothing when it is that size).
    void reduceForScope(unsigned texture, int width, int height, int sourceWidth, int sourceHeight);
    static QSize scopeReadSize(int width, int height, int sourceWidth, int sourceHeight);
    void harvestScopeReadbacks(bool& pending);
    void updateRawScope();
    void releaseScopeResources();
    void updateFrameRateMeter();
    void logBackingChange(double dpr, QSize framebuffer);
    void updatePointerOverImage(QPointF position);
    bool isZoomed() const { return m_viewScale > kZoomedScaleThreshold; }
    void zoomAbout(float newScale, QPointF anchor);
    bool handleNativeGesture(QEvent* event);
    // The navigator over a picture drawn at `view`.
    void drawThumbnailHud(unsigned texture, const ViewTransform& view);
    // The navigator's size and where it belongs with the pointer at `pointer` (window coordinates):
    // out of its way; nothing when there is no room for it.
    struct NavigatorPlacement {
        NavigatorThumbnailSize size;
        QSize framebuffer;
        QPoint destination;
    };
    std::optional<NavigatorPlacement> navigatorPlacement(QPoint pointer) const;
    // A pointer move that sends the navigator elsewhere asks for the paint that moves it.
    void requestUpdateForNavigatorMove(QPoint pointer);
    void requestUpdateIfExposed();
    // The engine's preview target for the view as it is now; true when it changed (the engine
    // then develops its frame for it at the next render()).
    bool updatePreviewTarget(QSize framebuffer);
    // The engine's render(), noting the view a new picture was developed for.
    unsigned renderForTarget();
    QSize framebufferSize() const;
    // Qt's own paint of the window uses its context without asking whether it could be made
    // current, and crashes when not: the context is set up (initializeGL) ahead of the first
    // paint, and a window whose context is not current is never painted. True when it can be.
    bool glSetUp();
    // An update request: developed ahead, then painted once the development is done.
    bool handleUpdateRequest(QEvent* event);
    // An expose: the picture as it is now, and a development ahead of the next paint if it had none.
    bool handleExposePaint(QEvent* event);
    // Lets the engine develop what is due before an update request paints; true when it did and
    // the paint is to wait for the fence.
    bool developAheadOfPaint();
    void pollDevelopment();
    // Waits for a development still in flight (a paint that cannot be put off).
    void finishDevelopment();
    // The engine's latest picture is one holdFrameOnScreen() keeps off the screen.
    bool withholdsLatestPicture() const;

    // --- Presentation and scopes
    std::shared_ptr<core::PlayerEngine> m_engine;
    QOpenGLShaderProgram m_program;
    QOpenGLVertexArrayObject m_vao;
    QOpenGLBuffer m_vbo{QOpenGLBuffer::VertexBuffer};
    bool m_glInitialized = false;
    bool m_cannotDraw = false;  // initializeGL found no current context
    bool m_drewPicture = false;  // a developed picture was drawn in this context
    bool m_continuousRender = false;
    bool m_aspectFill = false;
    bool m_fitMode = false;
    double m_sourceDisplayAspect = 0.0;
    bool m_showActualFps = false;
    bool m_falseColor = false;
    bool m_dimmed = false;
    bool m_scopeEnabled = false;
    bool m_rawScopeEnabled = false;
    QElapsedTimer m_scopeTimer;
    QElapsedTimer m_rawScopeTimer;
    uint64_t m_lastScopeCounter = kNoCounter;
    uint64_t m_lastRawScopeCounter = kNoCounter;
    unsigned m_scopeReadFbo = 0;
    unsigned m_scopeDrawFbo = 0;
    unsigned m_scopeTexture = 0;
    // The read-back targets only grow: a software rasteriser clears every byte of new storage,
    // tens of milliseconds per buffer at 4608x3072, so a clip of another size reuses them, and
    // each buffer gets its storage when its slot is first read into.
    int m_scopeTextureWidth = 0;
    int m_scopeTextureHeight = 0;
    std::array<unsigned, kScopeRingSize> m_scopePbos{};
    std::array<size_t, kScopeRingSize> m_scopePboBytes{};
    std::array<GLsync, kScopeRingSize> m_scopeFences{};
    // The size each pending read was issued with.
    std::array<QSize, kScopeRingSize> m_scopeReadSizes{};
    int m_scopePboIndex = 0;
    // The engine's presented count whose picture the reduced copy holds.
    uint64_t m_scopeReducedCounter = kNoCounter;
    std::unique_ptr<DisplayScopeWorker> m_scopeWorker;
    QElapsedTimer m_fpsTimer;
    QElapsedTimer m_fpsLogTimer;
    int m_fpsFrameCount = 0;
    uint64_t m_lastPresentedCount = 0;
    double m_lastDpr = -1.0;
    QSize m_lastFbSize{-1, -1};
    float m_viewScale = 1.0f;
    float m_maxViewScale = kDefaultMaxViewScale;
    QPointF m_viewOffset{0.0, 0.0};
    QRect m_imageRect;
    unsigned m_lastBoundTexture = 0;
    bool m_textureUniformSet = false;
    bool m_transformValid = false;
    QMatrix4x4 m_transform;  // the uploaded u_transform
    // The view of the target last given to the engine, and the view the engine's picture was
    // developed for (the one it is drawn at).
    ViewTransform m_targetView;
    ViewTransform m_pictureView;
    // The development issued ahead of its paint while the GL still works on it.
    GLsync m_developFence = nullptr;
    QTimer m_developPoll;
    bool m_developedAwaitingPaint = false;
    bool m_updateAwaitsExpose = false;  // an update request came while the window was not on screen
    // How a paint gets its picture: developed in the paint (grabs), developed ahead of it (update
    // requests), drawn as it is with a development asked for after it (exposes), or none at all
    // (the paint that sets the GL up while the window is not on screen).
    enum class PaintSource { DevelopInPaint, DevelopedAhead, AsItIs, NotOnScreen };
    PaintSource m_paintSource = PaintSource::DevelopInPaint;
    // Paint failures repeat every frame; each distinct one is logged once.
    OncePerChangeLog m_paintFailureLog;
    uint64_t m_picturesDrawn = 0;
    // What the last paint that drew a picture drew: the engine's presented count, and whether it
    // was dimmed.
    uint64_t m_drawnPresentedCount = kNoCounter;
    bool m_drawnDimmed = false;
    // The frame of the engine's latest picture, and of the picture the last paint drew (-1: none),
    // each with the engine's source serial.
    struct PictureFrame {
        long long index = -1;
        uint64_t source = 0;
        bool operator==(const PictureFrame&) const = default;
    };
    PictureFrame m_developedFrame;
    PictureFrame m_drawnFrame;
    // Since the engine's latest picture was developed, and since a paint first drew it.
    QElapsedTimer m_developedClock;
    QElapsedTimer m_drawnClock;
    // The engine's presented count of a picture that is not to be shown (kNoCounter: none).
    uint64_t m_withheldPresentedCount = kNoCounter;

    // --- Pointer navigation and navigator thumbnail
    bool m_dragging = false;
    QPoint m_lastDragPos{0, 0};
    bool m_pointerOverImage = false;
    QSize m_hudMaxSize = kNavigatorMaxLogicalSize;
    int m_hudMaxMargin = kNavigatorMaxLogicalMargin;
    NavigatorThumbnailMotion m_hudMotion;
    QElapsedTimer m_hudClock;
    unsigned m_hudTexture = 0;
    QRect m_hudBox;

    static bool s_loggedOpenGLInfo;
    static bool s_isIntelIntegratedGpu;
};

}  // namespace quorvex::app::ui
