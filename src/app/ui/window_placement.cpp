/*
 * Computes window rectangles from the screen area it is given, in whole pixels with fractions cut
 * off.
 */
#include "app/ui/window_placement.h"

#include <algorithm>

namespace quorvex::app::ui {

QRect firstRunWindowGeometry(const QRect& available) {
    // On an area 1100 wide, 85 % is about 935, so the minimum lifts it to 1024; the outer min
    // comes last, so an area only 900 wide gives 900.
    const int width = std::min(available.width(),
                               std::max(static_cast<int>(available.width() * 0.85), kMainWindowMinimumWidth));
    const int height = std::min(available.height(),
                                std::max(static_cast<int>(available.height() * 0.85), kMainWindowMinimumHeight));
    return QRect(available.left() + (available.width() - width) / 2,
                 available.top() + (available.height() - height) / 2, width, height);
}

bool windowExceedsScreen(const QSize& window, const QRect& available) {
    return window.width() > static_cast<int>(available.width() * 0.98) ||
           window.height() > static_cast<int>(available.height() * 0.98);
}

QRect centredIn(const QRect& geometry, const QRect& area) {
    QRect moved = geometry;
    moved.moveCenter(area.center());
    return moved;
}

}  // namespace quorvex::app::ui
