/*
 * Converts between three spaces: framebuffer pixels, the picture quad (-1 to 1, y upwards) and
 * source pixels (y downwards). previewTargetFor inverts the view transform on each axis with
 * visibleRange to find the source region on screen and its pixel size. previewDrawMatrix goes the
 * other way and places a texture of such a region. Both must use the same transform convention, or
 * a developed part would land in the wrong place.
 */
#include "app/ui/widgets/preview_target.h"

#include <algorithm>
#include <cmath>

namespace quorvex::app::ui {
namespace {

// The visible range of one axis in picture quad coordinates (-1 .. 1), from the framebuffer's
// extent seen from the image rectangle's viewport; false when nothing is visible.
bool visibleRange(int rectStart, int rectSize, int framebufferSize, double scale, double offset, double& from,
                  double& to) {
    // The framebuffer in the viewport's normalised coordinates, limited to the viewport.
    const double clipFrom = std::max(-1.0, -1.0 - 2.0 * rectStart / rectSize);
    // A rectangle of 1778 starting at -389 in a framebuffer of 1000 gives about -0.56 to 0.56: the
    // cropped sides drop out.
    const double clipTo = std::min(1.0, -1.0 + 2.0 * (framebufferSize - rectStart) / rectSize);
    const double drawnFrom = std::max(clipFrom, offset - scale);
    const double drawnTo = std::min(clipTo, offset + scale);
    if (!(drawnTo > drawnFrom)) return false;
    // Undoes scale * p + offset to get back to quad coordinates.
    from = (drawnFrom - offset) / scale;
    to = (drawnTo - offset) / scale;
    return true;
}

}  // namespace

core::PlayerEngine::PreviewTarget previewTargetFor(QSize framebuffer, const QRect& imageRect, int frameWidth,
                                                   int frameHeight, const ViewTransform& transform,
                                                   bool wantWhole) {
    core::PlayerEngine::PreviewTarget target;
    // Written as a negated comparison so that a NaN scale is rejected as well.
    if (frameWidth < 1 || frameHeight < 1 || imageRect.width() < 1 || imageRect.height() < 1 ||
        framebuffer.width() < 1 || framebuffer.height() < 1 || !(transform.scale > 0.0f)) {
        return target;
    }
    const double scale = transform.scale;
    double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
    if (!visibleRange(imageRect.x(), imageRect.width(), framebuffer.width(), scale, transform.offset.x(), left,
                      right) ||
        !visibleRange(imageRect.y(), imageRect.height(), framebuffer.height(), scale, transform.offset.y(),
                      bottom, top)) {
        return target;
    }
    core::PreviewRegion& shown = target.shown;
    // Picture quad y runs upwards; source rows downwards.
    shown.x0 = (left + 1.0) / 2.0 * frameWidth;
    shown.x1 = (right + 1.0) / 2.0 * frameWidth;
    // The vertical flip makes the top edge the first row, so top feeds y0 and bottom feeds y1.
    shown.y0 = (1.0 - top) / 2.0 * frameHeight;
    shown.y1 = (1.0 - bottom) / 2.0 * frameHeight;
    // Size in framebuffer pixels, not source pixels. At scale 2 with no offset and a 1920-wide
    // rectangle that fills the framebuffer, half the picture is visible and still covers 0.5 *
    // 1920 * 2 = 1920 pixels.
    shown.width = std::max(1, static_cast<int>(std::lround((right - left) / 2.0 * imageRect.width() * scale)));
    shown.height = std::max(1, static_cast<int>(std::lround((top - bottom) / 2.0 * imageRect.height() * scale)));

    core::PreviewRegion whole;
    whole.x1 = frameWidth;
    whole.y1 = frameHeight;
    whole.width = imageRect.width();
    whole.height = imageRect.height();
    // Unzoomed, with the rectangle inside the framebuffer, the visible range is exactly -1 to 1,
    // so shown spans the full frame at the rectangle's size and matches whole.
    if (whole == shown || wantWhole) target.whole = whole;
    return target;
}

QMatrix4x4 previewDrawMatrix(const ViewTransform& transform, double x0, double y0, double x1, double y1,
                             int frameWidth, int frameHeight) {
    QMatrix4x4 matrix;
    // QMatrix4x4 calls multiply on the right, so the last one added acts on the vertices first:
    // the region placement below happens before the view's scale and offset.
    matrix.translate(static_cast<float>(transform.offset.x()), static_cast<float>(transform.offset.y()), 0.0f);
    matrix.scale(transform.scale, transform.scale, 1.0f);
    if (frameWidth < 1 || frameHeight < 1) return matrix;
    const double u0 = x0 / frameWidth, u1 = x1 / frameWidth;
    const double v0 = y0 / frameHeight, v1 = y1 / frameHeight;
    if (u0 == 0.0 && u1 == 1.0 && v0 == 0.0 && v1 == 1.0) return matrix;
    // The unit quad onto the region's part of the picture quad (y upwards, v downwards).
    matrix.translate(static_cast<float>(u0 + u1 - 1.0), static_cast<float>(1.0 - v0 - v1), 0.0f);
    // For the right half, u0 = 0.5 and u1 = 1 give a shift of 0.5 and a scale of 0.5, which maps
    // -1..1 onto 0..1.
    matrix.scale(static_cast<float>(u1 - u0), static_cast<float>(v1 - v0), 1.0f);
    return matrix;
}

}  // namespace quorvex::app::ui
