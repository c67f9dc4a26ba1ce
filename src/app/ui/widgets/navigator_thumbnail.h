// The navigator thumbnail shown over a zoomed preview: its size, where it sits (bottom right of
// the picture, or top right while the pointer is near), its eased moves, and the overlay that
// darkens what lies outside the visible region. Positions are framebuffer pixels, y from the
// bottom, like the image rectangle.
#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>

namespace quorvex::app::ui {

struct NavigatorThumbnailSize {
    int width = 0;
    int height = 0;
    float lineScale = 1.0f;  // scale of the overlay's lines and text, 0.65..1
    int margin = 0;          // between thumbnail and picture edge
};

inline constexpr QSize kNavigatorMaxLogicalSize{200, 128};
inline constexpr int kNavigatorMaxLogicalMargin = 12;
inline constexpr int kNavigatorMoveMs = 180;
inline constexpr int kNavigatorHoldMs = 250;
inline constexpr float kNavigatorHotZoneScale = 2.0f;

// Size for an image rectangle of view (framebuffer pixels; a side that is not positive is
// replaced by the framebuffer's). Nothing when there is no room.
std::optional<NavigatorThumbnailSize> navigatorThumbnailSize(QSize view, QSize framebuffer, double dpr,
                                                             QSize maxLogical = kNavigatorMaxLogicalSize,
                                                             int maxLogicalMargin = kNavigatorMaxLogicalMargin);

// Bottom-right and top-right places inside the picture.
QPoint navigatorHomePosition(const QRect& imageRect, QSize framebuffer, const NavigatorThumbnailSize& size);
QPoint navigatorTopRightPosition(const QRect& imageRect, QSize framebuffer, const NavigatorThumbnailSize& size);

// The zone around the thumbnail at home that the pointer chases it out of, in logical window
// coordinates (y from the top).
QRect navigatorHotZone(QPoint home, QSize framebuffer, const NavigatorThumbnailSize& size, double dpr,
                       float hotZoneScale = kNavigatorHotZoneScale);

// Keeps a position inside the picture, centring where the picture has no room.
QPoint clampNavigatorPosition(QPoint position, const QRect& imageRect, QSize framebuffer,
                              const NavigatorThumbnailSize& size);

// Eased moves between destinations, at most one change of destination per hold time. Time is
// passed in (milliseconds of a monotonic clock) so the motion can be replayed.
class NavigatorThumbnailMotion {
public:
    // Takes the destination into account and returns the current position.
    QPoint advance(QPoint destination, QSize framebuffer, int64_t nowMs);
    QPoint position() const { return position_; }
    QPoint target() const { return to_; }
    bool placed() const { return position_.x() >= 0 && position_.y() >= 0; }
    // Still on its way, or with a destination it has not taken up yet (held back a moment).
    bool moving(QPoint destination) const { return placed() && (position_ != to_ || destination != to_); }

private:
    QPoint position_{-1, -1};
    QPoint from_{-1, -1};
    QPoint to_{-1, -1};
    int64_t moveStartMs_ = -1;
    int64_t holdStartMs_ = -1;
    QSize lastFramebuffer_{0, 0};
};

// The visible part of the picture in overlay pixels, for scale and offset of the view.
QRect navigatorVisibleRegion(float scale, QPointF offset, QSize overlay);

// The transparent overlay: the darkened surroundings and green outline of the visible region
// (a white frame when the picture size is unknown) and the zoom factor.
QImage renderNavigatorOverlay(QSize overlay, bool knownPicture, float scale, QPointF offset,
                              float lineScale, double dpr);

}  // namespace quorvex::app::ui
