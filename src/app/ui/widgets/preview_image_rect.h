// Where the preview draws the picture: framebuffer pixels with y from the bottom (GL viewport
// coordinates). Fill may reach past the framebuffer, cropping evenly; fit leaves bars.
#pragma once

#include <QRect>

namespace quorvex::app::ui {

// sourceDisplayAspect above 0 overrides frameWidth / frameHeight. Neither flag (stretch) or a
// frame size of 0 gives the whole framebuffer.
QRect previewImageRect(int framebufferWidth, int framebufferHeight, int frameWidth, int frameHeight,
                       double sourceDisplayAspect, bool aspectFill, bool fitMode);

}  // namespace quorvex::app::ui
