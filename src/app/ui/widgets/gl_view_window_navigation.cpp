// Pointer navigation of the preview (wheel, pinch and drag zoom and pan, pointer tracking over
// the picture) and the navigator thumbnail drawn over a zoomed picture.
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <cmath>

#include "app/ui/widgets/gl_view_window.h"
#include "core/player/player_engine.h"

namespace quorvex::app::ui {

// Ends any drag, so a later move pans nothing until a new left press sets m_dragging again. The
// wheel, gestures, double clicks, focus loss and hiding all come through here.
void GLViewWindow::cancelPointerInteraction() {
    m_dragging = false;
    m_lastDragPos = QPoint(0, 0);
}

// Takes a position in window coordinates and compares it with the picture's rectangle, which is
// kept in framebuffer pixels. A repaint is asked for only when the answer changes while zoomed, as
// the navigator shows only then.
void GLViewWindow::updatePointerOverImage(QPointF position) {
    const double dpr = devicePixelRatio();
    const int framebufferHeight = static_cast<int>(height() * dpr);
    const int left = static_cast<int>(m_imageRect.x() / dpr);
    // m_imageRect counts y from the bottom, as OpenGL does, while the pointer counts from the top.
    // With a ratio of 2, a window 500 high and a rectangle at y 100 with height 600, top is (1000
    // - 700) / 2 = 150.
    const int top = static_cast<int>((framebufferHeight - (m_imageRect.y() + m_imageRect.height())) / dpr);
    const int w = static_cast<int>(m_imageRect.width() / dpr);
    const int h = static_cast<int>(m_imageRect.height() / dpr);
    const QPoint p = position.toPoint();
    const bool over = p.x() >= left && p.x() <= left + w && p.y() >= top && p.y() <= top + h;
    if (over == m_pointerOverImage) return;
    m_pointerOverImage = over;
    if (isZoomed()) requestUpdate();
}

// The anchor is in framebuffer pixels, so callers multiply window positions by the device pixel
// ratio first. When no transform comes back, the view stays as it is.
void GLViewWindow::zoomAbout(float newScale, QPointF anchor) {
    const std::optional<ViewTransform> next =
        zoomAboutAnchor({m_viewScale, m_viewOffset}, newScale, anchor, m_imageRect, devicePixelRatio(), height());
    if (next) setViewTransform(next->scale, next->offset);
}

void GLViewWindow::wheelEvent(QWheelEvent* event) {
    // A wheel step ends a drag, so that no later move pans from a position taken before the zoom.
    cancelPointerInteraction();
    const std::optional<float> scale =
        wheelZoomScale(m_viewScale, event->pixelDelta(), event->angleDelta(), m_maxViewScale);
    // Without a picture rectangle there is nothing to anchor the zoom to; the base class still
    // gets the event below.
    if (scale && m_imageRect.width() > 0 && m_imageRect.height() > 0) {
        zoomAbout(*scale, event->position() * devicePixelRatio());
    }
    QOpenGLWindow::wheelEvent(event);
}

bool GLViewWindow::handleNativeGesture(QEvent* e) {
    auto* gesture = static_cast<QNativeGestureEvent*>(e);
    switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
        case Qt::EndNativeGesture:
            gesture->accept();
            return true;
        case Qt::ZoomNativeGesture:
        case Qt::SmartZoomNativeGesture: {
            const std::optional<float> scale = pinchZoomScale(m_viewScale, gesture->value(), m_maxViewScale);
            // No usable scale leaves the switch, and the gesture goes on to the base class. A
            // usable scale consumes the gesture even when there is no picture to zoom.
            if (!scale) break;
            if (m_imageRect.width() > 0 && m_imageRect.height() > 0) {
                const QPointF local = mapFromGlobal(gesture->globalPosition().toPoint());
                zoomAbout(*scale, local * devicePixelRatio());
            }
            gesture->accept();
            return true;
        }
        default:
            break;
    }
    return QOpenGLWindow::event(e);
}

