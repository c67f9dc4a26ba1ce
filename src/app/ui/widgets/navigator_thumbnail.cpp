/*
 * Works out the geometry of a zoom navigator and paints its overlay. The size, margin and line
 * scale are computed first and feed the placing functions, the hot zone and the clamp; the motion
 * object then eases between the places it is given. Places are y-up framebuffer pixels, while the
 * hot zone and the overlay count y downwards, so the code flips y for those two. Only the motion
 * object keeps state between calls.
 */
#include "app/ui/widgets/navigator_thumbnail.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace quorvex::app::ui {
namespace {

int roundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

// Places one coordinate of the thumbnail between lo and hi, centring it in the picture's span
// when that range is empty.
int placeWithin(int value, int spanStart, int spanLength, int extent, int margin, bool haveSpan,
                int framebufferExtent) {
    if (!haveSpan) {
        const int lo = margin;
        const int hi = framebufferExtent - margin - extent;
        return std::max(lo, std::min(value, hi));
    }
    const int lo = spanStart + margin;
    const int hi = spanStart + spanLength - margin - extent;
    // Crossed bounds must not reach std::clamp, which is undefined for them. With a span of 100
    // from 0, extent 90 and margin 12, lo is 12 and hi is -2, so the place becomes 5.
    if (lo > hi) return spanStart + (spanLength - extent) / 2;
    return std::clamp(value, lo, hi);
}

}  // namespace

std::optional<NavigatorThumbnailSize> navigatorThumbnailSize(QSize view, QSize framebuffer, double dpr,
                                                             QSize maxLogical, int maxLogicalMargin) {
    const int vw = view.width() > 0 ? view.width() : framebuffer.width();
    const int vh = view.height() > 0 ? view.height() : framebuffer.height();
    if (vw <= 0 || vh <= 0) return std::nullopt;

    const int maxW = std::max(static_cast<int>(maxLogical.width() * dpr), 2);
    const int maxH = std::max(static_cast<int>(maxLogical.height() * dpr), 2);
    const double aspect = static_cast<double>(maxW) / maxH;

    // The width starts at 32% of the view, capped at the maximum, and the height follows from the
    // aspect; if that is too tall, the height limit sets the width instead. At dpr 1 with the
    // default maximum, a 1000 x 200 view goes from 200 x 128 to 100 x 64.
    int w = static_cast<int>(0.32 * vw);
    if (w < 2) w = 1;
    w = std::min(w, maxW);
    int h = roundHalfAway(w / aspect);
    int heightLimit = static_cast<int>(0.32 * vh);
    if (heightLimit < 2) heightLimit = 1;
    heightLimit = std::min(heightLimit, maxH);
    if (heightLimit < h) {
        h = heightLimit;
        w = roundHalfAway(heightLimit * aspect);
    }

    int minW = static_cast<int>(0.18 * vw);
    int minH = static_cast<int>(0.18 * vh);
    if (minW < 3) minW = 2;
    if (minH < 3) minH = 2;
    // Applies only when both sides are under 18% of the view, and may go past the maximum size. A
    // 2560 x 1440 view first gives 200 x 128 against minimums of 460 and 259; the view is wider
    // than the thumbnail's shape, so the height leads and the result is 405 x 259. The 64-bit
    // products avoid overflow.
    if (w < minW && h < minH) {
        if (static_cast<long long>(maxH) * vw > static_cast<long long>(maxW) * vh) {
            h = minH;
            w = roundHalfAway(aspect * minH);
        } else {
            w = minW;
            h = roundHalfAway(minW / aspect);
        }
    }

    w = std::min(w, vw < 5 ? 2 : vw - 2);
    if (w < 3) w = 2;
    h = std::min(h, vh < 5 ? 2 : vh - 2);
    if (h < 3) h = 2;

    NavigatorThumbnailSize size;
    size.width = w;
    size.height = h;
    size.lineScale = std::clamp(static_cast<float>(w) / static_cast<float>(maxW), 0.65f, 1.0f);
    int lo = static_cast<int>(4 * dpr);
    if (lo < 3) lo = 2;
    const int hi = static_cast<int>(maxLogicalMargin * dpr);
    const int margin = std::min(vw, vh) / 24;
    // std::clamp needs ordered bounds, so lo stands alone when the margin limit is smaller.
    size.margin = lo > hi ? lo : std::clamp(margin, lo, hi);
    return size;
}

QPoint navigatorHomePosition(const QRect& rect, QSize fb, const NavigatorThumbnailSize& size) {
    const int x = rect.width() > 0 ? rect.x() + rect.width() - size.margin - size.width
                                   : fb.width() - size.margin - size.width;
    const int y = rect.height() > 0 ? rect.y() + size.margin : size.margin;
    return {x, y};
}

QPoint navigatorTopRightPosition(const QRect& rect, QSize fb, const NavigatorThumbnailSize& size) {
    const QPoint home = navigatorHomePosition(rect, fb, size);
    const int y = rect.height() > 0 ? rect.y() + rect.height() - size.height - size.margin
                                    : fb.height() - size.height - size.margin;
    return {home.x(), y};
}

QRect navigatorHotZone(QPoint home, QSize fb, const NavigatorThumbnailSize& size, double dpr,
                       float hotZoneScale) {
    const int left = static_cast<int>(home.x() / dpr);
    // Flips y to count from the top. With a framebuffer height of 800, dpr 1 and a 200 x 128
    // thumbnail at (788, 12), top is 660; a scale of 2 then adds 100 and 64 on each side, giving
    // 400 x 256.
    const int top = static_cast<int>((fb.height() - (home.y() + size.height)) / dpr);
    const double logicalW = size.width / dpr;
    const double logicalH = size.height / dpr;
    const int growX = static_cast<int>((hotZoneScale - 1.0) * logicalW * 0.5);
    const int growY = static_cast<int>((hotZoneScale - 1.0) * logicalH * 0.5);
    const QRect box(left, top, static_cast<int>(logicalW), static_cast<int>(logicalH));
    return box.adjusted(-growX, -growY, growX, growY);
}

