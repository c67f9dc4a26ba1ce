/*
 * Tries the full width of the area first and falls back to its full height when the picture would
 * be too tall.
 */
#include "app/ui/preview_fit_rect.h"

#include <cmath>

namespace quorvex::app::ui {

QRect previewFitRect(const QRect& area, double aspect) {
    const int areaWidth = area.width();
    const int areaHeight = area.height();
    // Written as a negation so that a NaN aspect is rejected too.
    if (areaWidth <= 0 || areaHeight <= 0 || !(aspect > 0.0)) return {};
    int width = areaWidth;
    int height = static_cast<int>(std::lround(areaWidth / aspect));
    if (areaHeight < height) {
        // For example, 1600x900 with aspect 1.0 gives height 1600, so it becomes 900x900, 350 from
        // the left.
        height = areaHeight;
        width = static_cast<int>(std::lround(areaHeight * aspect));
    }
    if (width <= 0 || height <= 0) return {};
    return QRect(area.left() + (areaWidth - width) / 2, area.top() + (areaHeight - height) / 2,
                 width, height);
}

}  // namespace quorvex::app::ui
