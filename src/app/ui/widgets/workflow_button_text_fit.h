// Shrinks a push button's font until its text fits the button.
#pragma once

#include <functional>

class QPushButton;

namespace quorvex::app::ui {

// Starts from the font kept in the button's property "workflowBaseFont" (the button's polished
// font at the first call, stored there), so a wider button gets its first font back. While the
// button is narrower than its text and icon need, the font shrinks by 1 px down to 8 px (a pixel-
// sized font, as the application's) or by 0.5 pt down to 8 pt. Nothing for a null button or one
// that is not laid out yet (width 0). Under a style sheet that sets the font size (the program's
// does) the smaller size goes into the button's own sheet, which gets back its first text when the
// button is wide enough again.
void FitWorkflowButtonText(QPushButton* button);

// The width the button needs for its text and icon in the font the fit starts from.
int WorkflowButtonTextWidth(QPushButton* button);

// Fits the button again whenever its layout gives it another width (one turn of the event loop
// later), not only when its text changes or its window is resized: with fit when given, else with
// FitWorkflowButtonText. Once per button.
void KeepWorkflowButtonTextFitted(QPushButton* button, std::function<void()> fit = {});

}  // namespace quorvex::app::ui
