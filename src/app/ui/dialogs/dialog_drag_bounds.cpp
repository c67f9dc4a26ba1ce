/*
 * Clamps the top-left of a dragged dialog so that the whole dialog stays inside the frame of its
 * parent's window, with each axis limited on its own.
 */
#include "app/ui/dialogs/dialog_drag_bounds.h"

#include <QRect>
#include <QWidget>

namespace quorvex::app::ui {
namespace {

// Keeps value inside [low, high] when that range is not empty.
int limitTo(int value, int low, int high) { return low <= high ? qBound(low, value, high) : value; }

}  // namespace

QPoint DragPositionInsideParentWindow(const QWidget& dialog, QPoint target) {
    const QWidget* host =
        dialog.parentWidget() != nullptr ? dialog.parentWidget()->window() : nullptr;
    const QRect frame = host != nullptr ? host->frameGeometry() : QRect();
    if (!frame.isValid()) return target;
    // For a frame 1000 wide at x 0 and a dialog 400 wide, x is kept between 8 and 591, as
    // QRect::right() is 999 there.
    target.setX(limitTo(target.x(), frame.left() + kDialogDragInset,
                        frame.right() - dialog.width() - kDialogDragInset));
    target.setY(limitTo(target.y(), frame.top() + kDialogDragInset,
                        frame.bottom() - dialog.height() - kDialogDragInset));
    return target;
}

}  // namespace quorvex::app::ui
