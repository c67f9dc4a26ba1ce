/*
 * Tries the gap between speed controls and frame label, then a centred place above the home row,
 * and takes the first that keeps clear of the occupied areas. The centred place at the bottom is
 * the last resort and is not tested for overlap.
 */
#include "app/ui/speed_notice_placement.h"

#include <algorithm>
#include <optional>

namespace quorvex::app::ui {
namespace {

constexpr int kClearance = 8;
constexpr int kSideMargin = 12;

QRect grown(const QRect& area) {
    // Growing an empty area would create a block out of nothing; a null rectangle intersects
    // nothing.
    return area.isEmpty() ? QRect() : area.adjusted(-kClearance, -kClearance, kClearance, kClearance);
}

}  // namespace

QPoint ChooseSpeedNoticePosition(const SpeedNoticeLayoutInput& in) {
    const int w = in.size.width();
    const int h = in.size.height();
    const QRect keepClear[] = {grown(in.perfArea), grown(in.speedControls), grown(in.frameLabel)};
    const auto clamped = [&](QPoint p) {
        const int maxX = in.availableWidth - kSideMargin - w;
        // std::clamp needs ordered limits, so a notice too wide for the margins is pinned to the
        // left one.
        p.setX(maxX < kSideMargin ? kSideMargin : std::clamp(p.x(), kSideMargin, maxX));
        const int maxY = in.windowHeight - h;
        p.setY(maxY < 0 ? 0 : std::clamp(p.y(), 0, maxY));
        return p;
    };
    const auto isClear = [&](QPoint p) {
        const QRect rect(p, in.size);
        return std::none_of(std::begin(keepClear), std::end(keepClear),
                            [&](const QRect& area) { return rect.intersects(area); });
    };

    // Between the speed controls and the frame label, in the header row itself.
    if (!in.speedControls.isEmpty() && !in.frameLabel.isEmpty()) {
        const int left = std::max(in.speedControls.right(), 4) + kClearance;
        const int right = std::min(in.frameLabel.left() - kClearance, in.availableWidth - 13);
        const int gap = right - left + 1;
        if (gap >= w) {
            // With left 207, right 392 and w 100, the gap is 186 and x becomes 207 + 43 = 250.
            const QPoint between = clamped(QPoint(left + std::max((gap - w) / 2, 0), in.homeY));
            if (isClear(between)) return between;
        }
    }
    const int centredX = in.availableWidth / 2 - w / 2;
    const QPoint above = clamped(QPoint(centredX, std::max(in.homeY - h - kClearance, 0)));
    if (isClear(above)) return above;
    return clamped(QPoint(centredX, in.windowHeight - h));
}

}  // namespace quorvex::app::ui
