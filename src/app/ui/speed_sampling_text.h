// The text of the speed-sampling notice: the speed, the selection, how many frames it has and how
// many a sampled preview or export of it shows, and how long those last.
#pragma once

#include <QString>

namespace quorvex::app::ui {

// speed is the factor in use (above 1, at most 16); the selection runs from rangeStart to rangeEnd
// inclusive (at least one frame counts); fps is the preview rate the duration is measured in.
QString SpeedSamplingNoticeText(double speed, int rangeStart, int rangeEnd, double fps);

}  // namespace quorvex::app::ui