bool GLViewWindow::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonDblClick:
            cancelPointerInteraction();
            e->accept();
            return true;
        // After any of these the button release may never reach this window, which would leave
        // m_dragging set. The base class still handles the event.
        case QEvent::FocusOut:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
        case QEvent::UngrabMouse:
            cancelPointerInteraction();
            break;
        case QEvent::NativeGesture:
            cancelPointerInteraction();
            return handleNativeGesture(e);
        case QEvent::Enter:
            updatePointerOverImage(mapFromGlobal(QCursor::pos()));
            break;
        // The pointer is known to be outside, so the flag is cleared directly instead of testing a
        // position.
        case QEvent::Leave:
            if (m_pointerOverImage) {
                m_pointerOverImage = false;
                if (isZoomed()) requestUpdate();
            }
            break;
        case QEvent::UpdateRequest:
            return handleUpdateRequest(e);
        case QEvent::Paint:
            return handleExposePaint(e);
        default:
            break;
    }
    return QOpenGLWindow::event(e);
}

// Takes up native gestures that were delivered to another object while the pointer is over this
// window. The test against this keeps the window's own gestures from being handled twice, and one
// that event() does not handle goes on to the watched object.
bool GLViewWindow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::NativeGesture && watched != this) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(e);
        const QPoint local = mapFromGlobal(gesture->globalPosition().toPoint());
        if (isVisible() && local.x() >= 0 && local.y() >= 0 && local.x() <= width() && local.y() <= height()) {
            if (event(e)) return true;
        }
    }
    return QOpenGLWindow::eventFilter(watched, e);
}

void GLViewWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_lastDragPos = event->position().toPoint();
    }
    QOpenGLWindow::mousePressEvent(event);
}

void GLViewWindow::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) {
        // The button was released without this window hearing of it, so the drag ends at the first
        // move that shows it up.
        if (!(event->buttons() & Qt::LeftButton)) {
            cancelPointerInteraction();
        } else if (m_imageRect.width() > 0 && m_imageRect.height() > 0) {
            const QPoint position = event->position().toPoint();
            if (isZoomed()) {
                // The step is measured from the previous move, not from the press, which is why
                // m_lastDragPos must follow the pointer after each step.
                setViewTransform(m_viewScale, dragViewOffset(m_viewOffset, position - m_lastDragPos,
                                                             devicePixelRatio(), m_imageRect.size()));
            } else {
                // At fit there is nothing to pan; the view is held at scale 1 with no offset.
                setViewTransform(1.0f, QPointF(0.0, 0.0));
            }
            m_lastDragPos = position;
        }
    }
    // This comes before the navigator request, which reads the m_pointerOverImage flag set here.
    updatePointerOverImage(event->position());
    requestUpdateForNavigatorMove(event->position().toPoint());
    QOpenGLWindow::mouseMoveEvent(event);
}

void GLViewWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) cancelPointerInteraction();
    QOpenGLWindow::mouseReleaseEvent(event);
}

// Works out size, framebuffer and target position of the thumbnail for a pointer in window
// coordinates. Both the move handler and the drawing use it, so they agree on the target; it is
// empty when no thumbnail size can be had.
std::optional<GLViewWindow::NavigatorPlacement> GLViewWindow::navigatorPlacement(QPoint pointer) const {
    const double dpr = devicePixelRatio();
    const QSize fb(static_cast<int>(width() * dpr), static_cast<int>(height() * dpr));
    const std::optional<NavigatorThumbnailSize> size =
        navigatorThumbnailSize(m_imageRect.size(), fb, dpr, m_hudMaxSize, m_hudMaxMargin);
    if (!size) return std::nullopt;
    const QPoint home = navigatorHomePosition(m_imageRect, fb, *size);
    // The hot zone is built from the home position, not from where the thumbnail is now. It
    // therefore stays put while the thumbnail moves aside, and a pointer resting in it does not
    // send the thumbnail back and forth.
    const QRect hotZone = navigatorHotZone(home, fb, *size, dpr);
    QPoint destination = home;
    if (hotZone.contains(pointer)) {
        destination = navigatorTopRightPosition(m_imageRect, fb, *size);
    }
    return NavigatorPlacement{*size, fb, clampNavigatorPosition(destination, m_imageRect, fb, *size)};
}

