// Where a dialog dragged by its header or surface may go: inside its parent window's frame with
// a margin. GUI thread only.
#pragma once

#include <QPoint>

class QWidget;

namespace quorvex::app::ui {

// How far inside the parent window's frame a dragged dialog stays.
inline constexpr int kDialogDragInset = 8;

// target (the dialog's new top-left) kept kDialogDragInset px inside the frame of the dialog's
// parent's top-level window. An axis on which the frame is too small for the dialog, a dialog
// without parent and a window without a valid frame leave the target as it is.
QPoint DragPositionInsideParentWindow(const QWidget& dialog, QPoint target);

}  // namespace quorvex::app::ui
