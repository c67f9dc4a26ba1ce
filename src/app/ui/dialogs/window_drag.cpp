/*
 * Turns left-button presses and moves into window moves, using global positions because local ones
 * shift along with the window.
 */
#include "app/ui/dialogs/window_drag.h"

#include <QMouseEvent>
#include <QWidget>

namespace quorvex::app::ui {

bool WindowDrag::handle(QWidget* window, QEvent* event, const Limit& limit) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        // Pressing at (530, 410) with the frame at (500, 400) stores (30, 10); moving to (600,
        // 450) then asks for (570, 440).
        offset = mouse->globalPosition().toPoint() - window->frameGeometry().topLeft();
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) return false;
        const QPoint wanted = mouse->globalPosition().toPoint() - offset;
        window->move(limit ? limit(wanted) : wanted);
        return true;
    }
    return false;
}

}  // namespace quorvex::app::ui
