// Moving a frameless window by a left-button drag on its surface. The window's event filter
// hands the events of its surface widgets to handle().
#pragma once

#include <QPoint>
#include <functional>

class QEvent;
class QWidget;

namespace quorvex::app::ui {

class WindowDrag {
public:
    // Where the window may go for a wanted top-left corner.
    using Limit = std::function<QPoint(const QPoint& wanted)>;

    // A left press remembers where in the window it hit; a move with the left button held moves
    // the window so that point follows the cursor (through limit when given). Returns true when
    // it took the event; other events are left alone.
    bool handle(QWidget* window, QEvent* event, const Limit& limit = {});

private:
    QPoint offset;  // cursor minus the window's top-left at the press that started the drag
};

}  // namespace quorvex::app::ui
