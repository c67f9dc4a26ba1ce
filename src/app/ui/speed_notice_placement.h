// Where the floating speed-sampling notice goes: in the time bar's header row between the speed
// controls and the frame label when it fits there, else just above that row, else at the bottom
// of the window, never over the FPS box, the speed controls or the frame label when avoidable.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace quorvex::app::ui {

// Everything in the main window's coordinates. An empty rectangle is a control that is absent or
// hidden.
struct SpeedNoticeLayoutInput {
    QSize size;                 // the notice's fixed size
    int availableWidth = 0;     // the window's width (at least 25)
    int windowHeight = 1;
    int homeY = 0;              // top of the header row above the time bar
    QRect perfArea;             // FPS choice with its warning icon
    QRect speedControls;        // speed switch and speed value together
    QRect frameLabel;           // the frame/range label
};

// The notice's top-left corner in window coordinates.
QPoint ChooseSpeedNoticePosition(const SpeedNoticeLayoutInput& input);

}  // namespace quorvex::app::ui
