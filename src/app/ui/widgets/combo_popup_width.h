// The width of a combo box's popup, from the widest entry.
#pragma once

class QComboBox;
class QObject;

namespace quorvex::app::ui {

// Styles the popup for the appearance and gives it the width of its widest entry (text, icon,
// scroll bar and 14 px), at least the combo's own width unless contentWidthOnly. The view and the
// popup window get the width as minimum (and as maximum when clamp) and keep it in their
// properties "popupFixedWidth" and "popupClamp". widthFilter, when given, is installed once on
// the view and on the popup window (marked by "popupWidthFilterInstalled"), so it can apply the
// width again when the popup is shown or resized.
void updateComboPopupWidth(QComboBox* combo, bool clamp, bool contentWidthOnly, bool dark,
                           QObject* widthFilter = nullptr);

}  // namespace quorvex::app::ui
