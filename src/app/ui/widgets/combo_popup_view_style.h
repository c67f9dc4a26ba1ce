// The unified look of combo-box popups: a frameless, translucent window with a 1-px border rounded
// at 6 px, a list without frame whose rows the popup delegate draws, and a height that fits the
// rows (ten at the most) and the room on the screen, below the combo box or above it.
#pragma once

class QComboBox;

namespace quorvex::app::ui {

// Styles the combo's popup for the appearance. Idempotent: the surface, the corner effect and
// the delegate are installed once per popup. Does nothing for a null combo box or while its view
// still lives in the combo's own window.
void applyComboPopupViewStyle(QComboBox* combo, bool dark);

// Sizes and places the popup: at most min(maxVisibleItems, 10) rows; below the combo box when
// they fit there or there is at least as much room as above, else above it; a permanent scroll
// bar and the current entry in view when not all rows fit. Sets the view's "comboPopupFits" and
// "comboPopupContentHeight". Does nothing for a null combo box or a popup without its own window.
void configureComboPopupGeometry(QComboBox* combo);

}  // namespace quorvex::app::ui
