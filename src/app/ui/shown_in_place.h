// One control giving way to another in the same place (Select to Done and back): the keyboard
// focus goes with it. Hiding a focused control otherwise passes the focus on to the window's next
// control, which a second Return then presses (+ Import, Export All).
#pragma once

class QWidget;

namespace quorvex::app::ui {

// Shows `arriving` and hides `leaving`; when `leaving` has its window's focus, `arriving` takes
// it, if it can. Either may be null.
void showInPlaceOf(QWidget* arriving, QWidget* leaving);

}  // namespace quorvex::app::ui