void GLViewWindow::requestUpdateForNavigatorMove(QPoint pointer) {
    // The navigator is drawn over a zoomed picture with the pointer on it; its moves advance with
    // paints, which a paused picture does not otherwise get.
    if (!m_pointerOverImage || m_pictureView.scale <= kZoomedScaleThreshold || !m_hudMotion.placed()) return;
    const std::optional<NavigatorPlacement> placement = navigatorPlacement(pointer);
    if (placement && m_hudMotion.moving(placement->destination)) requestUpdate();
}

// Draws in two passes: the picture itself into the box, then an overlay painted with QImage and
// blended on top. It needs a current OpenGL context and leaves the viewport on m_imageRect.
void GLViewWindow::drawThumbnailHud(unsigned texture, const ViewTransform& view) {
    if (!m_program.isLinked()) return;
    const double dpr = devicePixelRatio();
    // A paint carries no pointer position, so the cursor is asked for it.
    const std::optional<NavigatorPlacement> placement = navigatorPlacement(mapFromGlobal(QCursor::pos()));
    if (!placement) return;
    const NavigatorThumbnailSize& size = placement->size;
    const QSize fb = placement->framebuffer;
    if (!m_hudClock.isValid()) m_hudClock.start();
    const QPoint at = clampNavigatorPosition(m_hudMotion.advance(placement->destination, fb, m_hudClock.elapsed()),
                                             m_imageRect, fb, size);
    // A move under way, or one held back a moment, is drawn on by the paints it asks for.
    if (m_hudMotion.moving(placement->destination)) requestUpdate();
    const QRect box(at, QSize(size.width, size.height));
    m_hudBox = box;

    glViewport(box.x(), box.y(), box.width(), box.height());
    // glClear ignores the viewport; without the scissor box it would blacken the whole
    // framebuffer.
    glEnable(GL_SCISSOR_TEST);
    glScissor(box.x(), box.y(), box.width(), box.height());
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    QMatrix4x4 identity;
    m_program.bind();
    // The identity keeps the zoomed view's transform out of the thumbnail.
    m_program.setUniformValue("u_transform", identity);
    m_program.setUniformValue("u_texture", 0);
    m_program.setUniformValue("u_false_color", m_falseColor ? 1 : 0);
    if (!m_vao.isCreated()) createQuad();
    glActiveTexture(GL_TEXTURE0);
    // With no picture texture the box stays black, and the overlay is still drawn over it.
    if (texture != 0) {
        glBindTexture(GL_TEXTURE_2D, texture);
        m_vao.bind();
        glDrawArrays(GL_TRIANGLES, 0, 6);
        m_vao.release();
    }
    glViewport(m_imageRect.x(), m_imageRect.y(), m_imageRect.width(), m_imageRect.height());

    const bool knownPicture = m_engine && m_engine->getWidth() > 0 && m_engine->getHeight() > 0 &&
                              m_imageRect.width() > 0 && m_imageRect.height() > 0;
    const QImage overlay = renderNavigatorOverlay(box.size(), knownPicture, view.scale, view.offset,
                                                  size.lineScale, dpr)
                               .convertToFormat(QImage::Format_RGBA8888);
    if (m_hudTexture == 0) glGenTextures(1, &m_hudTexture);
    glBindTexture(GL_TEXTURE_2D, m_hudTexture);
    // RGBA8888 rows are whole multiples of four bytes, so they match this alignment without
    // padding: a width of 101 gives 404 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, overlay.width(), overlay.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 overlay.constBits());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The binding has changed from the picture to the overlay, and the record must say so for the
    // code that compares against it.
    m_lastBoundTexture = m_hudTexture;

    glViewport(box.x(), box.y(), box.width(), box.height());
    glEnable(GL_BLEND);
    // RGBA8888 holds colour that is not premultiplied by alpha, which is what this blend function
    // expects.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The overlay keeps its own colours; the setting for the picture is put back after the draw.
    m_program.setUniformValue("u_false_color", 0);
    m_vao.bind();
    glDrawArrays(GL_TRIANGLES, 0, 6);
    m_vao.release();
    glDisable(GL_BLEND);
    m_program.setUniformValue("u_false_color", m_falseColor ? 1 : 0);
    m_program.release();
    glViewport(m_imageRect.x(), m_imageRect.y(), m_imageRect.width(), m_imageRect.height());
    // u_transform now holds the identity.
    m_transformValid = false;
}

}  // namespace quorvex::app::ui
