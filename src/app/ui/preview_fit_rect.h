// The rectangle the preview picture fills: the largest one of the picture's shape that fits the
// video area, centred in it; the area around it stays black. No widgets, so any thread may call it.
#pragma once

#include <QRect>

namespace quorvex::app::ui {

// Sides rounded half away from zero; an empty rectangle when a side would not be positive.
QRect previewFitRect(const QRect& area, double aspect);

}  // namespace quorvex::app::ui
