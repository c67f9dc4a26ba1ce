// Developing ahead of the paint: an update request lets the engine develop what is due, and the
// paint that shows it comes once the GL has finished (a fence, polled). Without a GPU the
// development is the slow part of a frame; this way the GUI thread never waits for it.
#include <QResizeEvent>

#include <cmath>

#include "app/ui/widgets/gl_view_window.h"
#include "app/ui/widgets/preview_image_rect.h"
#include "app/ui/widgets/preview_target.h"
#include "core/player/player_engine.h"

namespace quorvex::app::ui {

QSize GLViewWindow::framebufferSize() const {
    const double dpr = devicePixelRatio();
    return {static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr))};
}

bool GLViewWindow::updatePreviewTarget(QSize fb) {
    // The engine develops what is shown, at the size it is shown: tell it before it renders.
    const int w = m_engine->getWidth();
    const int h = m_engine->getHeight();
    const QRect rect = previewImageRect(fb.width(), fb.height(), w, h, m_sourceDisplayAspect, m_aspectFill, m_fitMode);
    // The display scopes read the whole frame, and so does the navigator over a zoomed picture.
    const bool wantWhole = (m_scopeEnabled && !m_rawScopeEnabled) || (m_pointerOverImage && isZoomed());
    m_targetView = ViewTransform{m_viewScale, m_viewOffset};
    const core::PlayerEngine::PreviewTarget target = previewTargetFor(fb, rect, w, h, m_targetView, wantWhole);
    if (target == m_engine->previewTarget()) return false;
    m_engine->setPreviewTarget(target);
    return true;
}

unsigned GLViewWindow::renderForTarget() {
    const uint64_t presented = m_engine->presentedFrames();
    const unsigned texture = m_engine->render();
    if (m_engine->presentedFrames() != presented) {
        m_pictureView = m_targetView;
        m_developedFrame = {m_engine->lastPresented.load(), m_engine->sourceSerial()};
        m_developedClock.start();
    }
    return texture;
}

qint64 GLViewWindow::latestPictureShownMs() const {
    if (!m_engine || !isExposed() || m_drawnPresentedCount != m_engine->presentedFrames() || !m_drawnClock.isValid())
        return -1;
    return m_drawnClock.elapsed();
}

qint64 GLViewWindow::latestPictureAgeMs() const {
    return m_developedClock.isValid() ? m_developedClock.elapsed() : -1;
}

long long GLViewWindow::holdFrameOnScreen() {
    if (!m_engine) return -1;
    const bool showsThisSource = isExposed() && m_drawnPresentedCount != kNoCounter && m_drawnFrame.index >= 0 &&
                                 m_drawnFrame.source == m_engine->sourceSerial();
    if (!showsThisSource) return m_engine->getCurrentFrameIndex();
    // Only a picture of another frame developed since the last paint is ahead of the screen (one
    // of the same frame, developed anew, shows what the user saw).
    const bool aheadOfScreen =
        m_drawnPresentedCount != m_engine->presentedFrames() && !(m_developedFrame == m_drawnFrame);
    // The engine is also headed elsewhere while a seek is under way whose frame is not shown yet
    // (the loop's restart at the end of the range).
    if (!aheadOfScreen && m_engine->getCurrentFrameIndex() == m_drawnFrame.index) return m_drawnFrame.index;
    // The screen keeps the picture it shows until the frame sought again is developed.
    if (aheadOfScreen) m_withheldPresentedCount = m_engine->presentedFrames();
    m_engine->requestSeek(m_drawnFrame.index);
    return m_drawnFrame.index;
}

bool GLViewWindow::withholdsLatestPicture() const {
    return m_withheldPresentedCount != kNoCounter && m_engine && m_engine->presentedFrames() == m_withheldPresentedCount;
}

bool GLViewWindow::glSetUp() {
    if (!m_glInitialized && !m_cannotDraw && handle() != nullptr) {
        // Qt sets the context up on a resize too, and there without using it after.
        QResizeEvent resize(size(), size());
        QOpenGLWindow::resizeEvent(&resize);
    }
    return m_glInitialized;
}

