// Shrinks the font of a closed combo box until its current text fits.
#pragma once

class QComboBox;

namespace quorvex::app::ui {

// Starts from the combo's "baseDisplayFont" (its font the first time, then kept there) and takes
// one point (or pixel) off at a time while the current text is wider than the edit field, down
// to 9 pt / 11 px, or 7 pt / 9 px for the frame-resolution combo; text that still does not fit
// is left to the combo's own elision. The popup list keeps the base font. A combo with
// "skipDisplayFit" set is left alone.
void fitComboDisplayText(QComboBox* combo);

}  // namespace quorvex::app::ui