QPoint clampNavigatorPosition(QPoint p, const QRect& rect, QSize fb, const NavigatorThumbnailSize& size) {
    return {placeWithin(p.x(), rect.x(), rect.width(), size.width, size.margin, rect.width() > 0, fb.width()),
            placeWithin(p.y(), rect.y(), rect.height(), size.height, size.margin, rect.height() > 0,
                        fb.height())};
}

QPoint NavigatorThumbnailMotion::advance(QPoint destination, QSize framebuffer, int64_t nowMs) {
    if (!placed()) {
        position_ = from_ = to_ = destination;
        moveStartMs_ = -1;
    } else if (destination != to_) {
        if (framebuffer != lastFramebuffer_) {
            // A place from the old framebuffer size is no start for a move, so the thumbnail
            // jumps; -1 makes the easing below yield to_ at once.
            position_ = from_ = to_ = destination;
            moveStartMs_ = -1;
        } else if (holdStartMs_ < 0 || nowMs - holdStartMs_ >= kNavigatorHoldMs) {
            // A refused destination is not stored, so the caller has to pass it again. After a
            // move accepted at 1000 ms, a change at 1100 is ignored and one at 1250 is taken.
            // Starting from position_ keeps the path continuous.
            from_ = position_;
            to_ = destination;
            moveStartMs_ = holdStartMs_ = nowMs;
        }
    }
    lastFramebuffer_ = framebuffer;

    float m = 1.0f;
    if (moveStartMs_ >= 0 && nowMs - moveStartMs_ < kNavigatorMoveMs) {
        m = static_cast<float>(nowMs - moveStartMs_) / static_cast<float>(kNavigatorMoveMs);
    }
    // Smoothstep, slow at both ends: 45 ms into a move m is 0.25 and e about 0.156, so 16 of 100
    // pixels are covered.
    const float e = m * m * (3.0f - 2.0f * m);
    position_ = QPoint(static_cast<int>(std::lround(from_.x() + (to_.x() - from_.x()) * e)),
                       static_cast<int>(std::lround(from_.y() + (to_.y() - from_.y()) * e)));
    return position_;
}

QRect navigatorVisibleRegion(float scale, QPointF offset, QSize overlay) {
    const double s = scale;
    const double tx = offset.x();
    const double ty = offset.y();
    // Maps the view's edges, -1 and 1, back through offset and scale to fractions of the picture.
    // Scale 2 without offset gives 0.25 to 0.75 on both axes, or (50, 32) sized 100 x 64 on a 200
    // x 128 overlay. The scale is a divisor and must be positive.
    const double uLeft = std::clamp((-1.0 - tx) / (2.0 * s) + 0.5, 0.0, 1.0);
    const double uRight = std::clamp((1.0 - tx) / (2.0 * s) + 0.5, 0.0, 1.0);
    const double vTop = std::clamp(0.5 - (1.0 - ty) / (2.0 * s), 0.0, 1.0);
    const double vBottom = std::clamp(0.5 - (-1.0 - ty) / (2.0 * s), 0.0, 1.0);
    const int w = overlay.width();
    const int h = overlay.height();
    return QRect(static_cast<int>(uLeft * w), static_cast<int>(vTop * h),
                 std::max(static_cast<int>((uRight - uLeft) * w), 1),
                 std::max(static_cast<int>((vBottom - vTop) * h), 1));
}

QImage renderNavigatorOverlay(QSize overlay, bool knownPicture, float scale, QPointF offset,
                              float lineScale, double dpr) {
    QImage image(overlay, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    const int w = overlay.width();
    const int h = overlay.height();
    if (knownPicture) {
        const QRect visible = navigatorVisibleRegion(scale, offset, overlay);
        const QColor shade(0, 0, 0, 160);
        const auto band = [&](int x, int y, int bw, int bh) {
            if (bw > 0 && bh > 0) painter.fillRect(QRect(x, y, bw, bh), shade);
        };
        // The bands above and below take the full width and the side bands only the region's
        // height, so the translucent shade never overlaps and darkens twice.
        band(0, 0, w, visible.top());
        band(0, visible.top() + visible.height(), w, h - (visible.top() + visible.height()));
        band(0, visible.top(), visible.left(), visible.height());
        band(visible.left() + visible.width(), visible.top(), w - (visible.left() + visible.width()),
             visible.height());
        int penWidth = static_cast<int>(2.0 * lineScale * dpr);
        if (penWidth < 2) penWidth = 1;
        painter.setPen(QPen(QColor(0, 200, 0), penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(visible);
    } else {
        int penWidth = static_cast<int>(dpr * lineScale);
        if (penWidth < 2) penWidth = 1;
        painter.setPen(QPen(QColor(255, 255, 255, 180), penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(0, 0), QPoint(w - 2, h - 2)));
    }
    QFont font = painter.font();
    // The image keeps a device pixel ratio of 1, so font, pen widths and inset are multiplied by
    // dpr here.
    font.setPointSizeF(lineScale * dpr * 10.0);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const int inset = static_cast<int>(10 * dpr);
    painter.drawText(QRect(0, 0, w, h).adjusted(inset, inset, -inset, -inset),
                     Qt::AlignLeft | Qt::AlignTop, QString::asprintf("%2.2fx", static_cast<double>(scale)));
    painter.end();
    return image;
}

}  // namespace quorvex::app::ui