bool GLViewWindow::handleUpdateRequest(QEvent* event) {
    if (!glSetUp()) return true;
    // Nothing of a window that is not on screen is seen (its container is hidden while clips
    // switch): no development, and above all none in a paint. The expose asks again. Only the
    // window's GL is set up, in a turn of its own ahead of the first expose.
    if (!isExposed()) {
        m_updateAwaitsExpose = true;
        if (m_glInitialized) return true;
        m_paintSource = PaintSource::NotOnScreen;
        const bool handled = QOpenGLWindow::event(event);
        m_paintSource = PaintSource::DevelopInPaint;
        return handled;
    }
    if (developAheadOfPaint()) return true;
    if (withholdsLatestPicture()) {
        // Nothing to paint until the frame on screen is developed again; continuous rendering
        // keeps asking meanwhile, as its paints would.
        if (m_continuousRender) requestUpdate();
        return true;
    }
    m_withheldPresentedCount = kNoCounter;
    m_paintSource = PaintSource::DevelopedAhead;
    const bool handled = QOpenGLWindow::event(event);
    m_paintSource = PaintSource::DevelopInPaint;
    return handled;
}

bool GLViewWindow::handleExposePaint(QEvent* event) {
    if (!glSetUp()) return true;
    m_paintSource = PaintSource::AsItIs;
    const bool handled = QOpenGLWindow::event(event);
    m_paintSource = PaintSource::DevelopInPaint;
    return handled;
}

bool GLViewWindow::developAheadOfPaint() {
    if (m_developFence != nullptr) return true;  // the poll asks for the paint when it is done
    if (m_developedAwaitingPaint) {
        m_developedAwaitingPaint = false;
        // An update asked for while the development was in flight (a seek's frame decoded
        // meanwhile, new settings) came as this one, which only paints: what is due gets an
        // update of its own.
        if (m_engine && m_engine->hasPictureDue()) requestUpdate();
        return false;
    }
    if (!m_engine || !m_glInitialized || context() == nullptr) return false;
    makeCurrent();
    if (QOpenGLContext::currentContext() != context()) return false;
    updatePreviewTarget(framebufferSize());
    if (m_engine->prepareDevelopmentStorage()) {
        // New storage is cleared byte by byte without a GPU: each piece gets a turn of its own,
        // and the development comes after the last.
        requestUpdate();
        return true;
    }
    const uint64_t presented = m_engine->presentedFrames();
    renderForTarget();
    if (m_engine->presentedFrames() == presented) return false;  // nothing new: paint now
    // The scopes' reduction of the new picture goes with it, so the paint's read-back does not
    // wait for the GL. (Not for the first picture: its paint compiles the view's draw.)
    if (m_drewPicture) {
        const core::PlayerEngine::PreviewPicture picture = m_engine->previewPicture();
        reduceForScope(picture.wholeTexture, picture.wholeWidth, picture.wholeHeight, m_engine->getWidth(),
                       m_engine->getHeight());
    }
    m_developFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (m_developFence == nullptr) return false;
    m_developPoll.start();
    return true;
}

void GLViewWindow::pollDevelopment() {
    if (m_developFence == nullptr) {
        m_developPoll.stop();
        return;
    }
    makeCurrent();
    if (QOpenGLContext::currentContext() != context()) return;
    if (glClientWaitSync(m_developFence, 0, 0) == GL_TIMEOUT_EXPIRED) return;
    glDeleteSync(m_developFence);
    m_developFence = nullptr;
    m_developPoll.stop();
    m_developedAwaitingPaint = true;
    requestUpdate();
}

void GLViewWindow::finishDevelopment() {
    if (m_developFence == nullptr) return;
    constexpr GLuint64 kSecondNs = 1000000000;
    while (glClientWaitSync(m_developFence, GL_SYNC_FLUSH_COMMANDS_BIT, kSecondNs) == GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(m_developFence);
    m_developFence = nullptr;
    m_developPoll.stop();
}

}  // namespace quorvex::app::ui
