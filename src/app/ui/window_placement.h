// Where the main window opens: the rules of its first-run size and position, of a window that
// no longer fits its screen, and of one restored where no screen is any more.
#pragma once

#include <QRect>
#include <QSize>

namespace quorvex::app::ui {

inline constexpr int kMainWindowMinimumWidth = 1024;
inline constexpr int kMainWindowMinimumHeight = 720;

// 85 % of the available area, at least 1024 x 720 but never larger than the area, centred in it.
QRect firstRunWindowGeometry(const QRect& available);

// True when the window is wider or taller than 98 % of the available area (it then opens
// maximised).
bool windowExceedsScreen(const QSize& window, const QRect& available);

// The same rectangle moved so that its centre lies on the centre of area.
QRect centredIn(const QRect& geometry, const QRect& area);

}  // namespace quorvex::app::ui
