/*
 * Compares the picture's aspect with the framebuffer's, keeps one side at full length and derives
 * the other, then centres the result.
 */
#include "app/ui/widgets/preview_image_rect.h"

#include <cmath>

namespace quorvex::app::ui {

QRect previewImageRect(int fbW, int fbH, int frameWidth, int frameHeight, double sourceDisplayAspect,
                       bool aspectFill, bool fitMode) {
    if (!(aspectFill || fitMode) || frameWidth <= 0 || frameHeight <= 0 || fbW <= 0 || fbH <= 0) {
        return QRect(0, 0, fbW, fbH);
    }
    // Single precision throughout, so a window of the picture's own shape gets it exactly.
    const float aspect = sourceDisplayAspect > 0.0
                             ? static_cast<float>(sourceDisplayAspect)
                             : static_cast<float>(frameWidth) / static_cast<float>(frameHeight);
    const float windowAspect = static_cast<float>(fbW) / static_cast<float>(fbH);
    // True when the height stays full. A 16:9 picture in 1000 x 1000 with fill gets width 1778 at
    // x = -389; with fit it falls through to height 563 at y = 218.
    if ((aspectFill && aspect > windowAspect) || (fitMode && windowAspect > aspect)) {
        const int width = static_cast<int>(std::ceil(aspect * static_cast<float>(fbH)));
        return QRect((fbW - width) / 2, 0, width, fbH);
    }
    const int height = static_cast<int>(std::ceil(static_cast<float>(fbW) / aspect));
    return QRect(0, (fbH - height) / 2, fbW, height);
}

}  // namespace quorvex::app::ui
