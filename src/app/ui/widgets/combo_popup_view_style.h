// The unified look of combo-box popups: a frameless, rounded, translucent surface sized to its
// rows and placed below the combo box when it fits, else above.
#pragma once

class QComboBox;

namespace quorvex::app::ui {

// Cheap and idempotent; does nothing for a null combo box or one whose popup view still lives
// in the combo box's own window.
void applyComboPopupViewStyle(QComboBox* combo, bool dark);
// Sizes and places the open popup of the combo box.
void configureComboPopupGeometry(QComboBox* combo);

}  // namespace quorvex::app::ui
