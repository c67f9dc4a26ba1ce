// Where the black mat that frames the preview goes: the largest rectangle of the output aspect
// that fits the video area, centred in it. Pure arithmetic; any thread.
#pragma once

#include <QRect>

namespace quorvex::app::ui {

// Sides rounded half away from zero; an empty rectangle when a side would not be positive.
QRect aspectMatRect(const QRect& area, double aspect);

}  // namespace quorvex::app::ui
