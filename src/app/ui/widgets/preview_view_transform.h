// Zoom and pan of the preview: the clamped view transform and the pointer gestures that change
// it. Offsets are in units of half the image rectangle (x to the right, y upwards), so a quad
// point p lands at scale * p + offset.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <optional>

namespace quorvex::app::ui {

inline constexpr float kDefaultMaxViewScale = 10.0f;
// Scales at or below this count as not zoomed.
inline constexpr float kZoomedScaleThreshold = 1.00001f;
inline constexpr double kViewTransformEpsilon = 1e-6;

struct ViewTransform {
    float scale = 1.0f;
    QPointF offset;
};

// Non-finite values reset; scale is held in 1..maxScale and the offset within
// [1 - scale, scale - 1], so the zoomed picture always covers the image rectangle.
ViewTransform clampViewTransform(float scale, QPointF offset, float maxScale);

// Whether a and b differ by more than the transform epsilon in scale or either offset component.
bool viewScaleDiffers(float a, float b);
bool viewOffsetDiffers(QPointF a, QPointF b);

// Scale after a wheel event: trackpad pixel deltas of 40 or mouse notches of 120 are one step of
// x1.25. Nothing when the event has no vertical step.
std::optional<float> wheelZoomScale(float scale, QPoint pixelDelta, QPoint angleDelta, float maxScale);

// Scale after a pinch of value v (finite and not tiny), else nothing.
std::optional<float> pinchZoomScale(float scale, double value, float maxScale);

// The transform that keeps the picture point under the anchor (framebuffer pixels, y from the
// top) in place while zooming to newScale; imageRect is in framebuffer pixels, y from the bottom.
// Nothing when the result equals the current transform or the rectangle is empty. newScale is
// already limited to the allowed range.
std::optional<ViewTransform> zoomAboutAnchor(const ViewTransform& current, float newScale,
                                             QPointF anchor, const QRect& imageRect, double dpr,
                                             int windowHeight);

// Offset after a drag by delta logical pixels over an image rectangle of rectSize framebuffer
// pixels: a drag of the whole width moves the offset by 2.
QPointF dragViewOffset(QPointF offset, QPoint delta, double dpr, QSize rectSize);

}  // namespace quorvex::app::ui
