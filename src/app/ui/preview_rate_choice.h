// The preview rate the FPS choice stands for, as the time bar, the speed notice and the
// low-speed warning read it.
#pragma once

class QComboBox;

namespace quorvex::app::ui {

// The current entry's item data as a rate, or, when that is not above 0, its text without
// anything but digits and dots ("30 FPS" gives 30). 24 without a combo; 0 when nothing parses.
double PreviewRateOfChoice(const QComboBox* combo);

// The rate playback should reach for a position in the fixed FPS list ("24 FPS" .. "120 FPS");
// 24 for any other position.
double LowSpeedTargetRate(int choiceIndex);

}  // namespace quorvex::app::ui
