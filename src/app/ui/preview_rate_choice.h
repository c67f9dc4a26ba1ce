// The preview rate the FPS choice stands for, as the time bar, the speed notice and the
// low-speed warning read it.
#pragma once

#include <array>

class QComboBox;

namespace quorvex::app::ui {

// The rates of the FPS choice's entries, in list order ("24 FPS" .. "120 FPS").
inline constexpr std::array<double, 7> kPreviewRateChoices{24.0, 25.0, 30.0, 50.0, 60.0, 100.0, 120.0};

// The current entry's item data as a rate, or, when that is not above 0, its text without
// anything but digits and dots ("30 FPS" gives 30). 24 without a combo; 0 when nothing parses.
double PreviewRateOfChoice(const QComboBox* combo);

// The rate playback should reach for a position in the fixed FPS list ("24 FPS" .. "120 FPS");
// 24 for any other position.
double LowSpeedTargetRate(int choiceIndex);

}  // namespace quorvex::app::ui
