/*
 * Pure functions over a scale and an offset; the caller holds the current transform. A wheel or
 * pinch event first becomes a limited scale, which zoomAboutAnchor combines with the pointer
 * position into a full transform. Dragging shifts the offset without limiting it, so its result
 * needs clampViewTransform to keep the picture over the rectangle.
 */
#include "app/ui/widgets/preview_view_transform.h"

#include <algorithm>
#include <cmath>

namespace quorvex::app::ui {

ViewTransform clampViewTransform(float scale, QPointF offset, float maxScale) {
    // Non-finite input is replaced first because the comparisons and clamps below give no useful
    // result for NaN.
    if (!std::isfinite(scale)) scale = 1.0f;
    if (!std::isfinite(static_cast<float>(offset.x())) || !std::isfinite(static_cast<float>(offset.y()))) {
        offset = QPointF(0.0, 0.0);
    }
    if (scale < 1.0f) return {1.0f, QPointF(0.0, 0.0)};
    scale = std::min(scale, maxScale);
    if (scale <= kZoomedScaleThreshold) return {scale, QPointF(0.0, 0.0)};
    // The zoomed quad spans offset - scale to offset + scale. At scale 3 the limit is 2, where the
    // span is -1..5 and still reaches the left edge.
    const double limit = static_cast<double>(scale) - 1.0;
    return {scale, QPointF(std::clamp(offset.x(), -limit, limit), std::clamp(offset.y(), -limit, limit))};
}

bool viewScaleDiffers(float a, float b) {
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) > kViewTransformEpsilon;
}

bool viewOffsetDiffers(QPointF a, QPointF b) {
    return std::fabs(a.x() - b.x()) > kViewTransformEpsilon ||
           std::fabs(a.y() - b.y()) > kViewTransformEpsilon;
}

namespace {

float limitScale(float scale, float maxScale) {
    return scale < 1.0f ? 1.0f : std::min(scale, maxScale);
}

}  // namespace

std::optional<float> wheelZoomScale(float scale, QPoint pixelDelta, QPoint angleDelta, float maxScale) {
    double steps = 0.0;
    // Pixel deltas take precedence. A purely horizontal one leaves steps at 0 and does not fall
    // back to the angle.
    if (!pixelDelta.isNull()) {
        steps = pixelDelta.y() / 40.0;
    } else if (!angleDelta.isNull()) {
        steps = angleDelta.y() / 120.0;
    }
    if (std::fabs(steps) < 1e-6) return std::nullopt;
    // One step up from 2 gives 2.5; one step down gives 1.6.
    return limitScale(scale * std::pow(1.25f, static_cast<float>(steps)), maxScale);
}

std::optional<float> pinchZoomScale(float scale, double value, float maxScale) {
    if (!std::isfinite(value) || std::fabs(value) <= 1e-6) return std::nullopt;
    // A value of 0.1 enlarges by 10 %; -1 or less makes the product zero or negative, which
    // limitScale raises to 1.
    return limitScale(scale * (1.0f + static_cast<float>(value)), maxScale);
}

std::optional<ViewTransform> zoomAboutAnchor(const ViewTransform& current, float newScale,
                                             QPointF anchor, const QRect& imageRect, double dpr,
                                             int windowHeight) {
    // At or below the zoom threshold the result is this centred identity, so the rectangle is not
    // needed.
    ViewTransform next{1.0f, QPointF(0.0, 0.0)};
    if (newScale > kZoomedScaleThreshold) {
        if (imageRect.width() <= 0 || imageRect.height() <= 0) return std::nullopt;
        const float x = static_cast<float>(imageRect.x());
        const float y = static_cast<float>(imageRect.y());
        const float width = static_cast<float>(imageRect.width());
        const float height = static_cast<float>(imageRect.height());
        // An anchor beside the picture, for example over a bar, acts as the nearest picture
        // column.
        const float ax = std::clamp(static_cast<float>(anchor.x()), x, x + width - 1.0f);
        const float ay = std::clamp(static_cast<float>(anchor.y()), y, y + height - 1.0f);
        // The rectangle counts y from the bottom but the anchor from the top, so its top edge is
        // measured down from the window's height in framebuffer pixels.
        const float top = static_cast<float>(dpr * windowHeight) - (y + height);
        const float px = 2.0f * (ax - x) / width - 1.0f;
        const float py = 1.0f - 2.0f * (ay - top) / height;
        const float ratio = current.scale <= 1e-6f ? 1.0f : newScale / current.scale;
        const float limit = newScale - 1.0f;
        // Solves for the offset that leaves the anchor p fixed: p - ratio * (p - offset). Going
        // from scale 1 to 2 at p = 0.5 with offset 0 gives -0.5, and 2 * 0.5 - 0.5 is 0.5 again.
        const float tx = (1.0f - ratio) * px + ratio * static_cast<float>(current.offset.x());
        const float ty = (1.0f - ratio) * py + ratio * static_cast<float>(current.offset.y());
        next = {newScale, QPointF(std::clamp(tx, -limit, limit), std::clamp(ty, -limit, limit))};
    }
    if (!viewScaleDiffers(next.scale, current.scale) && !viewOffsetDiffers(next.offset, current.offset)) {
        return std::nullopt;
    }
    return next;
}

QPointF dragViewOffset(QPointF offset, QPoint delta, double dpr, QSize rectSize) {
    // The rectangle is 2 units wide, hence the factor: 100 logical pixels at dpr 2 over 1000
    // pixels move the offset by 0.4. The y factor is negative because pointer y runs downwards.
    // rectSize must not be empty, as both sides are divisors.
    const float dx = static_cast<float>(delta.x() * dpr * 2.0) / static_cast<float>(rectSize.width());
    const float dy = static_cast<float>(delta.y() * dpr * -2.0) / static_cast<float>(rectSize.height());
    return QPointF(offset.x() + dx, offset.y() + dy);
}

}  // namespace quorvex::app::ui
