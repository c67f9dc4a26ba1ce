// Return and Enter press the button (push, tool, check or radio button) that has the keyboard
// focus in a window, as a keyboard user expects; Space is left alone (the main window's Space
// plays and pauses).
#pragma once

class QEvent;
class QObject;
class QWidget;

namespace quorvex::app::ui {

// For an event filter: presses `watched` and returns true (the key is used up) when the event is
// a Return or Enter key press on an enabled, visible button of `window` that has the focus.
bool PressFocusedButtonOnReturn(QObject* watched, QEvent* event, const QWidget* window);

}  // namespace quorvex::app::ui
